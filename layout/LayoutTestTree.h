#pragma once

#include "layout/YGNode.h"

#include <functional>
#include <memory>
#include <vector>

namespace zephra {

// Owns the nodes of one test tree. Nodes are added under a parent (or as the root) and styled by
// a callback, so that cases read as a list of boxes.
class LayoutTestTree {
public:
    using Style = std::function<void(YGNode&)>;

    LayoutTestTree()
        : m_config(std::make_shared<YGConfig>())
    {
        m_config->setPointScaleFactor(0);
    }

    YGConfig& config() { return *m_config; }

    YGNode* add(YGNode* parent, const Style& style = {})
    {
        m_nodes.push_back(std::make_unique<YGNode>(m_config));
        YGNode* node = m_nodes.back().get();
        if (style)
            style(*node);
        if (parent)
            parent->insertChild(node, parent->childCount());
        return node;
    }

private:
    std::shared_ptr<YGConfig> m_config;
    std::vector<std::unique_ptr<YGNode>> m_nodes;
};

struct Frame {
    float left, top, width, height;
    friend bool operator==(const Frame&, const Frame&) = default;
};

inline Frame frameOf(const YGNode& node)
{
    return { node.layoutLeft(), node.layoutTop(), node.layoutWidth(), node.layoutHeight() };
}

inline std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    return out << "{" << f.left << ", " << f.top << ", " << f.width << ", " << f.height << "}";
}

} // namespace zephra

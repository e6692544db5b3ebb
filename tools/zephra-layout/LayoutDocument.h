#pragma once

#include "layout/YGNode.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

// One zephra-layout input: the available size, direction and pixel scale offered to a root, and
// the tree of nodes with the script's layout props.
// Ownership: `nodes` owns every node; `root` is nodes[0]. Intrinsic sizes of measured leaves live
// in `intrinsicSizes`, which the nodes' contexts point into, so the document must outlive layout.
struct LayoutDocument {
    float width = YGUndefined;
    float height = YGUndefined;
    YGDirection direction = YGDirection::LTR;
    std::shared_ptr<YGConfig> config;
    std::vector<std::unique_ptr<YGNode>> nodes;
    std::vector<std::unique_ptr<YGSize>> intrinsicSizes;
    YGNode* root = nullptr;
};

// Builds the document from JSON text; on bad input answers nothing and sets `error` to a
// message that names the offending node path and prop.
std::optional<LayoutDocument> parseLayoutDocument(const std::string& text, std::string& error);

// Applies one script layout prop to a node, exactly as the shadow tree would with left and right
// taken as physical edges. Answers an error message, or an empty string when applied.
std::string applyLayoutProp(YGNode& node, const std::string& name, const nlohmann::json& value);

// The computed tree: {"left","top","width","height","children"} per node.
nlohmann::json layoutToJson(const YGNode& node);

} // namespace zephra

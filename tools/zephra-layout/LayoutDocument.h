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

// The deepest tree a document may hold (the root is level 1). Parsing, layout and printing recurse
// once per level; deeper documents are refused with a message rather than risk the stack.
inline constexpr size_t kMaxTreeDepth = 100000;

// Builds the document from JSON text; on bad input answers nothing and sets `error` to a
// message that names the offending node path and prop.
std::optional<LayoutDocument> parseLayoutDocument(const std::string& text, std::string& error);

// Applies one script layout prop to a node, exactly as the shadow tree would with left and right
// taken as physical edges. Answers an error message, or an empty string when applied.
std::string applyLayoutProp(YGNode& node, const std::string& name, const nlohmann::json& value);

// The path ("root.children[0]") of the first node whose computed frame is not finite: sizes that
// overflow the engine's float range in arithmetic (a width near the limit plus padding). Nothing
// when every frame is finite.
std::optional<std::string> findNonFiniteFrame(const YGNode& root);

// The computed tree: {"left","top","width","height","children"} per node.
nlohmann::json layoutToJson(const YGNode& node);

} // namespace zephra

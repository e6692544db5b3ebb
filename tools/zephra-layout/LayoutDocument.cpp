/*
 * Turns a JSON layout description into a YGNode tree ready for layout, and reads laid-out nodes
 * back as JSON. parseLayoutDocument checks the top-level keys and reads width, height, direction
 * and scale. buildNode then creates the nodes recursively, root first, into document.nodes. It
 * applies each "style" entry through applyLayoutProp's table of setters and attaches any "measure"
 * size, owned by document.intrinsicSizes, as the node's context with measureIntrinsic. Failures
 * are reported through the error string with the node's path rather than thrown. Numbers that fit
 * a double but not a float are refused as out of range. layoutToJson and findNonFiniteFrame read
 * the tree after layout.
 */
#include "tools/zephra-layout/LayoutDocument.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace zephra {
namespace {

using json = nlohmann::json;

// This is the largest finite float held as a double, about 3.4e38.
constexpr double kLargestFloat = std::numeric_limits<float>::max();

// Whether a finite double survives narrowing to the engine's float without becoming infinite.
bool fitsFloat(double value)
{
    // For example, 1e38 fits, while 1e39 is finite as a double but too large for a float; NaN and
    // infinities also fail.
    return std::isfinite(value) && std::abs(value) <= kLargestFloat;
}

// A number (or the number of an "N%" string) that is finite as a double but beyond what a float
// holds; such values are refused as out of range rather than turned into infinities or zeros.
bool isOutOfFloatRange(const json& value)
{
    // Any number that fits no float counts as out of range.
    if (value.is_number())
        return !fitsFloat(value.get<double>());
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    // Strings that are not "N%" are left to the setter, which accepts or refuses them itself.
    if (text.size() < 2 || text.back() != '%')
        return false;
    try {
        size_t used = 0;
        // For example, "1e40%" parses with used 4 and is out of range, "1e400%" makes stod throw
        // out_of_range and is out of range too, and "abc%" throws invalid_argument and is left for
        // the setter to refuse.
        double v = std::stod(text.substr(0, text.size() - 1), &used);
        return used == text.size() - 1 && !fitsFloat(v);
    } catch (const std::out_of_range&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads a length: a number is points, "N%" is percent, "auto" is auto, null is undefined.
std::optional<YGValue> parseLength(const json& value)
{
    if (value.is_null())
        return YGValue {};
    if (value.is_number()) {
        // applyLayoutProp has already refused numbers beyond float, so only non-finite values can
        // be met here.
        float v = value.get<float>();
        if (!std::isfinite(v))
            return std::nullopt;
        return YGValue::point(v);
    }
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "auto")
        return YGValue::autoValue();
    if (text.size() < 2 || text.back() != '%')
        return std::nullopt;
    try {
        size_t used = 0;
        // used must cover everything before '%'. For example, "50%" gives percent 50, but "50 %"
        // stops after two of its three characters and is refused.
        float v = std::stof(text.substr(0, text.size() - 1), &used);
        if (used != text.size() - 1 || !std::isfinite(v))
            return std::nullopt;
        return YGValue::percent(v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<float> parseNumber(const json& value)
{
    // Null gives YGUndefined, which the setter then stores.
    if (value.is_null())
        return YGUndefined;
    if (!value.is_number())
        return std::nullopt;
    float v = value.get<float>();
    return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
}

template <typename Enum>
std::optional<Enum> parseEnum(const json& value, std::initializer_list<std::pair<const char*, Enum>> names)
{
    if (!value.is_string())
        return std::nullopt;
    // Matching is exact and case-sensitive.
    for (const auto& [name, e] : names) {
        if (value.get_ref<const std::string&>() == name)
            return e;
    }
    return std::nullopt;
}

// alignItems, alignSelf and alignContent all share this table, so each of them accepts all nine
// names.
const std::initializer_list<std::pair<const char*, YGAlign>> kAlignNames = {
    { "auto", YGAlign::Auto },
    { "flex-start", YGAlign::FlexStart },
    { "center", YGAlign::Center },
    { "flex-end", YGAlign::FlexEnd },
    { "stretch", YGAlign::Stretch },
    { "baseline", YGAlign::Baseline },
    { "space-between", YGAlign::SpaceBetween },
    { "space-around", YGAlign::SpaceAround },
    { "space-evenly", YGAlign::SpaceEvenly },
};

using Setter = std::function<bool(YGNode&, const json&)>;

// Setters for lengths that allow points, percent and (when `allowsAuto`) auto.
Setter lengthSetter(void (YGNode::*point)(float), void (YGNode::*percent)(float), void (YGNode::*autoSetter)())
{
    // The member pointers are captured by value. An "auto" for a prop with no auto setter (the min
    // and max sizes) stores YGUndefined, as null does.
    return [=](YGNode& node, const json& value) {
        std::optional<YGValue> v = parseLength(value);
        if (!v)
            return false;
        switch (v->unit) {
        case YGUnit::Point:
            (node.*point)(v->value);
            return true;
        case YGUnit::Percent:
            (node.*percent)(v->value);
            return true;
        case YGUnit::Auto:
            if (autoSetter) {
                (node.*autoSetter)();
                return true;
            }
            (node.*point)(YGUndefined);
            return true;
        case YGUnit::Undefined:
            (node.*point)(YGUndefined);
            return true;
        }
        // This is reached only for a unit outside the four cases.
        return false;
    };
}

Setter edgeLengthSetter(YGEdge edge, void (YGNode::*point)(YGEdge, float), void (YGNode::*percent)(YGEdge, float), void (YGNode::*autoSetter)(YGEdge))
{
    // Margins get an auto setter; padding and insets do not, so "auto" there stores YGUndefined.
    return [=](YGNode& node, const json& value) {
        std::optional<YGValue> v = parseLength(value);
        if (!v)
            return false;
        if (v->unit == YGUnit::Point)
            (node.*point)(edge, v->value);
        else if (v->unit == YGUnit::Percent)
            (node.*percent)(edge, v->value);
        else if (v->unit == YGUnit::Auto && autoSetter)
            (node.*autoSetter)(edge);
        else
            (node.*point)(edge, YGUndefined);
        return true;
    };
}

Setter numberSetter(void (YGNode::*setter)(float))
{
    return [=](YGNode& node, const json& value) {
        std::optional<float> v = parseNumber(value);
        if (!v)
            return false;
        (node.*setter)(*v);
        return true;
    };
}

const std::unordered_map<std::string, Setter>& setters()
{
    // The table is built on the first call and reused afterwards.
    static const std::unordered_map<std::string, Setter> table = [] {
        std::unordered_map<std::string, Setter> t;
        t["width"] = lengthSetter(&YGNode::styleSetWidth, &YGNode::styleSetWidthPercent, &YGNode::styleSetWidthAuto);
        t["height"] = lengthSetter(&YGNode::styleSetHeight, &YGNode::styleSetHeightPercent, &YGNode::styleSetHeightAuto);
        t["minWidth"] = lengthSetter(&YGNode::styleSetMinWidth, &YGNode::styleSetMinWidthPercent, nullptr);
        t["minHeight"] = lengthSetter(&YGNode::styleSetMinHeight, &YGNode::styleSetMinHeightPercent, nullptr);
        t["maxWidth"] = lengthSetter(&YGNode::styleSetMaxWidth, &YGNode::styleSetMaxWidthPercent, nullptr);
        t["maxHeight"] = lengthSetter(&YGNode::styleSetMaxHeight, &YGNode::styleSetMaxHeightPercent, nullptr);
        t["flexBasis"] = lengthSetter(&YGNode::styleSetFlexBasis, &YGNode::styleSetFlexBasisPercent, &YGNode::styleSetFlexBasisAuto);
        t["flex"] = numberSetter(&YGNode::styleSetFlex);
        t["flexGrow"] = numberSetter(&YGNode::styleSetFlexGrow);
        t["flexShrink"] = numberSetter(&YGNode::styleSetFlexShrink);
        t["aspectRatio"] = numberSetter(&YGNode::styleSetAspectRatio);

        // The empty suffix maps the plain "margin" and "padding" to YGEdge::All;
        // "marginHorizontal", for example, sets the horizontal edges.
        const std::pair<const char*, YGEdge> edges[] = {
            { "Left", YGEdge::Left },
            { "Top", YGEdge::Top },
            { "Right", YGEdge::Right },
            { "Bottom", YGEdge::Bottom },
            { "Start", YGEdge::Start },
            { "End", YGEdge::End },
            { "Horizontal", YGEdge::Horizontal },
            { "Vertical", YGEdge::Vertical },
            { "", YGEdge::All },
        };
        for (const auto& [suffix, edge] : edges) {
            t[std::string("margin") + suffix] = edgeLengthSetter(edge, &YGNode::styleSetMargin, &YGNode::styleSetMarginPercent, &YGNode::styleSetMarginAuto);
            t[std::string("padding") + suffix] = edgeLengthSetter(edge, &YGNode::styleSetPadding, &YGNode::styleSetPaddingPercent, nullptr);
        }
        const std::pair<const char*, YGEdge> borders[] = {
            { "borderLeftWidth", YGEdge::Left },
            { "borderTopWidth", YGEdge::Top },
            { "borderRightWidth", YGEdge::Right },
            { "borderBottomWidth", YGEdge::Bottom },
            { "borderStartWidth", YGEdge::Start },
            { "borderEndWidth", YGEdge::End },
            { "borderWidth", YGEdge::All },
        };
        for (const auto& [name, edge] : borders) {
            // The edge is copied into a plain variable so the lambda can capture it by value.
            YGEdge e = edge;
            t[name] = [e](YGNode& node, const json& value) {
                std::optional<float> v = parseNumber(value);
                // Border widths, unlike margins, must not be negative; for example, -1 makes
                // applyLayoutProp report a bad value.
                if (!v || *v < 0)
                    return false;
                node.styleSetBorder(e, *v);
                return true;
            };
        }
        const std::pair<const char*, YGEdge> insets[] = {
            { "left", YGEdge::Left },
            { "top", YGEdge::Top },
            { "right", YGEdge::Right },
            { "bottom", YGEdge::Bottom },
            { "start", YGEdge::Start },
            { "end", YGEdge::End },
        };
        for (const auto& [name, edge] : insets)
            t[name] = edgeLengthSetter(edge, &YGNode::styleSetPosition, &YGNode::styleSetPositionPercent, nullptr);

        const std::pair<const char*, YGGutter> gaps[] = {
            { "gap", YGGutter::All },
            { "rowGap", YGGutter::Row },
            { "columnGap", YGGutter::Column },
        };
        for (const auto& [name, gutter] : gaps) {
            YGGutter g = gutter;
            t[name] = [g](YGNode& node, const json& value) {
                std::optional<float> v = parseNumber(value);
                // Gaps, like borders, refuse negative values.
                if (!v || *v < 0)
                    return false;
                node.styleSetGap(g, *v);
                return true;
            };
        }

        t["flexDirection"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGFlexDirection>(value,
                { { "column", YGFlexDirection::Column }, { "column-reverse", YGFlexDirection::ColumnReverse }, { "row", YGFlexDirection::Row }, { "row-reverse", YGFlexDirection::RowReverse } });
            // The comma expression sets the value and yields true; an unknown name yields false
            // without touching the node.
            return v && (node.styleSetFlexDirection(*v), true);
        };
        t["justifyContent"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGJustify>(value,
                { { "flex-start", YGJustify::FlexStart }, { "center", YGJustify::Center }, { "flex-end", YGJustify::FlexEnd },
                    { "space-between", YGJustify::SpaceBetween }, { "space-around", YGJustify::SpaceAround }, { "space-evenly", YGJustify::SpaceEvenly } });
            return v && (node.styleSetJustifyContent(*v), true);
        };
        t["alignItems"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGAlign>(value, kAlignNames);
            return v && (node.styleSetAlignItems(*v), true);
        };
        t["alignSelf"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGAlign>(value, kAlignNames);
            return v && (node.styleSetAlignSelf(*v), true);
        };
        t["alignContent"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGAlign>(value, kAlignNames);
            return v && (node.styleSetAlignContent(*v), true);
        };
        t["position"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGPositionType>(value,
                { { "static", YGPositionType::Static }, { "relative", YGPositionType::Relative }, { "absolute", YGPositionType::Absolute } });
            return v && (node.styleSetPositionType(*v), true);
        };
        t["flexWrap"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGWrap>(value, { { "nowrap", YGWrap::NoWrap }, { "wrap", YGWrap::Wrap }, { "wrap-reverse", YGWrap::WrapReverse } });
            return v && (node.styleSetFlexWrap(*v), true);
        };
        t["overflow"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGOverflow>(value, { { "visible", YGOverflow::Visible }, { "hidden", YGOverflow::Hidden }, { "scroll", YGOverflow::Scroll } });
            return v && (node.styleSetOverflow(*v), true);
        };
        t["display"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGDisplay>(value, { { "flex", YGDisplay::Flex }, { "none", YGDisplay::None } });
            return v && (node.styleSetDisplay(*v), true);
        };
        t["direction"] = [](YGNode& node, const json& value) {
            auto v = parseEnum<YGDirection>(value, { { "inherit", YGDirection::Inherit }, { "ltr", YGDirection::LTR }, { "rtl", YGDirection::RTL } });
            return v && (node.styleSetDirection(*v), true);
        };
        return t;
    }();
    return table;
}

// Intrinsic content sizes: an exact offer is taken, an at-most offer is fitted into.
YGSize measureIntrinsic(YGNode* node, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    // The context is the YGSize that buildNode stored for a measured node; this function is
    // installed only on nodes that have one.
    const YGSize& intrinsic = *static_cast<const YGSize*>(node->context());
    // For example, with content 120: Exactly 200 gives 200, AtMost 80 gives 80, AtMost 300 gives
    // 120, and Undefined gives 120.
    auto axis = [](float content, float offered, YGMeasureMode mode) {
        switch (mode) {
        case YGMeasureMode::Exactly:
            return offered;
        case YGMeasureMode::AtMost:
            return std::min(offered, content);
        case YGMeasureMode::Undefined:
            break;
        }
        return content;
    };
    return { axis(intrinsic.width, width, widthMode), axis(intrinsic.height, height, heightMode) };
}

// Spells out the path of a node from its child indexes, root first ("root.children[2]"). A run
// of more than three equal steps is written once with its count ("root.children[0]*5000"), so
// that a message about a deep node stays short.
std::string pathText(const std::vector<size_t>& indexes)
{
    std::string text = "root";
    // Groups equal neighbours. For example, [0,0,0,0,0,2] gives "root.children[0]*5.children[2]",
    // while [1,1,1] is written out as three steps.
    for (size_t i = 0; i < indexes.size();) {
        size_t run = 1;
        while (i + run < indexes.size() && indexes[i + run] == indexes[i])
            ++run;
        std::string step = ".children[" + std::to_string(indexes[i]) + "]";
        if (run > 3) {
            text += step + "*" + std::to_string(run);
        } else {
            for (size_t k = 0; k < run; ++k)
                text += step;
        }
        i += run;
    }
    return text;
}

// Where a node lies in the document, as a chain up to the root; spelled out only for an error
// message, so that building a deep tree costs no string per level.
struct NodePath {
    // A null parent marks the root, whose index is never used.
    const NodePath* parent = nullptr;
    size_t index = 0;
    // The root has depth 0, and each child adds one.
    size_t depth = 0;

    std::string toString() const
    {
        std::vector<size_t> indexes;
        // The walk stops before the root, so the root adds no step; the second child of the first
        // child gives [0,1], written "root.children[0].children[1]".
        for (const NodePath* step = this; step->parent; step = step->parent)
            indexes.push_back(step->index);
        std::reverse(indexes.begin(), indexes.end());
        return pathText(indexes);
    }
};

// Appends the node for description, and then its subtree, to document, attaching it to parent when
// there is one. It returns false with error set at the first problem, and the caller then drops
// the whole document.
bool buildNode(const json& description, LayoutDocument& document, YGNode* parent, const NodePath& where, std::string& error)
{
    auto fail = [&](const std::string& message) {
        error = where.toString() + ": " + message;
        return false;
    };
    // The depth limit stops the recursion, so a nested document cannot recurse without bound; this
    // message carries no path.
    if (where.depth >= kMaxTreeDepth) {
        error = "the tree is deeper than " + std::to_string(kMaxTreeDepth) + " levels";
        return false;
    }
    if (!description.is_object())
        return fail("a node must be an object");
    // The node is pushed before its children, so document.nodes is in pre-order with the root at
    // the front. unique_ptr keeps each node at a fixed address while the vector grows, which the
    // parent links rely on.
    document.nodes.push_back(std::make_unique<YGNode>(document.config));
    YGNode& node = *document.nodes.back();
    // Each child is appended last, so children keep the order of the array.
    if (parent)
        parent->insertChild(&node, parent->childCount());
    for (const auto& [key, value] : description.items()) {
        if (key == "style") {
            if (!value.is_object())
                return fail("\"style\" must be an object");
            for (const auto& [name, propValue] : value.items()) {
                // The first bad prop stops the build, and its message is prefixed with the node's
                // path.
                std::string message = applyLayoutProp(node, name, propValue);
                if (!message.empty())
                    return fail(message);
            }
        } else if (key == "measure") {
            if (!value.is_object() || !value.contains("width") || !value.contains("height") || !value["width"].is_number() || !value["height"].is_number())
                return fail("\"measure\" must be {\"width\": number, \"height\": number}");
            for (const char* axis : { "width", "height" }) {
                // The range check comes before get<float>, which would otherwise turn a width of
                // 1e39 into infinity.
                if (isOutOfFloatRange(value[axis]))
                    return fail("\"measure\" " + std::string(axis) + " " + value[axis].dump() + " is out of range");
            }
            // Negative sizes are clamped; for example, a width of -5 measures as 0.
            auto size = std::make_unique<YGSize>(YGSize { std::max(0.f, value["width"].get<float>()), std::max(0.f, value["height"].get<float>()) });
            // The node keeps a raw pointer, while intrinsicSizes owns the size for the document's
            // lifetime at an unchanged address.
            node.setContext(size.get());
            document.intrinsicSizes.push_back(std::move(size));
        } else if (key != "children") {
            return fail("unknown key \"" + key + "\" (expected style, children, measure)");
        }
    }
    // Children are handled after the key loop, so the check below sees a "measure" whatever the
    // key order.
    if (description.contains("children")) {
        const json& children = description["children"];
        if (!children.is_array())
            return fail("\"children\" must be an array");
        // An empty children array is still allowed on a measured node.
        if (!children.empty() && node.context())
            return fail("a measured node cannot have children");
        for (size_t i = 0; i < children.size(); ++i) {
            // The child's path points at this call's where, which stays alive on the stack for the
            // whole recursive call.
            if (!buildNode(children[i], document, &node, NodePath { &where, i, where.depth + 1 }, error))
                return false;
        }
    }
    if (node.context())
        node.setMeasureFunc(measureIntrinsic);
    return true;
}

// A missing or null size gives YGUndefined. Anything else must be a finite, non-negative number
// within float range, or error is set and nothing is returned.
std::optional<float> availableSize(const json& document, const char* key, std::string& error)
{
    if (!document.contains(key) || document[key].is_null())
        return YGUndefined;
    const json& value = document[key];
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0) {
        error = std::string("\"") + key + "\" must be a non-negative number or null";
        return std::nullopt;
    }
    // For example, 1e39 passes the checks above and is refused here with its own message.
    if (value.get<double>() > kLargestFloat) {
        error = std::string("\"") + key + "\" " + value.dump() + " is out of range";
        return std::nullopt;
    }
    return value.get<float>();
}

} // namespace

// Returns an empty string on success, or the message for the first failed check. The name is
// checked first, then the float range, then the setter, so a width of 1e40 says out of range
// rather than bad value.
std::string applyLayoutProp(YGNode& node, const std::string& name, const json& value)
{
    const auto& table = setters();
    auto found = table.find(name);
    if (found == table.end())
        return "unknown layout prop \"" + name + "\"";
    if (isOutOfFloatRange(value))
        return "value " + value.dump() + " for \"" + name + "\" is out of range";
    // The setter refuses values its parser rejects; for example, "flexDirection": "diagonal" or
    // "width": "50 %".
    if (!found->second(node, value))
        return "bad value " + value.dump() + " for \"" + name + "\"";
    return {};
}

std::optional<LayoutDocument> parseLayoutDocument(const std::string& text, std::string& error)
{
    json input;
    try {
        // Both caught types derive from json::exception, so out_of_range must be caught first to
        // get its own message.
        input = json::parse(text);
    } catch (const json::out_of_range&) {
        // Valid JSON whose number has no double (a number of thousands of digits).
        error = "a number in the input is out of range";
        return std::nullopt;
    } catch (const json::exception&) {
        error = "the input is not valid JSON";
        return std::nullopt;
    }
    if (!input.is_object()) {
        error = "the input must be a JSON object";
        return std::nullopt;
    }
    // Every top-level key is checked before any value is read, so an unknown key is reported even
    // when other values are also bad.
    for (const auto& [key, value] : input.items()) {
        (void)value;
        if (key != "width" && key != "height" && key != "direction" && key != "scale" && key != "root") {
            error = "unknown key \"" + key + "\" (expected width, height, direction, scale, root)";
            return std::nullopt;
        }
    }
    LayoutDocument document;
    document.config = std::make_shared<YGConfig>();
    auto width = availableSize(input, "width", error);
    // Both sizes are read before the check; when both are bad, error holds the height's message.
    auto height = availableSize(input, "height", error);
    if (!width || !height)
        return std::nullopt;
    document.width = *width;
    document.height = *height;
    if (input.contains("direction")) {
        const json& direction = input["direction"];
        if (direction == "ltr") {
            document.direction = YGDirection::LTR;
        } else if (direction == "rtl") {
            document.direction = YGDirection::RTL;
        } else {
            error = "\"direction\" must be \"ltr\" or \"rtl\"";
            return std::nullopt;
        }
    }
    // An absent scale leaves 0, which is still passed to setPointScaleFactor.
    float scale = 0;
    if (input.contains("scale")) {
        const json& value = input["scale"];
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0) {
            error = "\"scale\" must be a non-negative number";
            return std::nullopt;
        }
        // A scale below the smallest normal float keeps too few digits to round by.
        double requested = value.get<double>();
        // For example, 1e-40 is positive but below the smallest normal float (about 1.18e-38), so
        // it is refused; 0 itself is accepted.
        if (!fitsFloat(requested) || (requested > 0 && requested < std::numeric_limits<float>::min())) {
            error = "\"scale\" " + value.dump() + " is out of range";
            return std::nullopt;
        }
        scale = value.get<float>();
    }
    document.config->setPointScaleFactor(scale);
    // The root is required only after the other keys pass, so their errors are reported first.
    if (!input.contains("root")) {
        error = "missing \"root\"";
        return std::nullopt;
    }
    if (!buildNode(input["root"], document, nullptr, NodePath {}, error))
        return std::nullopt;
    // buildNode pushes the root before it can succeed, so nodes is not empty here and its front is
    // the root.
    document.root = document.nodes.front().get();
    return document;
}

// Recursive, with children in the node's own order; for trees built here, the depth is bounded by
// kMaxTreeDepth.
json layoutToJson(const YGNode& node)
{
    json out = json::object();
    out["left"] = node.layoutLeft();
    out["top"] = node.layoutTop();
    out["width"] = node.layoutWidth();
    out["height"] = node.layoutHeight();
    json children = json::array();
    for (const YGNode* child : node.children())
        children.push_back(layoutToJson(*child));
    out["children"] = std::move(children);
    return out;
}

// Returns the path of a node whose left, top, width or height is not finite, or nothing when every
// frame is finite.
std::optional<std::string> findNonFiniteFrame(const YGNode& root)
{
    // Walks the tree with a stack of its own, so that a deep tree needs no deep recursion; each
    // entry keeps its parent's entry and its own index for the path of a message.
    struct Entry {
        const YGNode* node;
        size_t parent;
        size_t index;
    };
    // Entry 0 is the root, and its own parent index of 0 ends the path walk below, so the root
    // adds no step.
    std::vector<Entry> entries { { &root, 0, 0 } };
    std::vector<size_t> pending { 0 };
    // Children are pushed in order and popped last first, so when two siblings are both non-finite
    // the one with the higher index is reported.
    while (!pending.empty()) {
        size_t at = pending.back();
        pending.pop_back();
        const YGNode& node = *entries[at].node;
        if (!std::isfinite(node.layoutLeft()) || !std::isfinite(node.layoutTop()) || !std::isfinite(node.layoutWidth()) || !std::isfinite(node.layoutHeight())) {
            std::vector<size_t> indexes;
            // For example, the third child of the first child gives [0,2], written
            // "root.children[0].children[2]".
            for (size_t step = at; step != 0; step = entries[step].parent)
                indexes.push_back(entries[step].index);
            std::reverse(indexes.begin(), indexes.end());
            return pathText(indexes);
        }
        for (size_t i = 0; i < node.childCount(); ++i) {
            // entries grows by one per node, so memory grows with the node count rather than with
            // recursion depth.
            entries.push_back({ node.children()[i], at, i });
            pending.push_back(entries.size() - 1);
        }
    }
    return std::nullopt;
}

} // namespace zephra

// The layout props of the base component: every shadow view of every component accepts them.

#include "Zephra/Views/ZPRViewManager.h"

#include "Zephra/Views/ZPRShadowView.h"

#include <string>

namespace zephra {

namespace {

// A shadow prop set through a getter and setter of the same name on ZPRShadowView.
template <typename Value, typename Get, typename Set>
ZPRPropDeclaration<ZPRShadowView> layoutProp(std::string name, std::string typeName, Get get, Set set)
{
    // Wraps a getter and a setter member pointer in lambdas for ZPRKeyPathProp; get must return
    // something convertible to Value and set must take a Value, or the declaration fails to
    // compile.
    return ZPRKeyPathProp<ZPRShadowView, ZPRShadowView, Value>(
        std::move(name), std::move(typeName), [get](ZPRShadowView& view) { return (view.*get)(); },
        [set](ZPRShadowView& view, Value value) { (view.*set)(value); });
}

using S = ZPRShadowView;

} // namespace

std::shared_ptr<ZPRShadowView> ZPRViewManager::shadowView()
{
    // The base shadow view; a manager with its own shadow type overrides shadowView().
    return std::make_shared<ZPRShadowView>();
}

// Only the base manager's own table; a subclass's shadow props are found by walking its
// description's superclass chain, not merged in here.
const ZPRShadowPropDeclarations& ZPRViewManager::shadowPropDeclarations()
{
    // Built once on first call and kept for the life of the process, so the description's pointer
    // to it stays valid.
    static const ZPRShadowPropDeclarations s_props = [] {
        ZPRShadowPropDeclarations props;
        // Position and size.
        props.push_back(layoutProp<YGValue>("top", "YGValue", &S::top, &S::setTop));
        props.push_back(layoutProp<YGValue>("right", "YGValue", &S::right, &S::setRight));
        props.push_back(layoutProp<YGValue>("start", "YGValue", &S::start, &S::setStart));
        props.push_back(layoutProp<YGValue>("end", "YGValue", &S::end, &S::setEnd));
        props.push_back(layoutProp<YGValue>("bottom", "YGValue", &S::bottom, &S::setBottom));
        props.push_back(layoutProp<YGValue>("left", "YGValue", &S::left, &S::setLeft));
        props.push_back(layoutProp<YGValue>("width", "YGValue", &S::width, &S::setWidth));
        props.push_back(layoutProp<YGValue>("height", "YGValue", &S::height, &S::setHeight));
        props.push_back(layoutProp<YGValue>("minWidth", "YGValue", &S::minWidth, &S::setMinWidth));
        props.push_back(layoutProp<YGValue>("maxWidth", "YGValue", &S::maxWidth, &S::setMaxWidth));
        props.push_back(layoutProp<YGValue>("minHeight", "YGValue", &S::minHeight, &S::setMinHeight));
        props.push_back(layoutProp<YGValue>("maxHeight", "YGValue", &S::maxHeight, &S::setMaxHeight));
        // Border widths.
        props.push_back(layoutProp<float>("borderTopWidth", "float", &S::borderTopWidth, &S::setBorderTopWidth));
        props.push_back(layoutProp<float>("borderRightWidth", "float", &S::borderRightWidth, &S::setBorderRightWidth));
        props.push_back(layoutProp<float>("borderBottomWidth", "float", &S::borderBottomWidth, &S::setBorderBottomWidth));
        props.push_back(layoutProp<float>("borderLeftWidth", "float", &S::borderLeftWidth, &S::setBorderLeftWidth));
        props.push_back(layoutProp<float>("borderStartWidth", "float", &S::borderStartWidth, &S::setBorderStartWidth));
        props.push_back(layoutProp<float>("borderEndWidth", "float", &S::borderEndWidth, &S::setBorderEndWidth));
        // The borderWidth shorthand is a separate entry; how it combines with the per-side widths
        // is up to ZPRShadowView's setters.
        props.push_back(layoutProp<float>("borderWidth", "float", &S::borderWidth, &S::setBorderWidth));
        // Margins.
        props.push_back(layoutProp<YGValue>("marginTop", "YGValue", &S::marginTop, &S::setMarginTop));
        props.push_back(layoutProp<YGValue>("marginRight", "YGValue", &S::marginRight, &S::setMarginRight));
        props.push_back(layoutProp<YGValue>("marginBottom", "YGValue", &S::marginBottom, &S::setMarginBottom));
        props.push_back(layoutProp<YGValue>("marginLeft", "YGValue", &S::marginLeft, &S::setMarginLeft));
        props.push_back(layoutProp<YGValue>("marginStart", "YGValue", &S::marginStart, &S::setMarginStart));
        props.push_back(layoutProp<YGValue>("marginEnd", "YGValue", &S::marginEnd, &S::setMarginEnd));
        // Vertical, horizontal and all-sides shorthands sit beside the per-side margins, each with
        // its own getter and setter.
        props.push_back(layoutProp<YGValue>("marginVertical", "YGValue", &S::marginVertical, &S::setMarginVertical));
        props.push_back(layoutProp<YGValue>("marginHorizontal", "YGValue", &S::marginHorizontal, &S::setMarginHorizontal));
        props.push_back(layoutProp<YGValue>("margin", "YGValue", &S::margin, &S::setMargin));
        // Paddings.
        props.push_back(layoutProp<YGValue>("paddingTop", "YGValue", &S::paddingTop, &S::setPaddingTop));
        props.push_back(layoutProp<YGValue>("paddingRight", "YGValue", &S::paddingRight, &S::setPaddingRight));
        props.push_back(layoutProp<YGValue>("paddingBottom", "YGValue", &S::paddingBottom, &S::setPaddingBottom));
        props.push_back(layoutProp<YGValue>("paddingLeft", "YGValue", &S::paddingLeft, &S::setPaddingLeft));
        props.push_back(layoutProp<YGValue>("paddingStart", "YGValue", &S::paddingStart, &S::setPaddingStart));
        props.push_back(layoutProp<YGValue>("paddingEnd", "YGValue", &S::paddingEnd, &S::setPaddingEnd));
        // Follows the margins' shape: per-side entries, then the vertical, horizontal and
        // all-sides shorthands.
        props.push_back(layoutProp<YGValue>("paddingVertical", "YGValue", &S::paddingVertical, &S::setPaddingVertical));
        props.push_back(layoutProp<YGValue>("paddingHorizontal", "YGValue", &S::paddingHorizontal, &S::setPaddingHorizontal));
        props.push_back(layoutProp<YGValue>("padding", "YGValue", &S::padding, &S::setPadding));
        // Flex.
        props.push_back(layoutProp<float>("flex", "float", &S::flex, &S::setFlex));
        props.push_back(layoutProp<float>("flexGrow", "float", &S::flexGrow, &S::setFlexGrow));
        props.push_back(layoutProp<float>("flexShrink", "float", &S::flexShrink, &S::setFlexShrink));
        props.push_back(layoutProp<YGValue>("flexBasis", "YGValue", &S::flexBasis, &S::setFlexBasis));
        // Enum props use their Yoga enum both as the Value type and as the type name.
        props.push_back(layoutProp<YGFlexDirection>("flexDirection", "YGFlexDirection", &S::flexDirection, &S::setFlexDirection));
        props.push_back(layoutProp<YGWrap>("flexWrap", "YGWrap", &S::flexWrap, &S::setFlexWrap));
        props.push_back(layoutProp<YGJustify>("justifyContent", "YGJustify", &S::justifyContent, &S::setJustifyContent));
        props.push_back(layoutProp<YGAlign>("alignItems", "YGAlign", &S::alignItems, &S::setAlignItems));
        props.push_back(layoutProp<YGAlign>("alignSelf", "YGAlign", &S::alignSelf, &S::setAlignSelf));
        props.push_back(layoutProp<YGAlign>("alignContent", "YGAlign", &S::alignContent, &S::setAlignContent));
        // position takes a Yoga position type, separate from the top, right, bottom and left
        // offsets above.
        props.push_back(layoutProp<YGPositionType>("position", "YGPositionType", &S::position, &S::setPosition));
        props.push_back(layoutProp<float>("aspectRatio", "float", &S::aspectRatio, &S::setAspectRatio));
        // Row and column gaps plus the gap shorthand, all float.
        props.push_back(layoutProp<float>("rowGap", "float", &S::rowGap, &S::setRowGap));
        props.push_back(layoutProp<float>("columnGap", "float", &S::columnGap, &S::setColumnGap));
        props.push_back(layoutProp<float>("gap", "float", &S::gap, &S::setGap));
        // overflow and display are also set on views in the prop tests; ZPRFindViewProp and
        // ZPRFindShadowProp search separate tables, so one name can appear in both.
        props.push_back(layoutProp<YGOverflow>("overflow", "YGOverflow", &S::overflow, &S::setOverflow));
        props.push_back(layoutProp<YGDisplay>("display", "YGDisplay", &S::display, &S::setDisplay));
        // onLayout is an event prop, not a key-path prop: it receives a direct event block and
        // moves it into the shadow view.
        props.push_back(ZPREventProp<ZPRShadowView, ZPRShadowView>(
            "onLayout", kZPRDirectEventType, "", [](ZPRShadowView& view, ZPRDirectEventBlock block) { view.setOnLayout(std::move(block)); }));
        // Layout direction is a Yoga enum, like the flex props above.
        props.push_back(layoutProp<YGDirection>("direction", "YGDirection", &S::direction, &S::setDirection));
        // Moved into the static, which never changes afterward.
        return props;
    }();
    // Returns the same object on every call.
    return s_props;
}

} // namespace zephra

// The native props of the base component: every view of every component accepts them.

#include "Zephra/Views/ZPRViewManager.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Views/ZPRAccessibilityProps.h"
#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "Zephra/Views/ZPRViewManagerOwner.h"
#include "platform/ui/Screen.h"

#include <string>
#include <utility>

namespace zephra {

namespace {

using Declaration = ZPRPropDeclaration<View>;

// A prop set through the view's accessibility element.
template <typename Value, typename Get, typename Set>
Declaration accessibilityProp(std::string name, std::string typeName, std::string key, Get get, Set set)
{
    // The key path is the element's own path prefixed with "zephraAccessibilityElement.". Both
    // accessors first resolve the view's accessibility element through zephraAccessibilityElement,
    // so get and set always act on that element and never on the view itself. get and set are
    // captured by copy into the lambdas.
    return ZPRKeyPathProp<View, View, Value>(
        std::move(name), std::move(typeName), "zephraAccessibilityElement." + key,
        [get](View& view) { return get(zephraAccessibilityElement(view)); },
        [set](View& view, Value value) { set(zephraAccessibilityElement(view), std::move(value)); });
}

// Declares an optional-string prop with type name "NSString", read and written through a pair of
// View member functions called on the accessibility element.
Declaration accessibilityText(std::string name, std::optional<std::string> (View::*get)() const,
    void (View::*set)(std::optional<std::string>), std::string key = {})
{
    // An empty key makes the key path the prop name, so "accessibilityLabel" ends up at
    // "zephraAccessibilityElement.accessibilityLabel". A non-empty key replaces the name in the
    // path only. name is copied rather than moved here because it is still needed on the next
    // line.
    std::string keyPath = key.empty() ? name : std::move(key);
    return accessibilityProp<std::optional<std::string>>(
        std::move(name), "NSString", std::move(keyPath), [get](View& element) { return (element.*get)(); },
        [set](View& element, std::optional<std::string> text) { (element.*set)(std::move(text)); });
}

// The bool counterpart of accessibilityText, declared as "BOOL", with the same key-path rule.
Declaration accessibilityFlag(std::string name, bool (View::*get)() const, void (View::*set)(bool), std::string key = {})
{
    std::string keyPath = key.empty() ? name : std::move(key);
    return accessibilityProp<bool>(
        std::move(name), "BOOL", std::move(keyPath), [get](View& element) { return (element.*get)(); },
        [set](View& element, bool flag) { (element.*set)(flag); });
}

// An event prop held in a public field of ZPRView.
Declaration viewEvent(std::string name, std::string_view eventType, ZPREventSlot ZPRView::*field, std::string keyPath = {})
{
    // The setter is typed on ZPRView, so only a ZPRView can hold the block; it overwrites whatever
    // block the field held before. An empty keyPath is passed on unchanged.
    return ZPREventProp<View, ZPRView>(std::move(name), eventType, std::move(keyPath),
        [field](ZPRView& view, ZPRDirectEventBlock block) { view.*field = std::move(block); });
}

// A custom prop that only a ZPRView has: the converted value, or the pristine view's for null.
template <typename Value, typename Convert, typename Get, typename Set>
Declaration zprViewOnly(std::string name, std::string typeName, Convert convert, Get get, Set set)
{
    // The manager argument is unused. There are three outcomes: a non-ZPRView target is skipped, a
    // non-null value is converted and stored, and a null value copies the pristine view's current
    // value.
    return ZPRCustomProp<View>(std::move(name), std::move(typeName), [convert, get, set](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) {
        // A view that is not a ZPRView is left untouched, whatever the value.
        auto* target = dynamic_cast<ZPRView*>(&view);
        if (!target)
            return;
        // convert's result is wrapped in Value, so a converter whose return type differs from the
        // declared Value is turned into it before set sees it.
        if (!value.isNull()) {
            set(*target, Value(convert(value)));
            return;
        }
        // With a null value the prop is reset to the pristine view's value. When there is no
        // default view, or it is not a ZPRView, the target keeps what it had.
        if (auto* pristine = dynamic_cast<ZPRView*>(defaultView))
            set(*target, Value(get(*pristine)));
    });
}

// A per-side border width that only a ZPRView accepts, stored as a double.
Declaration zprViewWidth(std::string name, double (ZPRView::*get)() const, void (ZPRView::*set)(double))
{
    // Declared as "float", converted as "CGFloat".
    return zprViewOnly<double>(
        std::move(name), "float", &ZPRConvert::CGFloat, [get](ZPRView& view) { return (view.*get)(); },
        [set](ZPRView& view, double width) { (view.*set)(width); });
}

// A per-side corner radius that only a ZPRView accepts, declared as "CGFloat".
Declaration zprViewRadius(std::string name, double (ZPRView::*get)() const, void (ZPRView::*set)(double))
{
    return zprViewOnly<double>(
        std::move(name), "CGFloat", &ZPRConvert::CGFloat, [get](ZPRView& view) { return (view.*get)(); },
        [set](ZPRView& view, double radius) { (view.*set)(radius); });
}

// A per-side border colour that only a ZPRView accepts. The getter returns a reference, and
// zprViewOnly builds a fresh Value from it before storing.
Declaration zprViewColor(std::string name, const std::optional<ZPRColor>& (ZPRView::*get)() const, void (ZPRView::*set)(std::optional<ZPRColor>))
{
    return zprViewOnly<std::optional<ZPRColor>>(
        std::move(name), "UIColor", &ZPRConvert::UIColor, [get](ZPRView& view) { return (view.*get)(); },
        [set](ZPRView& view, std::optional<ZPRColor> color) { (view.*set)(std::move(color)); });
}

// borderRadius, borderWidth and borderColor: a ZPRView keeps them for its own border drawing; any
// other view gets its layer's.
template <typename Value, typename Convert, typename ViewGet, typename ViewSet, typename LayerConvert, typename LayerGet, typename LayerSet>
Declaration zprViewOrLayer(std::string name, std::string typeName, Convert convert, ViewGet viewGet, ViewSet viewSet,
    LayerConvert layerConvert, LayerGet layerGet, LayerSet layerSet)
{
    // Every callable is captured by copy. The two paths use different converters, so the
    // layer-side value can have a different type from Value; borderColor, for example, is a
    // ZPRColor on the view and a ZPRRGBA on the layer.
    return ZPRCustomProp<View>(std::move(name), std::move(typeName),
        [=](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) {
            // For a ZPRView, the rules match zprViewOnly: convert a non-null value, and copy the
            // pristine ZPRView's value for null.
            if (auto* target = dynamic_cast<ZPRView*>(&view)) {
                if (!value.isNull())
                    viewSet(*target, Value(convert(value)));
                else if (auto* pristine = dynamic_cast<ZPRView*>(defaultView))
                    viewSet(*target, Value(viewGet(*pristine)));
                // Returning here means a ZPRView's layer never receives these three values.
                return;
            }
            // For any other view, null copies from the default view's layer. This works for any
            // kind of default view, since every View has a layer. With no default view the layer
            // keeps its current value.
            if (!value.isNull())
                layerSet(view.layer(), layerConvert(value));
            else if (defaultView)
                layerSet(view.layer(), layerGet(defaultView->layer()));
        });
}

// Declarations are appended in call order, and that order is kept in the shared list.
void addAccessibilityProps(ZPRViewPropDeclarations& props)
{
    // "accessible" keeps the prop name but points its key path at the element's
    // isAccessibilityElement.
    props.push_back(accessibilityFlag("accessible", &View::isAccessibilityElement, &View::setIsAccessibilityElement, "isAccessibilityElement"));
    // The element stores actions as one dynamic, while the prop exposes them as an optional
    // vector; the two lambdas convert between these forms.
    props.push_back(accessibilityProp<std::optional<std::vector<dynamic>>>(
        "accessibilityActions", "NSDictionaryArray", "accessibilityActions",
        [](View& element) -> std::optional<std::vector<dynamic>> {
            dynamic actions = zephra::accessibilityActions(element);
            // Anything other than an array, null included, reads back as no actions.
            if (!actions.isArray())
                return std::nullopt;
            return actions.getArray();
        },
        [](View& element, std::optional<std::vector<dynamic>> actions) {
            // nullopt is written as a null dynamic. Otherwise the vector is moved into a dynamic
            // array, the same shape the getter accepts.
            setAccessibilityActions(element, actions ? dynamic(dynamic::Array(std::move(*actions))) : dynamic(nullptr));
        }));
    props.push_back(accessibilityText("accessibilityLabel", &View::accessibilityLabel, &View::setAccessibilityLabel));
    props.push_back(accessibilityText("accessibilityHint", &View::accessibilityHint, &View::setAccessibilityHint));
    props.push_back(accessibilityText("accessibilityLanguage", &View::accessibilityLanguage, &View::setAccessibilityLanguage));
    // The whole dynamic is passed through unconverted, under the key path
    // accessibilityValueInternal rather than the prop name.
    props.push_back(accessibilityProp<dynamic>(
        "accessibilityValue", "NSDictionary", "accessibilityValueInternal",
        [](View& element) { return accessibilityValueInternal(element); },
        [](View& element, dynamic value) { setAccessibilityValueInternal(element, std::move(value)); }));
    props.push_back(accessibilityFlag("accessibilityViewIsModal", &View::accessibilityViewIsModal, &View::setAccessibilityViewIsModal));
    props.push_back(
        accessibilityFlag("accessibilityElementsHidden", &View::accessibilityElementsHidden, &View::setAccessibilityElementsHidden));
    // Here the key path differs from the prop name, ending in
    // "shouldAccessibilityIgnoresInvertColors".
    props.push_back(accessibilityFlag("accessibilityIgnoresInvertColors", &View::accessibilityIgnoresInvertColors,
        &View::setAccessibilityIgnoresInvertColors, "shouldAccessibilityIgnoresInvertColors"));
    // These four are direct events with an explicit key path under the accessibility element. The
    // pointer events below instead pass an empty key path.
    for (auto [name, field] : { std::pair { "onAccessibilityAction", &ZPRView::onAccessibilityAction },
             std::pair { "onAccessibilityTap", &ZPRView::onAccessibilityTap }, std::pair { "onMagicTap", &ZPRView::onMagicTap },
             std::pair { "onAccessibilityEscape", &ZPRView::onAccessibilityEscape } }) {
        props.push_back(viewEvent(name, kZPRDirectEventType, field, std::string("zephraAccessibilityElement.") + name));
    }
    // testID is stored as the accessibility element's identifier, so it shares storage with that
    // identifier.
    props.push_back(accessibilityProp<std::optional<std::string>>(
        "testID", "NSString", "accessibilityIdentifier", [](View& element) { return element.accessibilityIdentifier(); },
        [](View& element, std::optional<std::string> identifier) { element.setAccessibilityIdentifier(std::move(identifier)); }));
}

// Appearance props map straight onto a view or layer property through a getter/setter pair, plus
// the pointer event slots of ZPRView.
void addAppearanceProps(ZPRViewPropDeclarations& props)
{
    // This is the only declaration here that gives no key path string; each of the others names
    // one.
    props.push_back(ZPRKeyPathProp<View, View, std::optional<ZPRColor>>(
        "backgroundColor", "UIColor", [](View& view) { return view.backgroundColor(); },
        [](View& view, std::optional<ZPRColor> color) { view.setBackgroundColor(std::move(color)); }));
    // The type name is css_backface_visibility_t, but the stored value is the layer's doubleSided
    // bool.
    props.push_back(ZPRKeyPathProp<View, View, bool>(
        "backfaceVisibility", "css_backface_visibility_t", "layer.doubleSided", [](View& view) { return view.layer().isDoubleSided(); },
        [](View& view, bool doubleSided) { view.layer().setDoubleSided(doubleSided); }));
    // opacity is stored as the view's alpha.
    props.push_back(ZPRKeyPathProp<View, View, double>(
        "opacity", "CGFloat", "alpha", [](View& view) { return view.alpha(); }, [](View& view, double alpha) { view.setAlpha(alpha); }));
    // The shadow colour is kept as ZPRRGBA on the layer, unlike backgroundColor, which is a
    // ZPRColor on the view.
    props.push_back(ZPRKeyPathProp<View, View, std::optional<ZPRRGBA>>(
        "shadowColor", "CGColor", "layer.shadowColor", [](View& view) { return view.layer().shadowColor(); },
        [](View& view, std::optional<ZPRRGBA> color) { view.layer().setShadowColor(color); }));
    props.push_back(ZPRKeyPathProp<View, View, CGSize>(
        "shadowOffset", "CGSize", "layer.shadowOffset", [](View& view) { return view.layer().shadowOffset(); },
        [](View& view, CGSize offset) { view.layer().setShadowOffset(offset); }));
    // The cast makes the getter return float, matching the declared Value type.
    props.push_back(ZPRKeyPathProp<View, View, float>(
        "shadowOpacity", "float", "layer.shadowOpacity", [](View& view) { return static_cast<float>(view.layer().shadowOpacity()); },
        [](View& view, float opacity) { view.layer().setShadowOpacity(opacity); }));
    props.push_back(ZPRKeyPathProp<View, View, double>(
        "shadowRadius", "CGFloat", "layer.shadowRadius", [](View& view) { return view.layer().shadowRadius(); },
        [](View& view, double radius) { view.layer().setShadowRadius(radius); }));
    // needsOffscreenAlphaCompositing is stored as the layer's allowsGroupOpacity flag.
    props.push_back(ZPRKeyPathProp<View, View, bool>(
        "needsOffscreenAlphaCompositing", "BOOL", "layer.allowsGroupOpacity", [](View& view) { return view.layer().allowsGroupOpacity(); },
        [](View& view, bool allows) { view.layer().setAllowsGroupOpacity(allows); }));
    // Display and zIndex are not view properties here; they go through the free functions
    // zephraDisplay/setZephraDisplay and zephraZIndex/setZephraZIndex.
    props.push_back(ZPRKeyPathProp<View, View, YGDisplay>(
        "display", "YGDisplay", "zephraDisplay", [](View& view) { return zephraDisplay(view); },
        [](View& view, YGDisplay display) { setZephraDisplay(view, display); }));
    props.push_back(ZPRKeyPathProp<View, View, int64_t>(
        "zIndex", "NSInteger", "zephraZIndex", [](View& view) { return zephraZIndex(view); },
        [](View& view, int64_t zIndex) { setZephraZIndex(view, zIndex); }));
    // These six pointer events are bubbling events with an empty key path, stored in the
    // same-named ZPRView fields.
    for (auto [name, field] : { std::pair { "onPointerCancel", &ZPRView::onPointerCancel }, std::pair { "onPointerDown", &ZPRView::onPointerDown },
             std::pair { "onPointerMove", &ZPRView::onPointerMove }, std::pair { "onPointerUp", &ZPRView::onPointerUp },
             std::pair { "onPointerOver", &ZPRView::onPointerOver }, std::pair { "onPointerOut", &ZPRView::onPointerOut } }) {
        props.push_back(viewEvent(name, kZPRBubblingEventType, field));
    }
    // Enter and leave are registered as capturing events, unlike the six above.
    for (auto [name, field] : { std::pair { "onPointerEnter", &ZPRView::onPointerEnter }, std::pair { "onPointerLeave", &ZPRView::onPointerLeave } })
        props.push_back(viewEvent(name, kZPRCapturingEventType, field));
}

// Props whose setting needs more than a plain key path: checks on the view's class, null handling
// against the default view, or side effects.
void addCustomProps(ZPRViewPropDeclarations& props)
{
    // Any converted value other than YGOverflow::Visible turns clipping on. Null copies the
    // default view's clipsToBounds; with no default view, nothing changes.
    props.push_back(ZPRCustomProp<View>("overflow", "YGOverflow", [](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) {
        if (!value.isNull())
            view.setClipsToBounds(ZPRConvert::YGOverflow(value) != YGOverflow::Visible);
        else if (defaultView)
            view.setClipsToBounds(defaultView->clipsToBounds());
    }));
    props.push_back(ZPRCustomProp<View>("shouldRasterizeIOS", "BOOL", [](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) {
        // Unlike most props here, a null with no default view still writes a value: false.
        bool rasterize = value.isNull() ? (defaultView && defaultView->layer().shouldRasterize()) : ZPRConvert::BOOL(value);
        view.layer().setShouldRasterize(rasterize);
        // A rasterized layer takes the main screen's scale. Turning rasterizing off restores the
        // default view's scale, or leaves the scale unchanged when there is no default view.
        if (rasterize)
            view.layer().setRasterizationScale(Screen::main().scale());
        else if (defaultView)
            view.layer().setRasterizationScale(defaultView->layer().rasterizationScale());
    }));
    props.push_back(ZPRCustomProp<View>("transform", "CATransform3D", [](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) {
        CATransform3D transform = value.isNull() ? (defaultView ? defaultView->layer().transform() : CATransform3D {})
                                                 : ZPRConvert::CATransform3D(value);
        // Antialiasing is recomputed on every set, null included. A pure scale or translation
        // leaves m12, m21 and m34 at zero, so it turns antialiasing off.
        view.layer().setTransform(transform);
        // Only a transform that turns the view out of its plane shows jagged edges.
        view.layer().setAllowsEdgeAntialiasing(transform.m12 != 0 || transform.m21 != 0 || transform.m34 != 0);
    }));
    // Null handling for the role is left to ZPRSetAccessibilityRole, which receives the default
    // view.
    props.push_back(ZPRCustomProp<View>("accessibilityRole", "UIAccessibilityTraits",
        [](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) { ZPRSetAccessibilityRole(view, value, defaultView); }));
    // No default view is passed, so resetting on null depends entirely on
    // ZPRSetAccessibilityState.
    props.push_back(ZPRCustomProp<View>("accessibilityState", "NSDictionary",
        [](ZPRViewManager&, const dynamic& value, View& view, View*) { ZPRSetAccessibilityState(view, value); }));
    // The id is written to the view first. Then, if the manager has an owner, the id is registered
    // with it against a shared pointer to the view.
    props.push_back(ZPRCustomProp<View>("nativeID", "NSString *", [](ZPRViewManager& manager, const dynamic& value, View& view, View* defaultView) {
        // Null takes the default view's nativeID; with no default view it clears the id to
        // nullopt.
        std::optional<std::string> identifier = value.isNull() ? (defaultView ? zephra::nativeID(*defaultView) : std::nullopt)
                                                               : ZPRConvert::NSString(value);
        setNativeID(view, identifier);
        // weak_from_this().lock() gives an empty pointer if the view is not owned by a shared_ptr.
        if (auto owner = manager.viewManagerOwner())
            owner->setNativeID(identifier, view.weak_from_this().lock());
    }));
    // A ZPRView stores the full pointerEvents value. A plain view can only switch its interaction
    // flag on or off.
    props.push_back(ZPRCustomProp<View>("pointerEvents", "ZPRPointerEvents", [](ZPRViewManager&, const dynamic& value, View& view, View* defaultView) {
        if (auto* target = dynamic_cast<ZPRView*>(&view)) {
            if (!value.isNull())
                target->setPointerEvents(static_cast<ZPRPointerEvents>(ZPRConvert::ZPRPointerEvents(value)));
            else if (auto* pristine = dynamic_cast<ZPRView*>(defaultView))
                target->setPointerEvents(pristine->pointerEvents());
            return;
        }
        // A plain view has only its interaction flag: "auto" and "none" map onto it.
        if (value.isNull()) {
            // With null and no default view, the interaction flag is left as it is.
            if (defaultView)
                view.setUserInteractionEnabled(defaultView->isUserInteractionEnabled());
            return;
        }
        // Only Auto and None change a plain view.
        switch (static_cast<ZPRPointerEvents>(ZPRConvert::ZPRPointerEvents(value))) {
        case ZPRPointerEvents::Auto:
            view.setUserInteractionEnabled(true);
            break;
        case ZPRPointerEvents::None:
            view.setUserInteractionEnabled(false);
            break;
        // Any other enumerator is logged and leaves the interaction flag unchanged.
        default:
            ZPRLogError("UIView base class does not support pointerEvent value: %s", ZPRDescribeValue(value).c_str());
            break;
        }
    }));
    // Only a ZPRView has removeClippedSubviews; other views ignore it.
    props.push_back(zprViewOnly<bool>(
        "removeClippedSubviews", "BOOL", &ZPRConvert::BOOL, [](ZPRView& view) { return view.removeClippedSubviews(); },
        [](ZPRView& view, bool remove) { view.setRemoveClippedSubviews(remove); }));
    // The default view is never consulted. The converter's result is used even for null, and views
    // other than ZPRView are skipped.
    props.push_back(ZPRCustomProp<View>("borderCurve", "ZPRBorderCurve", [](ZPRViewManager&, const dynamic& value, View& view, View*) {
        // Null gives the circular curve, as does an unknown name.
        if (auto* target = dynamic_cast<ZPRView*>(&view))
            target->setBorderCurve(static_cast<ZPRBorderCurve>(ZPRConvert::ZPRBorderCurve(value)));
    }));
    // borderRadius is kept by a ZPRView itself and becomes the cornerRadius of any other view's
    // layer.
    props.push_back(zprViewOrLayer<double>(
        "borderRadius", "CGFloat", &ZPRConvert::CGFloat, [](ZPRView& view) { return view.borderRadius(); },
        [](ZPRView& view, double radius) { view.setBorderRadius(radius); }, &ZPRConvert::CGFloat,
        [](const Layer& layer) { return layer.cornerRadius(); }, [](Layer& layer, double radius) { layer.setCornerRadius(radius); }));
    // The view path converts with ZPRConvert::UIColor into a ZPRColor; the layer path converts
    // with ZPRConvert::CGColor into a ZPRRGBA.
    props.push_back(zprViewOrLayer<std::optional<ZPRColor>>(
        "borderColor", "UIColor", &ZPRConvert::UIColor, [](ZPRView& view) { return view.borderColor(); },
        [](ZPRView& view, std::optional<ZPRColor> color) { view.setBorderColor(std::move(color)); }, &ZPRConvert::CGColor,
        [](const Layer& layer) { return layer.borderColor(); }, [](Layer& layer, std::optional<ZPRRGBA> color) { layer.setBorderColor(color); }));
    // Like the per-side widths, this is declared as "float" but converted with CGFloat.
    props.push_back(zprViewOrLayer<double>(
        "borderWidth", "float", &ZPRConvert::CGFloat, [](ZPRView& view) { return view.borderWidth(); },
        [](ZPRView& view, double width) { view.setBorderWidth(width); }, &ZPRConvert::CGFloat,
        [](const Layer& layer) { return layer.borderWidth(); }, [](Layer& layer, double width) { layer.setBorderWidth(width); }));
    // borderStyle only reaches a ZPRView; its converter result is cast to the enum.
    props.push_back(zprViewOnly<ZPRBorderStyle>(
        "borderStyle", "ZPRBorderStyle", [](const dynamic& value) { return static_cast<ZPRBorderStyle>(ZPRConvert::ZPRBorderStyle(value)); },
        [](ZPRView& view) { return view.borderStyle(); }, [](ZPRView& view, ZPRBorderStyle style) { view.setBorderStyle(style); }));
    // A positive slop enlarges the touch area, so the hit-test insets are its negation.
    props.push_back(zprViewOnly<UIEdgeInsets>(
        "hitSlop", "UIEdgeInsets",
        [](const dynamic& value) {
            UIEdgeInsets slop = ZPRConvert::UIEdgeInsets(value);
            // For example, a slop of 10 on every side is stored as insets of -10, so touches land
            // up to 10 beyond each edge. On null, the pristine view's already-negated insets are
            // copied without another negation.
            return UIEdgeInsets { -slop.top, -slop.left, -slop.bottom, -slop.right };
        },
        [](ZPRView& view) { return view.hitTestEdgeInsets(); }, [](ZPRView& view, UIEdgeInsets insets) { view.setHitTestEdgeInsets(insets); }));
    // collapsable is accepted and does nothing.
    props.push_back(ZPRIgnoredProp<View>("collapsable", "BOOL"));
}

// Every per-side border prop reaches only a ZPRView. A null value copies the pristine ZPRView's
// value.
void addBorderSideProps(ZPRViewPropDeclarations& props)
{
    props.push_back(zprViewWidth("borderTopWidth", &ZPRView::borderTopWidth, &ZPRView::setBorderTopWidth));
    props.push_back(zprViewWidth("borderRightWidth", &ZPRView::borderRightWidth, &ZPRView::setBorderRightWidth));
    props.push_back(zprViewWidth("borderBottomWidth", &ZPRView::borderBottomWidth, &ZPRView::setBorderBottomWidth));
    props.push_back(zprViewWidth("borderLeftWidth", &ZPRView::borderLeftWidth, &ZPRView::setBorderLeftWidth));
    props.push_back(zprViewWidth("borderStartWidth", &ZPRView::borderStartWidth, &ZPRView::setBorderStartWidth));
    props.push_back(zprViewWidth("borderEndWidth", &ZPRView::borderEndWidth, &ZPRView::setBorderEndWidth));
    props.push_back(zprViewColor("borderTopColor", &ZPRView::borderTopColor, &ZPRView::setBorderTopColor));
    props.push_back(zprViewColor("borderRightColor", &ZPRView::borderRightColor, &ZPRView::setBorderRightColor));
    props.push_back(zprViewColor("borderBottomColor", &ZPRView::borderBottomColor, &ZPRView::setBorderBottomColor));
    props.push_back(zprViewColor("borderLeftColor", &ZPRView::borderLeftColor, &ZPRView::setBorderLeftColor));
    props.push_back(zprViewColor("borderStartColor", &ZPRView::borderStartColor, &ZPRView::setBorderStartColor));
    props.push_back(zprViewColor("borderEndColor", &ZPRView::borderEndColor, &ZPRView::setBorderEndColor));
    props.push_back(zprViewRadius("borderTopLeftRadius", &ZPRView::borderTopLeftRadius, &ZPRView::setBorderTopLeftRadius));
    props.push_back(zprViewRadius("borderTopRightRadius", &ZPRView::borderTopRightRadius, &ZPRView::setBorderTopRightRadius));
    props.push_back(zprViewRadius("borderTopStartRadius", &ZPRView::borderTopStartRadius, &ZPRView::setBorderTopStartRadius));
    props.push_back(zprViewRadius("borderTopEndRadius", &ZPRView::borderTopEndRadius, &ZPRView::setBorderTopEndRadius));
    props.push_back(zprViewRadius("borderBottomLeftRadius", &ZPRView::borderBottomLeftRadius, &ZPRView::setBorderBottomLeftRadius));
    props.push_back(zprViewRadius("borderBottomRightRadius", &ZPRView::borderBottomRightRadius, &ZPRView::setBorderBottomRightRadius));
    props.push_back(zprViewRadius("borderBottomStartRadius", &ZPRView::borderBottomStartRadius, &ZPRView::setBorderBottomStartRadius));
    props.push_back(zprViewRadius("borderBottomEndRadius", &ZPRView::borderBottomEndRadius, &ZPRView::setBorderBottomEndRadius));
}

// The responder and touch props are handled by the script's responder system and the touch
// handler; they are declared so that the script may pass them.
void addResponderProps(ZPRViewPropDeclarations& props)
{
    // Seventeen names, each declared as an ignored "BOOL" prop.
    for (const char* name : { "onMoveShouldSetResponder", "onMoveShouldSetResponderCapture", "onStartShouldSetResponder",
             "onStartShouldSetResponderCapture", "onResponderGrant", "onResponderReject", "onResponderStart", "onResponderEnd",
             "onResponderRelease", "onResponderMove", "onResponderTerminate", "onResponderTerminationRequest",
             "onShouldBlockNativeResponder", "onTouchStart", "onTouchMove", "onTouchEnd", "onTouchCancel" }) {
        props.push_back(ZPRIgnoredProp<View>(name, "BOOL"));
    }
}

} // namespace

// The list is built only on the first call; C++ makes that initialisation thread-safe. Every
// caller receives a reference to the same list for the rest of the program.
const ZPRViewPropDeclarations& ZPRViewManager::viewPropDeclarations()
{
    // The groups run in this order, and that order is the order of declarations in the list.
    static const ZPRViewPropDeclarations s_props = [] {
        ZPRViewPropDeclarations props;
        addAccessibilityProps(props);
        addAppearanceProps(props);
        addCustomProps(props);
        addBorderSideProps(props);
        addResponderProps(props);
        return props;
    }();
    return s_props;
}

} // namespace zephra

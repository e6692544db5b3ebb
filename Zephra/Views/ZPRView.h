#pragma once

// The base view of the engine's components: a platform view that draws its border per side and
// per corner (with the layer's own border when that is exact, otherwise with a border image), hit
// tests under the pointer-events modes and hit slop, may detach subviews that a clipping ancestor
// hides, and exposes the script's accessibility props.
//
// Threading: main queue only. Owner: the UI manager's view registry (and the superview).

#include "Zephra/Views/ZPRBorderDrawing.h"
#include "Zephra/Views/ZPRBorderStyle.h"
#include "Zephra/Views/ZPRBorderValues.h"
#include "Zephra/Views/ZPREventBlocks.h"
#include "Zephra/Views/ZPRPointerEvents.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "dynamic/dynamic.h"
#include "platform/ui/View.h"

#include <map>
#include <optional>
#include <string>

namespace zephra {

class ZPRView : public View, public ZPRComponentView {
public:
    explicit ZPRView(CGRect frame = {});
    ~ZPRView() override;

    static std::shared_ptr<ZPRView> make(CGRect frame = {}) { return std::make_shared<ZPRView>(frame); }

    std::string className() const override { return "ZPRView"; }
    // The platform description with "; zephraTag: <tag>;" in place of its first ";".
    std::string description() const override;

    // The background colour: stored here and painted by the display step (in the layer's background
    // or in the border image).
    const std::optional<ZPRColor>& backgroundColor() const override { return m_backgroundColor; }
    void setBackgroundColor(std::optional<ZPRColor>) override;

    // Pointer events: which of the view and its subviews touches may hit. Setting the mode turns user
    // interaction on unless it is None; BoxNone also clears the accessibility-modal flag.
    ZPRPointerEvents pointerEvents() const { return m_pointerEvents; }
    void setPointerEvents(ZPRPointerEvents);
    // Insets applied to the bounds for hit testing; negative insets (hit slop) enlarge the area.
    UIEdgeInsets hitTestEdgeInsets() const { return m_hitTestEdgeInsets; }
    void setHitTestEdgeInsets(UIEdgeInsets insets) { m_hitTestEdgeInsets = insets; }
    bool pointInside(CGPoint, const Event*) const override;
    std::shared_ptr<View> hitTest(CGPoint, const Event*) override;

    // Clipped subviews: while on, component children outside the clip rectangle are detached from
    // the platform tree (and reattached when they come back). Turning it off remounts them all.
    bool removeClippedSubviews() const { return m_removeClippedSubviews; }
    void setRemoveClippedSubviews(bool);
    void updateClippedSubviews();

    // Border props. A negative width or radius means unset: the more general value applies.
    double borderRadius() const { return m_borderRadius; }
    void setBorderRadius(double);
    double borderTopLeftRadius() const { return borderDetail().topLeftRadius; }
    void setBorderTopLeftRadius(double);
    double borderTopRightRadius() const { return borderDetail().topRightRadius; }
    void setBorderTopRightRadius(double);
    double borderTopStartRadius() const { return borderDetail().topStartRadius; }
    void setBorderTopStartRadius(double);
    double borderTopEndRadius() const { return borderDetail().topEndRadius; }
    void setBorderTopEndRadius(double);
    double borderBottomLeftRadius() const { return borderDetail().bottomLeftRadius; }
    void setBorderBottomLeftRadius(double);
    double borderBottomRightRadius() const { return borderDetail().bottomRightRadius; }
    void setBorderBottomRightRadius(double);
    double borderBottomStartRadius() const { return borderDetail().bottomStartRadius; }
    void setBorderBottomStartRadius(double);
    double borderBottomEndRadius() const { return borderDetail().bottomEndRadius; }
    void setBorderBottomEndRadius(double);

    const std::optional<ZPRColor>& borderTopColor() const { return borderDetail().topColor; }
    void setBorderTopColor(std::optional<ZPRColor>);
    const std::optional<ZPRColor>& borderRightColor() const { return borderDetail().rightColor; }
    void setBorderRightColor(std::optional<ZPRColor>);
    const std::optional<ZPRColor>& borderBottomColor() const { return borderDetail().bottomColor; }
    void setBorderBottomColor(std::optional<ZPRColor>);
    const std::optional<ZPRColor>& borderLeftColor() const { return borderDetail().leftColor; }
    void setBorderLeftColor(std::optional<ZPRColor>);
    const std::optional<ZPRColor>& borderStartColor() const { return borderDetail().startColor; }
    void setBorderStartColor(std::optional<ZPRColor>);
    const std::optional<ZPRColor>& borderEndColor() const { return borderDetail().endColor; }
    void setBorderEndColor(std::optional<ZPRColor>);
    const std::optional<ZPRColor>& borderColor() const { return borderDetail().color; }
    void setBorderColor(std::optional<ZPRColor>);

    double borderTopWidth() const { return borderDetail().topWidth; }
    void setBorderTopWidth(double);
    double borderRightWidth() const { return borderDetail().rightWidth; }
    void setBorderRightWidth(double);
    double borderBottomWidth() const { return borderDetail().bottomWidth; }
    void setBorderBottomWidth(double);
    double borderLeftWidth() const { return borderDetail().leftWidth; }
    void setBorderLeftWidth(double);
    double borderStartWidth() const { return borderDetail().startWidth; }
    void setBorderStartWidth(double);
    double borderEndWidth() const { return borderDetail().endWidth; }
    void setBorderEndWidth(double);
    double borderWidth() const { return borderDetail().width; }
    void setBorderWidth(double);

    ZPRBorderCurve borderCurve() const { return m_borderCurve; }
    void setBorderCurve(ZPRBorderCurve);
    ZPRBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(ZPRBorderStyle);

    // The border props as set, and their resolution (layout direction and the left/right swap applied).
    ZPRBorderValues borderValues() const;
    ZPRBorderDirection borderDirection() const;
    ZPRCornerRadii cornerRadii() const;
    UIEdgeInsets bordersAsInsets() const;
    ZPRBorderColors borderColors(const ZPRColorAppearance&) const;
    // Sets the layer's corner radius and mask for clipping to the (rounded) bounds.
    void updateClippingForLayer(Layer&);

    // Event handlers.
    ZPREventSlot onAccessibilityAction;
    ZPREventSlot onAccessibilityTap;
    ZPREventSlot onMagicTap;
    ZPREventSlot onAccessibilityEscape;
    // Kept so that the script may set these props; nothing here calls them.
    ZPREventSlot onPointerCancel;
    ZPREventSlot onPointerDown;
    ZPREventSlot onPointerMove;
    ZPREventSlot onPointerUp;
    ZPREventSlot onPointerEnter;
    ZPREventSlot onPointerLeave;
    ZPREventSlot onPointerOver;
    ZPREventSlot onPointerOut;

    // Accessibility.
    bool isAccessibilityElement() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<std::string> accessibilityValue() const override;
    std::vector<AccessibilityCustomAction> accessibilityCustomActions() const override;
    // Sends onAccessibilityAction for the action whose label is the custom action's name.
    bool didActivateAccessibilityCustomAction(const AccessibilityCustomAction&);
    // Sends onAccessibilityAction when the script declared an action of that name.
    bool performAccessibilityAction(const std::string& name);
    bool accessibilityActivate() override;
    bool accessibilityPerformMagicTap() override;
    bool accessibilityPerformEscape() override;
    void accessibilityIncrement() override;
    void accessibilityDecrement() override;

    // ZPRComponentView.
    void didUpdateZephraSubviews() override;
    void zephraSetFrame(CGRect) override;
    void setZephraLayoutDirection(UserInterfaceLayoutDirection) override;
    void zephraRemountAllSubviews() override;
    void zephraUpdateClippedSubviews(CGRect clipRect, View& clipView) override;

    // View and LayerDelegate.
    void layoutSubviews() override;
    void traitCollectionDidChange() override;
    void displayLayer(Layer&) override;

private:
    template <typename T>
    void setBorderValue(T& field, T value);
    template <typename T>
    void setBorderDetail(T ZPRBorderValues::*field, T value);
    const ZPRBorderValues& borderDetail() const;
    // The props as set: the side record, or scratch filled with the one inline value.
    const ZPRBorderValues& border(ZPRBorderValues& scratch) const;
    bool isRTL() const;
    void updateShadowPath(Layer&, const ZPRCornerRadii&, const std::optional<ZPRRGBA>& background);
    void updateClippingForLayer(Layer&, const ZPRCornerRadii&);
    void rebuildAccessibilityActionMaps() const;

    std::optional<ZPRColor> m_backgroundColor;
    struct AccessibilityActionMaps {
        std::map<std::string, dynamic> byName;
        std::map<std::string, dynamic> byLabel;
    };
    mutable std::unique_ptr<AccessibilityActionMaps> m_accessibilityActions; // Built on demand.
    bool m_removeClippedSubviews = false;
    ZPRPointerEvents m_pointerEvents = ZPRPointerEvents::Auto;
    UserInterfaceLayoutDirection m_zephraLayoutDirection = UserInterfaceLayoutDirection::LeftToRight;

    // The general corner radius is common (most styled views set one); every other border prop is
    // rare, so those live in a side record allocated when the first of them is set. Its radius is
    // kept equal to m_borderRadius.
    double m_borderRadius = -1;
    std::unique_ptr<ZPRBorderValues> m_borderDetail;
    ZPRBorderCurve m_borderCurve = ZPRBorderCurve::Circular;
    ZPRBorderStyle m_borderStyle = ZPRBorderStyle::Solid;
    UIEdgeInsets m_hitTestEdgeInsets;
};

// The spoken value of an accessibility element: "1"/"0" for a checked switch, else the role's and
// state's descriptions and the value ("text", or "N percent" from min, now and max), joined by ", ".
std::optional<std::string> ZPRAccessibilityValueOf(const View& element);

} // namespace zephra

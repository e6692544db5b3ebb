#pragma once

// The engine's side of every native view: the component state the UI manager keeps on a platform
// view (tags, component children, focus request, accessibility props) and the operations it
// performs through it. The state hangs in the view's extension slot and is made on first use.
//
// Engine view classes change some steps by also deriving from ZPRComponentView; the free functions
// below call those overrides when the view has them, else the platform view's behaviour
// (the platformZephra... functions).
//
// Threading: main queue only.

#include "dynamic/dynamic.h"
#include "layout/YGEnums.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

class ZPRComponentView;

// The component state of one platform view.
class ZPRViewComponentState final : public ViewExtension {
public:
    std::optional<int64_t> zephraTag;
    std::optional<int64_t> rootTag;
    std::optional<std::string> nativeID;
    std::vector<std::shared_ptr<View>> zephraSubviews; // Component children, in order.
    bool isFocusNeeded = false;                        // A focus request is waiting for the view.
    dynamic accessibilityActions = nullptr;            // Array of maps with "name" and "label".
    std::optional<std::string> accessibilityRole;
    dynamic accessibilityState = nullptr;              // Map: "checked", "busy", "expanded", ...
    dynamic accessibilityValueInternal = nullptr;      // Map: "min", "max", "now", "text".
    // The view's engine steps (the view itself when its class derives from ZPRComponentView),
    // found once when the state is made: mounting asks for them on every insert and frame.
    ZPRComponentView* overrides = nullptr;
};

// The state of view, made on first use.
ZPRViewComponentState& ZPRComponentState(View&);
// The state of view, or none when nothing was ever set.
const ZPRViewComponentState* ZPRComponentStateIfAny(const View&);

// Overridable steps of the component protocol. A class deriving from both View (or a subclass)
// and this interface replaces the steps it overrides; each default runs the platform behaviour.
class ZPRComponentView {
public:
    virtual ~ZPRComponentView() = default;

    virtual void insertZephraSubview(const std::shared_ptr<View>& subview, size_t index);
    virtual void removeZephraSubview(const std::shared_ptr<View>& subview);
    virtual void didUpdateZephraSubviews();
    virtual void didSetProps(const std::vector<std::string>& changedProps);
    virtual void zephraSetFrame(CGRect frame);
    virtual void setZephraLayoutDirection(UserInterfaceLayoutDirection);
    virtual UIEdgeInsets zephraBorderInsets();
    virtual UIEdgeInsets zephraPaddingInsets();
    virtual void zephraRemountAllSubviews();
    virtual void zephraUpdateClippedSubviews(CGRect clipRect, View& clipView);

protected:
    // The view this interface is part of.
    View& componentView();
    const View& componentView() const;
};

// Tags and native id (Part of the UI manager's registry keys).
std::optional<int64_t> zephraTag(const View&);
void setZephraTag(View&, std::optional<int64_t>);
std::optional<int64_t> rootTag(const View&);
void setRootTag(View&, std::optional<int64_t>);
std::optional<std::string> nativeID(const View&);
void setNativeID(View&, std::optional<std::string>);
// Root tags end in 1 (1, 11, 21, ...).
bool isZephraRootView(const View&);

// Component children, which differ from the platform subviews while children are detached.
const std::vector<std::shared_ptr<View>>& zephraSubviews(const View&);
// Inserts into the component children only (index clamped to the count); the platform subviews
// follow in didUpdateZephraSubviews().
void insertZephraSubview(View&, const std::shared_ptr<View>& subview, size_t index);
// Removes from the component children and from the platform superview.
void removeZephraSubview(View&, const std::shared_ptr<View>& subview);
std::shared_ptr<View> zephraSuperview(const View&);
// After a batch: the platform subviews follow the component order.
void didUpdateZephraSubviews(View&);
void didSetProps(View&, const std::vector<std::string>& changedProps);

// The tag of the view hit at point (in view's coordinates) or of its nearest tagged ancestor.
std::optional<int64_t> zephraTagAtPoint(View&, CGPoint);

// Moves the view to frame (superview coordinates): center at its middle, bounds at the origin.
// A NaN anywhere logs "Invalid layout for (tag)view. position: ... bounds: ..." and changes nothing.
void zephraSetFrame(View&, CGRect frame);

UserInterfaceLayoutDirection zephraLayoutDirection(const View&);
void setZephraLayoutDirection(View&, UserInterfaceLayoutDirection);

// The z-index, held as the layer's z position.
int64_t zephraZIndex(const View&);
void setZephraZIndex(View&, int64_t);
// The component children by ascending z-index (stable) when some platform subview has a non-zero
// z-index, else the platform subviews.
std::vector<std::shared_ptr<View>> zephraZIndexSortedSubviews(const View&);

// Display none hides the view; flex shows it.
YGDisplay zephraDisplay(const View&);
void setZephraDisplay(View&, YGDisplay);

// Focus: a refused request is remembered and retried by zephraFocusIfNeeded().
void zephraFocus(View&);
void zephraFocusIfNeeded(View&);
void zephraBlur(View&);
bool zephraIsFocusNeeded(const View&);

// The first view controller in the view's responder chain.
std::shared_ptr<ViewController> zephraViewController(const View&);
// Makes a parentless controller the child of the nearest ancestor's controller.
void zephraAddControllerToClosestParent(View&, const std::shared_ptr<ViewController>&);

View& zephraAccessibilityElement(View&);

// Insets: the layer's border width on every side, the padding (zero unless a view says so), their
// sum, and the bounds inset by the sum.
UIEdgeInsets zephraBorderInsets(View&);
UIEdgeInsets zephraPaddingInsets(View&);
UIEdgeInsets zephraCompoundInsets(View&);
CGRect zephraContentFrame(View&);

// Clipped subviews (see ZPRView::setRemoveClippedSubviews).
void zephraRemountAllSubviews(View&);
void zephraUpdateClippedSubviews(View&, CGRect clipRect, View& clipView);
// The clip view for view: walking up to the root view, the clipping ancestor whose area decides
// what of view is visible; the window (or the topmost ancestor) when none clips.
struct ZPRClipView {
    std::shared_ptr<View> view;
    CGRect clipRect; // In view's coordinates.
};
ZPRClipView zephraFindClipView(View&);

// One line per view of the subtree: "   | " per depth level, the description, "\n".
std::string zephraRecursiveDescription(const View&);

// Accessibility props kept in the component state.
dynamic accessibilityActions(const View&);
void setAccessibilityActions(View&, dynamic actions);
std::optional<std::string> accessibilityRole(const View&);
void setAccessibilityRole(View&, std::optional<std::string>);
dynamic accessibilityState(const View&);
void setAccessibilityState(View&, dynamic state);
dynamic accessibilityValueInternal(const View&);
void setAccessibilityValueInternal(View&, dynamic value);

// The platform behaviour of each overridable step, for ZPRComponentView's defaults and overrides.
void platformInsertZephraSubview(View&, const std::shared_ptr<View>& subview, size_t index);
void platformRemoveZephraSubview(View&, const std::shared_ptr<View>& subview);
void platformDidUpdateZephraSubviews(View&);
// Answers whether the frame was applied (false for a NaN frame).
bool platformZephraSetFrame(View&, CGRect frame);
void platformSetZephraLayoutDirection(View&, UserInterfaceLayoutDirection);
UIEdgeInsets platformZephraBorderInsets(View&);
void platformZephraRemountAllSubviews(View&);
void platformZephraUpdateClippedSubviews(View&, CGRect clipRect, View& clipView);

} // namespace zephra

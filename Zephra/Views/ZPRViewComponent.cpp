/*
 * Keeps the engine's per-view component state (tags, native id, ordered component children, the
 * pending-focus flag and the accessibility props) in the view's extension slot, created on the
 * first write by ZPRComponentState; getters use ZPRComponentStateIfAny and return empty defaults
 * for views that have no state. Each overridable step is a free function that dispatches to the
 * ZPRComponentView recorded in that state (or found by a cast) and otherwise runs the matching
 * platform* function; the ZPRComponentView defaults call those same platform functions on their
 * own view, so a subclass may override only some steps. Component children are first recorded by
 * insert and remove, and didUpdateZephraSubviews then brings the platform subviews into that
 * order. The rest maps frame, layout direction, z-index, display, focus, controllers, insets, clip
 * search and descriptions onto the platform view.
 */
#include "Zephra/Views/ZPRViewComponent.h"

#include "Zephra/Views/ZPRTagAtPointProviding.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace zephra {

namespace {

// One shared empty list, so zephraSubviews can return a reference even for views without state.
const std::vector<std::shared_ptr<View>> kNoSubviews;

// Text for a tag in log messages, with "(null)" standing in when the view has no tag.
std::string tagText(const std::optional<int64_t>& tag)
{
    return tag ? std::to_string(*tag) : "(null)";
}

// The component state in a view's extension slot, or null. The state class is final, so comparing
// the slot's dynamic type is exact; it is a cheaper test than a cast, and tag look-ups run it for
// every view of a mount.
ZPRViewComponentState* stateIn(ViewExtension* extension)
{
    if (!extension || typeid(*extension) != typeid(ZPRViewComponentState))
        return nullptr;
    return static_cast<ZPRViewComponentState*>(extension);
}

// When a state exists its recorded pointer is used as is, even when it is null; the dynamic_cast
// runs only for views that have no state yet.
ZPRComponentView* overridesOf(View& view)
{
    if (const ZPRViewComponentState* state = stateIn(view.extension()))
        return state->overrides;
    return dynamic_cast<ZPRComponentView*>(&view);
}

} // namespace

ZPRViewComponentState& ZPRComponentState(View& view)
{
    if (ZPRViewComponentState* state = stateIn(view.extension()))
        return *state;
    // The override pointer is found once, when the state is created, so that later dispatch
    // through overridesOf can skip the cast.
    auto state = std::make_unique<ZPRViewComponentState>();
    state->overrides = dynamic_cast<ZPRComponentView*>(&view);
    ZPRViewComponentState& result = *state;
    view.setExtension(std::move(state));
    return result;
}

const ZPRViewComponentState* ZPRComponentStateIfAny(const View& view)
{
    return stateIn(view.extension());
}

// Overridable steps: defaults ---------------------------------------------------------------------

View& ZPRComponentView::componentView()
{
    // Cross-casts from the mixin to the View it is combined with; the reference form of
    // dynamic_cast throws std::bad_cast if the object is not also a View.
    return dynamic_cast<View&>(*this);
}

const View& ZPRComponentView::componentView() const
{
    return dynamic_cast<const View&>(*this);
}

void ZPRComponentView::insertZephraSubview(const std::shared_ptr<View>& subview, size_t index)
{
    platformInsertZephraSubview(componentView(), subview, index);
}

void ZPRComponentView::removeZephraSubview(const std::shared_ptr<View>& subview)
{
    platformRemoveZephraSubview(componentView(), subview);
}

void ZPRComponentView::didUpdateZephraSubviews()
{
    platformDidUpdateZephraSubviews(componentView());
}

// By default a change of props needs no extra work.
void ZPRComponentView::didSetProps(const std::vector<std::string>&)
{
}

void ZPRComponentView::zephraSetFrame(CGRect frame)
{
    platformZephraSetFrame(componentView(), frame);
}

void ZPRComponentView::setZephraLayoutDirection(UserInterfaceLayoutDirection direction)
{
    platformSetZephraLayoutDirection(componentView(), direction);
}

UIEdgeInsets ZPRComponentView::zephraBorderInsets()
{
    return platformZephraBorderInsets(componentView());
}

UIEdgeInsets ZPRComponentView::zephraPaddingInsets()
{
    // Plain views have no padding; only overriding views report any.
    return {};
}

void ZPRComponentView::zephraRemountAllSubviews()
{
    platformZephraRemountAllSubviews(componentView());
}

void ZPRComponentView::zephraUpdateClippedSubviews(CGRect clipRect, View& clipView)
{
    platformZephraUpdateClippedSubviews(componentView(), clipRect, clipView);
}

// Tags --------------------------------------------------------------------------------------------

std::optional<int64_t> zephraTag(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    // A view that was never given state has no tag.
    return state ? state->zephraTag : std::nullopt;
}

void setZephraTag(View& view, std::optional<int64_t> tag)
{
    ZPRComponentState(view).zephraTag = tag;
}

std::optional<int64_t> rootTag(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state ? state->rootTag : std::nullopt;
}

void setRootTag(View& view, std::optional<int64_t> tag)
{
    ZPRComponentState(view).rootTag = tag;
}

std::optional<std::string> nativeID(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state ? state->nativeID : std::nullopt;
}

void setNativeID(View& view, std::optional<std::string> id)
{
    ZPRComponentState(view).nativeID = std::move(id);
}

bool isZephraRootView(const View& view)
{
    std::optional<int64_t> tag = zephraTag(view);
    // A root view is one whose tag ends in the digit 1: tags 1, 11 and 21 are roots, while 9 and
    // 10 are not; a negative tag such as -9 gives a remainder of -9 and is never a root.
    return tag && *tag % 10 == 1;
}

// Component children ------------------------------------------------------------------------------

const std::vector<std::shared_ptr<View>>& zephraSubviews(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state ? state->zephraSubviews : kNoSubviews;
}

void insertZephraSubview(View& view, const std::shared_ptr<View>& subview, size_t index)
{
    // Same dispatch as every step below: an overriding view decides, otherwise the platform
    // default runs.
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->insertZephraSubview(subview, index);
    else
        platformInsertZephraSubview(view, subview, index);
}

void removeZephraSubview(View& view, const std::shared_ptr<View>& subview)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->removeZephraSubview(subview);
    else
        platformRemoveZephraSubview(view, subview);
}

std::shared_ptr<View> zephraSuperview(const View& view)
{
    return view.superview();
}

void didUpdateZephraSubviews(View& view)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->didUpdateZephraSubviews();
    else
        platformDidUpdateZephraSubviews(view);
}

void didSetProps(View& view, const std::vector<std::string>& changedProps)
{
    // Without an override the notification is simply dropped; there is no platform default for it.
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->didSetProps(changedProps);
}

void platformInsertZephraSubview(View& view, const std::shared_ptr<View>& subview, size_t index)
{
    // Changes the component list only; the platform tree is reordered later, by
    // didUpdateZephraSubviews.
    assertOn(*mainQueue());
    if (!subview)
        return;
    auto& children = ZPRComponentState(view).zephraSubviews;
    // The index is clamped, so inserting at 7 into three children appends at position 3.
    children.insert(children.begin() + std::min(index, children.size()), subview);
}

void platformRemoveZephraSubview(View& view, const std::shared_ptr<View>& subview)
{
    assertOn(*mainQueue());
    if (!subview)
        return;
    auto& children = ZPRComponentState(view).zephraSubviews;
    // Erases every entry equal to the subview, then detaches it from whatever platform superview
    // it currently has.
    children.erase(std::remove(children.begin(), children.end(), subview), children.end());
    subview->removeFromSuperview();
}

void platformDidUpdateZephraSubviews(View& view)
{
    // Adding an attached child moves it to the top, so afterwards the platform order follows the
    // component order.
    for (auto children = zephraSubviews(view); auto& child : children)
        view.addSubview(child);
}

std::optional<int64_t> zephraTagAtPoint(View& view, CGPoint point)
{
    // Hit tests with no event, so only the point decides which view is hit.
    std::shared_ptr<View> hit = view.hitTest(point, nullptr);
    // A hit view that answers for parts of itself (a text's runs) gives its own answer.
    if (auto* provider = dynamic_cast<const ZPRTagAtPointProviding*>(hit.get()))
        return provider->zephraTagAtPoint(hit->convertPointFromView(point, &view));
    // Otherwise the nearest tagged view, starting at the hit view and going up through its
    // superviews, supplies the tag.
    for (; hit; hit = hit->superview()) {
        if (std::optional<int64_t> tag = zephraTag(*hit))
            return tag;
    }
    return std::nullopt;
}

// Frame and direction -----------------------------------------------------------------------------

void zephraSetFrame(View& view, CGRect frame)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->zephraSetFrame(frame);
    else
        platformZephraSetFrame(view, frame);
}

bool platformZephraSetFrame(View& view, CGRect frame)
{
    // Converts a frame into a centre and origin-zero bounds: the frame {10, 20, 100, 50} gives the
    // centre {60, 45} and the bounds {0, 0, 100, 50}.
    CGPoint position { frame.x + frame.width / 2, frame.y + frame.height / 2 };
    CGRect bounds { 0, 0, frame.width, frame.height };
    // A NaN in any of these is logged, and the view is left untouched with false returned.
    if (std::isnan(position.x) || std::isnan(position.y) || std::isnan(bounds.width) || std::isnan(bounds.height)) {
        ZPRLogError("Invalid layout for (%s)%s. position: {%g, %g}. bounds: {{%g, %g}, {%g, %g}}",
            tagText(zephraTag(view)).c_str(), view.description().c_str(), position.x, position.y, bounds.x, bounds.y,
            bounds.width, bounds.height);
        return false;
    }
    view.setCenter(position);
    view.setBounds(bounds);
    return true;
}

UserInterfaceLayoutDirection zephraLayoutDirection(const View& view)
{
    // Only ForceRightToLeft reads as right-to-left; every other attribute reads as left-to-right,
    // while the setter below always forces one of the two directions.
    return view.semanticContentAttribute() == SemanticContentAttribute::ForceRightToLeft
        ? UserInterfaceLayoutDirection::RightToLeft
        : UserInterfaceLayoutDirection::LeftToRight;
}

void setZephraLayoutDirection(View& view, UserInterfaceLayoutDirection direction)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->setZephraLayoutDirection(direction);
    else
        platformSetZephraLayoutDirection(view, direction);
}

void platformSetZephraLayoutDirection(View& view, UserInterfaceLayoutDirection direction)
{
    view.setSemanticContentAttribute(direction == UserInterfaceLayoutDirection::RightToLeft
            ? SemanticContentAttribute::ForceRightToLeft
            : SemanticContentAttribute::ForceLeftToRight);
}

// Z-index and display -----------------------------------------------------------------------------

int64_t zephraZIndex(const View& view)
{
    // The z-index lives in the layer's zPosition; the round trip through a double is exact for
    // indices up to 2^53 in magnitude.
    return static_cast<int64_t>(view.layer().zPosition());
}

void setZephraZIndex(View& view, int64_t zIndex)
{
    view.layer().setZPosition(static_cast<double>(zIndex));
}

std::vector<std::shared_ptr<View>> zephraZIndexSortedSubviews(const View& view)
{
    const auto& subviews = view.subviews();
    // When every platform subview has z 0 the platform order is returned unchanged, with no
    // sorting.
    bool sortNeeded = std::any_of(subviews.begin(), subviews.end(), [](auto& subview) { return zephraZIndex(*subview) != 0; });
    if (!sortNeeded)
        return subviews;
    // The sort runs on the component children, not on the platform subviews, and it is stable: z
    // values {0, 2, 0, -1} give the order -1, the first 0, the second 0, 2.
    std::vector<std::shared_ptr<View>> sorted = zephraSubviews(view);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return zephraZIndex(*a) < zephraZIndex(*b); });
    return sorted;
}

YGDisplay zephraDisplay(const View& view)
{
    // Display maps onto hidden: None hides the view, and any other value shows it.
    return view.isHidden() ? YGDisplay::None : YGDisplay::Flex;
}

void setZephraDisplay(View& view, YGDisplay display)
{
    view.setHidden(display == YGDisplay::None);
}

// Focus and controllers ---------------------------------------------------------------------------

void zephraFocus(View& view)
{
    // When focus cannot be taken now, the flag is set so that zephraFocusIfNeeded can retry later;
    // the flag is cleared only when a retry succeeds.
    if (!view.becomeFirstResponder())
        ZPRComponentState(view).isFocusNeeded = true;
}

void zephraFocusIfNeeded(View& view)
{
    if (zephraIsFocusNeeded(view) && view.becomeFirstResponder())
        ZPRComponentState(view).isFocusNeeded = false;
}

void zephraBlur(View& view)
{
    view.resignFirstResponder();
}

bool zephraIsFocusNeeded(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state && state->isFocusNeeded;
}

std::shared_ptr<ViewController> zephraViewController(const View& view)
{
    // Walks the responder chain, starting from the view itself, and stops at the first controller
    // found.
    for (const Responder* responder = &view; responder; responder = responder->nextResponder()) {
        if (auto* controller = dynamic_cast<const ViewController*>(responder))
            return std::const_pointer_cast<ViewController>(controller->weak_from_this().lock());
    }
    return nullptr;
}

void zephraAddControllerToClosestParent(View& view, const std::shared_ptr<ViewController>& controller)
{
    // A missing controller, or one that already has a parent, is left as it is.
    if (!controller || controller->parentViewController())
        return;
    // The search starts at the superview; each step takes the controller nearest to that ancestor,
    // and if no ancestor has one the controller stays unattached.
    for (std::shared_ptr<View> parent = zephraSuperview(view); parent; parent = zephraSuperview(*parent)) {
        if (std::shared_ptr<ViewController> parentController = zephraViewController(*parent)) {
            parentController->addChildViewController(controller);
            return;
        }
    }
}

View& zephraAccessibilityElement(View& view)
{
    // The accessibility element of a view is the view itself.
    return view;
}

// Insets ------------------------------------------------------------------------------------------

UIEdgeInsets zephraBorderInsets(View& view)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        return overrides->zephraBorderInsets();
    return platformZephraBorderInsets(view);
}

UIEdgeInsets platformZephraBorderInsets(View& view)
{
    // The platform default uses the layer's single border width on all four sides.
    double width = view.layer().borderWidth();
    return { width, width, width, width };
}

UIEdgeInsets zephraPaddingInsets(View& view)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        return overrides->zephraPaddingInsets();
    return {};
}

UIEdgeInsets zephraCompoundInsets(View& view)
{
    UIEdgeInsets border = zephraBorderInsets(view);
    UIEdgeInsets padding = zephraPaddingInsets(view);
    // Sums border and padding per side; a border of 1 and a padding of 8 give 9 on each side.
    return { border.top + padding.top, border.left + padding.left, border.bottom + padding.bottom, border.right + padding.right };
}

CGRect zephraContentFrame(View& view)
{
    // For bounds of 100 by 50 and 9 on each side, the content frame is {9, 9, 82, 32}.
    return rectInset(view.bounds(), zephraCompoundInsets(view));
}

// Clipped subviews --------------------------------------------------------------------------------

void zephraRemountAllSubviews(View& view)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->zephraRemountAllSubviews();
    else
        platformZephraRemountAllSubviews(view);
}

void platformZephraRemountAllSubviews(View& view)
{
    // The default does nothing itself and recurses into a copy of the platform subviews, so
    // overriding views further down handle their own remount.
    for (auto subviews = view.subviews(); auto& subview : subviews)
        zephraRemountAllSubviews(*subview);
}

void zephraUpdateClippedSubviews(View& view, CGRect clipRect, View& clipView)
{
    if (ZPRComponentView* overrides = overridesOf(view))
        overrides->zephraUpdateClippedSubviews(clipRect, clipView);
    else
        platformZephraUpdateClippedSubviews(view, clipRect, clipView);
}

void platformZephraUpdateClippedSubviews(View& view, CGRect clipRect, View& clipView)
{
    View* currentClipView = &clipView;
    // Only a clipping view that has subviews narrows the rectangle and becomes the clip view for
    // its descendants; any other view passes the rectangle on unchanged.
    if (view.clipsToBounds() && !view.subviews().empty()) {
        // Example: a clip rectangle {0, 0, 100, 100}, with this view placed at (50, 50) in the
        // clip view and bounds of 100 by 100, converts to {-50, -50, 100, 100} and is intersected
        // down to {0, 0, 50, 50}.
        clipRect = rectIntersection(clipView.convertRectToView(clipRect, &view), view.bounds());
        currentClipView = &view;
    }
    for (auto subviews = view.subviews(); auto& subview : subviews)
        zephraUpdateClippedSubviews(*subview, clipRect, *currentClipView);
}

ZPRClipView zephraFindClipView(View& view)
{
    std::shared_ptr<View> clipView;
    CGRect clipRect = view.bounds();
    // Walks from the view itself upward; the view counts as a clipping ancestor if it clips.
    for (std::shared_ptr<View> testView = view.shared_from_this(); testView; testView = testView->superview()) {
        if (testView->clipsToBounds()) {
            if (!clipView) {
                clipView = testView;
                // The first clipping view takes the view's whole bounds, converted into its own
                // coordinates, with no intersection.
                clipRect = view.convertRectToView(view.bounds(), testView.get());
            } else {
                // A further clipping ancestor decides only when it cuts into the current rectangle.
                CGRect testRect = clipView->convertRectToView(clipRect, testView.get());
                if (!rectContainsRect(testView->bounds(), testRect)) {
                    clipView = testView;
                    clipRect = rectIntersection(testView->bounds(), testRect);
                }
            }
        }
        // A root view is still checked for clipping, but the search goes no higher than it.
        if (isZephraRootView(*testView))
            break;
    }
    // With no clipping ancestor, the window (or, failing that, the topmost superview) becomes the
    // clip view, and the rectangle is the view's bounds in its coordinates.
    if (!clipView) {
        std::shared_ptr<View> top = view.window();
        if (!top) {
            top = view.shared_from_this();
            while (std::shared_ptr<View> parent = top->superview())
                top = parent;
        }
        return { top, view.convertRectToView(view.bounds(), top.get()) };
    }
    return { clipView, clipRect };
}

// Descriptions ------------------------------------------------------------------------------------

static void appendRecursiveDescription(const View& view, int depth, std::string& out)
{
    for (int i = 0; i < depth; ++i)
        out += "   | ";
    out += view.description();
    out += "\n";
    for (auto& subview : view.subviews())
        appendRecursiveDescription(*subview, depth + 1, out);
}

std::string zephraRecursiveDescription(const View& view)
{
    std::string out;
    appendRecursiveDescription(view, 0, out);
    return out;
}

// Accessibility props -----------------------------------------------------------------------------

dynamic accessibilityActions(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    // A view without state reports a null dynamic, the same value as an unset prop.
    return state ? state->accessibilityActions : dynamic(nullptr);
}

void setAccessibilityActions(View& view, dynamic actions)
{
    // The setters create the view's state if it does not exist yet, so they always take effect.
    ZPRComponentState(view).accessibilityActions = std::move(actions);
}

std::optional<std::string> accessibilityRole(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state ? state->accessibilityRole : std::nullopt;
}

void setAccessibilityRole(View& view, std::optional<std::string> role)
{
    ZPRComponentState(view).accessibilityRole = std::move(role);
}

dynamic accessibilityState(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state ? state->accessibilityState : dynamic(nullptr);
}

void setAccessibilityState(View& view, dynamic value)
{
    ZPRComponentState(view).accessibilityState = std::move(value);
}

dynamic accessibilityValueInternal(const View& view)
{
    const ZPRViewComponentState* state = ZPRComponentStateIfAny(view);
    return state ? state->accessibilityValueInternal : dynamic(nullptr);
}

void setAccessibilityValueInternal(View& view, dynamic value)
{
    ZPRComponentState(view).accessibilityValueInternal = std::move(value);
}

} // namespace zephra

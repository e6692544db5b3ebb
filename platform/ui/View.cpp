/*
 * Implements a node of a view tree whose geometry lives in its layer. The frame is derived from
 * center, bounds and the affine part of the transform, and the setters for those go through
 * setAnimatable so that a recording ViewAnimator can animate the layer's presented values.
 * Subviews are kept back to front in a vector of owning pointers with weak parent links, and every
 * insert, removal or reorder runs the subclass hooks and marks damage. Damage flows upward: a
 * layer change reaches layerDidBecomeDamaged, which flags each ancestor once, and displayIfNeeded
 * and clearDamage walk down only flagged branches. Coordinate conversion composes per-view affine
 * maps up to the topmost ancestor and inverts them, and hit testing uses the inverse one level at
 * a time.
 */
#include "platform/ui/View.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TouchDelivery.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zephra {

View::View(CGRect frame)
    : m_layer(this)
{
    setFrame(frame);
}

View::~View() = default;

std::string View::description() const
{
    CGRect f = frame();
    char text[256];
    // snprintf truncates to 255 characters, so a very long class name cuts off the tail of the
    // text instead of overrunning the buffer.
    std::snprintf(text, sizeof text, "<%s: %p; frame = (%g %g; %g %g); layer = <Layer: %p>>", className().c_str(),
        static_cast<const void*>(this), f.x, f.y, f.width, f.height, static_cast<const void*>(&m_layer));
    return text;
}

// Geometry ----------------------------------------------------------------------------------------

CGRect View::frame() const
{
    CGRect b = bounds();
    CGPoint c = center();
    // Untransformed, the frame is the bounds size centred on center: bounds 100x50 and center
    // (60,45) give (10,20,100,50).
    if (transform().isIdentity())
        return { c.x - b.width / 2, c.y - b.height / 2, b.width, b.height };
    // Only the 2D affine part is used; a 90 degree rotation of 100x50 bounds about center (0,0)
    // gives the box (-25,-50,50,100).
    CGRect box = applyAffineToRect(affineTransformOf(transform()), CGRect { -b.width / 2, -b.height / 2, b.width, b.height });
    return { box.x + c.x, box.y + c.y, box.width, box.height };
}

void View::setFrame(CGRect frame)
{
    // The bounds origin is kept, so a scrolled view stays scrolled; frame (10,20,100,50) sets
    // center (60,45) and bounds size 100x50.
    CGRect b = bounds();
    setCenter({ frame.x + frame.width / 2, frame.y + frame.height / 2 });
    setBounds({ b.x, b.y, frame.width, frame.height });
}

namespace {

double interpolate(double from, double to, double progress)
{
    // Linear blend: 0 gives from, 1 gives to, and from 10 to 20 at 0.25 gives 12.5.
    return from + (to - from) * progress;
}

CGPoint interpolate(CGPoint from, CGPoint to, double progress)
{
    return { interpolate(from.x, to.x, progress), interpolate(from.y, to.y, progress) };
}

CGRect interpolate(const CGRect& from, const CGRect& to, double progress)
{
    return { interpolate(from.x, to.x, progress), interpolate(from.y, to.y, progress), interpolate(from.width, to.width, progress),
        interpolate(from.height, to.height, progress) };
}

CATransform3D interpolate(const CATransform3D& from, const CATransform3D& to, double progress)
{
    CATransform3D result;
    // Each of the 16 matrix entries is blended on its own, so a rotation is not kept rigid halfway
    // through.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            result.at(row, column) = interpolate(from.at(row, column), to.at(row, column), progress);
    }
    return result;
}

} // namespace

// Inside an animation block, sets the model value at once and records a step that moves what is
// shown from the old value (or from what is on screen) to the new one. At the end of the step the
// shown value follows the model again.
template <typename T>
void View::setAnimatable(const char* key, T value, T (Layer::*model)() const, void (Layer::*setModel)(T),
    T (Layer::*presented)() const, void (Layer::*setPresented)(std::optional<T>))
{
    // Outside an animation block the model changes and nothing is recorded.
    ViewAnimator* animator = ViewAnimator::recording();
    if (!animator) {
        (m_layer.*setModel)(value);
        return;
    }
    // With beginsFromCurrentState the step starts from what is on screen, so an animation that
    // interrupts another does not jump back to the old model value.
    T from = animator->beginsFromCurrentState() ? (m_layer.*presented)() : (m_layer.*model)();
    (m_layer.*setModel)(value);
    // An unchanged value records no step, so setting the same value inside a block costs nothing.
    if (from == value)
        return;
    // The step holds the view weakly, so a running animation never keeps a removed view alive, and
    // it does nothing once the view is gone.
    animator->addPropertyAnimation(this, key, [weakSelf = weak_from_this(), from, value, setPresented](double progress) {
        std::shared_ptr<View> self = weakSelf.lock();
        if (!self)
            return;
        // Clearing the presented value at the end, instead of setting it to value, makes the layer
        // show its model again.
        if (progress == 1)
            (self->m_layer.*setPresented)(std::nullopt);
        else
            (self->m_layer.*setPresented)(interpolate(from, value, progress));
    });
}

void View::setBounds(CGRect bounds)
{
    // Computed before the set, since afterwards bounds() already answers the new size; an
    // origin-only change such as a scroll does not ask for layout.
    bool sizeChanged = bounds.width != this->bounds().width || bounds.height != this->bounds().height;
    setAnimatable<CGRect>("bounds", bounds, &Layer::bounds, &Layer::setBounds, &Layer::presentedBounds, &Layer::setPresentedBounds);
    if (sizeChanged)
        setNeedsLayout();
}

void View::setCenter(CGPoint center)
{
    setAnimatable<CGPoint>(
        "center", center, &Layer::position, &Layer::setPosition, &Layer::presentedPosition, &Layer::setPresentedPosition);
}

void View::setTransform(const CATransform3D& transform)
{
    setAnimatable<CATransform3D>(
        "transform", transform, &Layer::transform, &Layer::setTransform, &Layer::presentedTransform, &Layer::setPresentedTransform);
}

void View::setAlpha(double alpha)
{
    setAnimatable<double>("alpha", alpha, &Layer::opacity, &Layer::setOpacity, &Layer::presentedOpacity, &Layer::setPresentedOpacity);
}

void View::setHidden(bool hidden)
{
    // Hidden and clipping are not animatable, so they go straight to the layer even inside an
    // animation block.
    m_layer.setHidden(hidden);
}

void View::setClipsToBounds(bool clips)
{
    m_layer.setMasksToBounds(clips);
}

void View::setBackgroundColor(std::optional<ZPRColor> color)
{
    // The colour is kept unresolved so that appearanceDidChange can resolve a dynamic colour
    // again; the layer only gets the resolved value.
    m_backgroundColor = std::move(color);
    m_layer.setBackgroundColor(m_backgroundColor ? std::optional(m_backgroundColor->resolvedColor(appearance())) : std::nullopt);
}

void View::setSemanticContentAttribute(SemanticContentAttribute attribute)
{
    // Only a real change marks damage.
    if (m_semanticContentAttribute == attribute)
        return;
    m_semanticContentAttribute = attribute;
    noteDamage();
}

UserInterfaceLayoutDirection View::effectiveUserInterfaceLayoutDirection() const
{
    for (const View* view = this; view;) {
        // Unspecified, Playback and Spatial fall through to the superview; a root that forces
        // nothing answers left to right.
        switch (view->m_semanticContentAttribute) {
        case SemanticContentAttribute::ForceLeftToRight:
            return UserInterfaceLayoutDirection::LeftToRight;
        case SemanticContentAttribute::ForceRightToLeft:
            return UserInterfaceLayoutDirection::RightToLeft;
        default:
            break;
        }
        std::shared_ptr<View> parent = view->superview();
        view = parent.get(); // The tree keeps the parent alive while we walk.
    }
    return UserInterfaceLayoutDirection::LeftToRight;
}

// Tree --------------------------------------------------------------------------------------------

bool View::addSubview(const std::shared_ptr<View>& view)
{
    return insertSubviewAt(view, std::nullopt);
}

bool View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    return insertSubviewAt(view, index);
}

bool View::insertSubviewAt(const std::shared_ptr<View>& view, std::optional<size_t> index)
{
    // Tree edits are allowed only on the main queue.
    assertOn(*mainQueue());
    if (!view || view.get() == this)
        return false;

    std::shared_ptr<View> oldSuperview = view->superview();
    if (oldSuperview.get() == this) {
        // Already ours (so this view cannot be below it): only the order changes.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        // The index counts places after the view is taken out: subviews [A,B,C] with A inserted at
        // 5 give last 2 and at 2, so the list becomes [B,C,A].
        size_t from = static_cast<size_t>(it - m_subviews.begin());
        size_t last = m_subviews.size() - 1;
        size_t at = std::min(index.value_or(last), last);
        // Optimization: a view put back where it is changes nothing that is shown (the mounting
        // step re-adds every child of a container whose children changed, mostly in place).
        if (at == from)
            return true;
        m_subviews.erase(it);
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(at), view);
        noteDamage();
        return true;
    }
    // Refuses a view that contains this one, since adding it would close a cycle in the tree.
    if (isDescendantOf(*view))
        return false;

    // The old window is taken before removal so that didMoveToWindow runs below only when the
    // window really changes.
    std::shared_ptr<Window> oldWindow = view->window();
    if (oldSuperview)
        view->removeFromSuperview();
    // An index past the end, or none, puts the view on top.
    size_t at = std::min(index.value_or(m_subviews.size()), m_subviews.size());
    m_subviews.insert(m_subviews.begin() + at, view);
    view->m_superview = weak_from_this();
    noteDamage();
    // A dirty incoming subtree must flag this view and its ancestors, or displayIfNeeded would
    // skip it.
    if (view->needsRepaint() || view->hasDamagedDescendants())
        noteDescendantDamaged();
    // Hook order: the parent's didAddSubview, then the child's didMoveToSuperview, then
    // didMoveToWindow down the child's subtree.
    didAddSubview(*view);
    view->didMoveToSuperview();
    if (window() != oldWindow)
        view->propagateDidMoveToWindow();
    return true;
}

void View::removeFromSuperview()
{
    // A view with no superview is left as it is.
    std::shared_ptr<View> parent = superview();
    if (!parent)
        return;
    auto it = std::find_if(parent->m_subviews.begin(), parent->m_subviews.end(), [this](auto& v) { return v.get() == this; });
    if (it != parent->m_subviews.end())
        parent->detachSubview(it - parent->m_subviews.begin());
}

void View::detachSubview(size_t index)
{
    assertOn(*mainQueue());
    // The local strong reference keeps the child alive through the hooks and after it is erased
    // from the list.
    std::shared_ptr<View> child = m_subviews[index];
    willRemoveSubview(*child);
    std::shared_ptr<Window> oldWindow = window();
    // The first responder is resigned while the child is still in the window, so the window still
    // sees it as current.
    if (oldWindow) {
        // A first responder that leaves its window gives up the status.
        if (auto* responder = dynamic_cast<View*>(oldWindow->firstResponder());
            responder && (responder == child.get() || responder->isDescendantOf(*child)))
            oldWindow->resignFirstResponderIfCurrent(responder);
    }
    // The index may have moved if a hook changed the list.
    auto it = std::find(m_subviews.begin(), m_subviews.end(), child);
    if (it != m_subviews.end())
        m_subviews.erase(it);
    // The link is cleared before the hooks run, so didMoveToSuperview sees no superview.
    child->m_superview.reset();
    noteDamage();
    child->didMoveToSuperview();
    if (oldWindow)
        child->propagateDidMoveToWindow();
}

void View::propagateDidMoveToWindow()
{
    didMoveToWindow();
    // The subview list is copied, so a didMoveToWindow that adds or removes subviews does not
    // break the walk.
    for (auto subviews = m_subviews; auto& subview : subviews)
        subview->propagateDidMoveToWindow();
}

void View::bringSubviewToFront(const View& view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == &view; });
    if (it == m_subviews.end() || it + 1 == m_subviews.end())
        return;
    // Moves the view to the end and keeps the order of the rest: [A,B,C] with A brought forward
    // gives [B,C,A].
    std::rotate(it, it + 1, m_subviews.end());
    noteDamage();
}

void View::sendSubviewToBack(const View& view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == &view; });
    // A view that is not found, or is already at the back, changes nothing and marks no damage.
    if (it == m_subviews.end() || it == m_subviews.begin())
        return;
    // Moves the view to the front of the list and keeps the rest in order: [A,B,C] with C sent
    // back gives [C,A,B].
    std::rotate(m_subviews.begin(), it, it + 1);
    noteDamage();
}

bool View::isDescendantOf(const View& ancestor) const
{
    for (std::shared_ptr<View> view = superview(); view; view = view->superview()) {
        if (view.get() == &ancestor)
            return true;
    }
    // A view counts as a descendant of itself.
    return this == &ancestor;
}

std::shared_ptr<Window> View::window() const
{
    // Fails to lock when no shared_ptr owns the view, as during construction or destruction, and
    // then answers no window.
    std::shared_ptr<const View> view = weak_from_this().lock();
    for (; view; view = view->superview()) {
        if (view->m_isWindow)
            return std::static_pointer_cast<Window>(std::const_pointer_cast<View>(view));
    }
    return nullptr;
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a layoutSubviews that marks the view again
        // leaves it marked for the next pass instead of looping.
        m_needsLayout = false;
        layoutSubviews();
    }
    // The copy is taken after the parent's layout, so subviews that layoutSubviews adds are laid
    // out in the same pass.
    for (auto subviews = m_subviews; auto& subview : subviews)
        subview->layoutIfNeeded();
}

// Coordinates -------------------------------------------------------------------------------------

CGAffineTransform View::transformToSuperview() const
{
    // A point p of the bounds lands at center + T(p - middle of the bounds), T the affine part of
    // the transform.
    CGRect b = bounds();
    CGPoint c = center();
    CGAffineTransform t = affineTransformOf(transform());
    double mx = b.x + b.width / 2, my = b.y + b.height / 2;
    // With identity and bounds (0,0,100,50) at center (200,100), mx is 50 and my is 25, so tx is
    // 150, ty is 75 and the bounds origin lands on the frame origin.
    return { t.a, t.b, t.c, t.d, t.tx + c.x - (t.a * mx + t.c * my), t.ty + c.y - (t.b * mx + t.d * my) };
}

CGAffineTransform View::transformToRoot() const
{
    // Starts from the identity; the topmost ancestor adds no map of its own, so root coordinates
    // are its bounds coordinates.
    CGAffineTransform result { 1, 0, 0, 1, 0, 0 };
    const View* view = this;
    std::shared_ptr<View> parent = superview();
    while (parent) {
        // Each level's map is applied after the deeper ones, because concatAffine applies its
        // first argument first.
        result = concatAffine(result, view->transformToSuperview());
        view = parent.get();
        parent = parent->superview();
    }
    return result;
}

CGPoint View::convertPointToView(CGPoint point, const View* view) const
{
    // Both views go through their own topmost ancestor, so views in separate trees are treated as
    // sharing one root space.
    CGPoint inRoot = applyAffine(transformToRoot(), point);
    if (!view)
        return inRoot;
    std::optional<CGAffineTransform> fromRoot = invertAffine(view->transformToRoot());
    if (!fromRoot)
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
    return applyAffine(*fromRoot, inRoot);
}

CGPoint View::convertPointFromView(CGPoint point, const View* view) const
{
    // A null view means the point is already in root coordinates.
    CGPoint inRoot = view ? applyAffine(view->transformToRoot(), point) : point;
    std::optional<CGAffineTransform> fromRoot = invertAffine(transformToRoot());
    if (!fromRoot)
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
    return applyAffine(*fromRoot, inRoot);
}

CGPoint View::convertPointFromSuperview(CGPoint point) const
{
    std::optional<CGAffineTransform> inverse = invertAffine(transformToSuperview());
    if (!inverse)
        return { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
    return applyAffine(*inverse, point);
}

CGRect View::convertRectToView(const CGRect& rect, const View* view) const
{
    CGAffineTransform toRoot = transformToRoot();
    CGAffineTransform map = toRoot;
    if (view) {
        std::optional<CGAffineTransform> fromRoot = invertAffine(view->transformToRoot());
        // A target that cannot be inverted gives the value-initialised rectangle {}.
        if (!fromRoot)
            return {};
        // The two maps are joined before the rectangle is mapped, so a rotation boxes the corners
        // once instead of boxing a box.
        map = concatAffine(toRoot, *fromRoot);
    }
    return applyAffineToRect(map, rect);
}

CGRect View::convertRectFromView(const CGRect& rect, const View* view) const
{
    std::optional<CGAffineTransform> fromRoot = invertAffine(transformToRoot());
    if (!fromRoot)
        return {};
    CGAffineTransform map = view ? concatAffine(view->transformToRoot(), *fromRoot) : *fromRoot;
    return applyAffineToRect(map, rect);
}

// Hit testing -------------------------------------------------------------------------------------

bool View::pointInside(CGPoint point, const Event*) const
{
    // The right and bottom edges are outside: bounds (0,0,100,50) do not contain (100,10).
    return rectContainsPoint(bounds(), point);
}

std::shared_ptr<View> View::hitTest(CGPoint point, const Event* event)
{
    // alpha() reads the model opacity, so a view fading out in an animation is already not hit
    // once its model alpha is set below 0.01.
    if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01 || !pointInside(point, event))
        return nullptr;
    // The list is copied, so an overridden hitTest that edits the tree does not break the loop;
    // the reverse order tries the frontmost subview first.
    auto subviews = m_subviews;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // Each child maps the point through its own center, bounds and transform before testing
        // it.
        if (std::shared_ptr<View> hit = (*it)->hitTest((*it)->convertPointFromSuperview(point), event))
            return hit;
    }
    return shared_from_this();
}

// Gesture recognizers -----------------------------------------------------------------------------

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    assertOn(*mainQueue());
    if (!recognizer)
        return;
    std::shared_ptr<View> owner = recognizer->view();
    // Adding a recognizer twice to the same view is a no-op, so it is never listed twice.
    if (owner.get() == this)
        return;
    // A recognizer owned by another view leaves that view first, which also detaches it from
    // touches in progress there.
    if (owner)
        owner->removeGestureRecognizer(*recognizer);
    recognizer->m_view = weak_from_this();
    m_gestureRecognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer)
{
    assertOn(*mainQueue());
    auto found = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(),
        [&recognizer](const std::shared_ptr<GestureRecognizer>& entry) { return entry.get() == &recognizer; });
    if (found == m_gestureRecognizers.end())
        return;
    // Held here so that the recognizer outlives its erase while it is detached.
    std::shared_ptr<GestureRecognizer> removed = *found;
    m_gestureRecognizers.erase(found);
    // It stops watching the touches in progress before it leaves the tree.
    if (!removed->touches().empty() || removed->state() != GestureRecognizerState::Possible)
        TouchDelivery::detachRecognizer(*removed);
    removed->m_view.reset();
}

// Responders --------------------------------------------------------------------------------------

Responder* View::nextResponder() const
{
    // The controller comes next only when this view is its loaded view; otherwise the chain goes
    // to the superview, and it ends at a root without a controller.
    if (std::shared_ptr<ViewController> controller = viewController(); controller && controller->isViewLoaded() && controller->view().get() == this)
        return controller.get(); // Kept alive by its own owner (a parent controller or a window).
    return superview().get(); // Kept alive by the tree.
}

bool View::becomeFirstResponder()
{
    if (!canBecomeFirstResponder())
        return false;
    std::shared_ptr<Window> window = this->window();
    // A view outside any window cannot become first responder.
    return window && window->makeFirstResponder(this);
}

bool View::resignFirstResponder()
{
    // Always answers true, whether or not this view was first responder.
    if (std::shared_ptr<Window> window = this->window())
        window->resignFirstResponderIfCurrent(this);
    return true;
}

bool View::isFirstResponder() const
{
    std::shared_ptr<Window> window = this->window();
    return window && window->firstResponder() == this;
}

// Appearance and repainting -----------------------------------------------------------------------

ZPRColorAppearance View::appearance() const
{
    // Every view resolves against the same current appearance.
    return ZPRCurrentColorAppearance();
}

void View::appearanceDidChange()
{
    // A fixed colour is already resolved in the layer, so only dynamic colours are resolved again.
    if (m_backgroundColor && m_backgroundColor->isDynamic())
        m_layer.setBackgroundColor(m_backgroundColor->resolvedColor(appearance()));
    // The view hears of the change before its subviews do, parents first.
    traitCollectionDidChange();
    for (auto subviews = m_subviews; auto& subview : subviews)
        subview->appearanceDidChange();
}

void View::clearDamage()
{
    m_layer.clearDamage();
    // Only branches flagged as holding damage are visited; a view whose flag is off is taken to
    // have a clean subtree.
    if (!m_damagedDescendants)
        return;
    m_damagedDescendants = false;
    for (auto& subview : m_subviews)
        subview->clearDamage();
}

void View::displayIfNeeded()
{
    m_layer.displayIfNeeded();
    // The flag is left set here; clearDamage clears it after painting.
    if (!m_damagedDescendants)
        return;
    // The list is copied, so a redraw that edits subviews does not break the loop.
    for (auto subviews = m_subviews; auto& subview : subviews) {
        if (subview->needsRepaint() || subview->hasDamagedDescendants())
            subview->displayIfNeeded();
    }
}

void View::noteDamage()
{
    // Only the layer is marked; the ancestors are told through layerDidBecomeDamaged.
    m_layer.setNeedsRepaint();
}

void View::layerDidBecomeDamaged(Layer&)
{
    noteSuperviewDamaged();
}

void View::noteSuperviewDamaged()
{
    if (std::shared_ptr<View> parent = superview())
        parent->noteDescendantDamaged();
}

void View::noteDescendantDamaged()
{
    // Stops at the first ancestor already flagged, since its own ancestors were flagged when it
    // was, so repeated damage costs little.
    if (m_damagedDescendants)
        return;
    m_damagedDescendants = true;
    noteSuperviewDamaged();
}

// Affine and rectangle helpers --------------------------------------------------------------------

CGAffineTransform affineTransformOf(const CATransform3D& t)
{
    // Keeps the 2D part of the 4x4 matrix (scale, rotation, shear and x/y translation) and drops z
    // and perspective.
    return { t.m11, t.m12, t.m21, t.m22, t.m41, t.m42 };
}

CGAffineTransform concatAffine(const CGAffineTransform& f, const CGAffineTransform& g)
{
    // Applies f, then g: f a translation by (10,0) and g a scale by 2 give tx 20, so (0,0) maps to
    // (20,0).
    return { f.a * g.a + f.b * g.c, f.a * g.b + f.b * g.d, f.c * g.a + f.d * g.c, f.c * g.b + f.d * g.d,
        f.tx * g.a + f.ty * g.c + g.tx, f.tx * g.b + f.ty * g.d + g.ty };
}

std::optional<CGAffineTransform> invertAffine(const CGAffineTransform& t)
{
    double determinant = t.a * t.d - t.b * t.c;
    // A zero or non-finite determinant has no usable inverse.
    if (determinant == 0 || !std::isfinite(determinant))
        return std::nullopt;
    double a = t.d / determinant, b = -t.b / determinant, c = -t.c / determinant, d = t.a / determinant;
    // A scale by 2 with tx 10 inverts to a 0.5 and tx -5: (1,0) maps to (12,0), and 12*0.5-5 gives
    // 1 back.
    return CGAffineTransform { a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d) };
}

CGPoint applyAffine(const CGAffineTransform& t, CGPoint p)
{
    return { t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty };
}

CGRect applyAffineToRect(const CGAffineTransform& t, const CGRect& r)
{
    // All four corners are mapped, since a rotation or shear can move any one of them to an edge
    // of the box.
    CGPoint corners[] = { applyAffine(t, { r.x, r.y }), applyAffine(t, { r.x + r.width, r.y }),
        applyAffine(t, { r.x, r.y + r.height }), applyAffine(t, { r.x + r.width, r.y + r.height }) };
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const CGPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

bool rectIsNull(const CGRect& r)
{
    // A null rectangle is marked by an infinite origin; its size does not matter.
    return std::isinf(r.x) || std::isinf(r.y);
}

bool rectIsEmpty(const CGRect& r)
{
    return rectIsNull(r) || r.width <= 0 || r.height <= 0;
}

CGRect rectIntersection(const CGRect& a, const CGRect& b)
{
    double minX = std::max(a.x, b.x), minY = std::max(a.y, b.y);
    double maxX = std::min(a.x + a.width, b.x + b.width), maxY = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that only touch share an edge (maxX equals minX), so they give a zero-width
    // rectangle that is not null and count as intersecting.
    if (rectIsNull(a) || rectIsNull(b) || maxX < minX || maxY < minY) {
        double inf = std::numeric_limits<double>::infinity();
        return { inf, inf, 0, 0 };
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

bool rectIntersectsRect(const CGRect& a, const CGRect& b)
{
    return !rectIsNull(rectIntersection(a, b));
}

bool rectContainsRect(const CGRect& outer, const CGRect& inner)
{
    // The edges count as inside, so a rectangle contains itself.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

bool rectContainsPoint(const CGRect& r, CGPoint p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

CGRect rectInset(const CGRect& r, const UIEdgeInsets& insets)
{
    // Positive insets shrink the rectangle and negative ones grow it; the size is not clamped and
    // can go below zero.
    return { r.x + insets.left, r.y + insets.top, r.width - insets.left - insets.right, r.height - insets.top - insets.bottom };
}

} // namespace zephra

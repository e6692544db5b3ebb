#pragma once

// A rectangle of the screen in a tree of views: its geometry, its subviews in drawing order, hit
// testing, coordinate conversion, first-responder status and the platform side of accessibility.
// Geometry and drawing state live in the view's layer; the frame is derived from center, bounds
// and transform. Every change that alters what is shown marks the layer damaged and lets the
// ancestors know a descendant needs repainting, so a painter can skip clean subtrees.
//
// Threading: main queue only. Ownership: a superview holds its subviews strongly; superview, window
// and controller links are weak. Create views with View::make() or std::make_shared.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

class GestureRecognizer;
class ViewController;
class Window;

enum class SemanticContentAttribute { Unspecified, Playback, Spatial, ForceLeftToRight, ForceRightToLeft };

enum class UserInterfaceLayoutDirection { LeftToRight = 0, RightToLeft = 1 };

// State that code above the platform hangs on a view (the engine keeps its component state here).
class ViewExtension {
public:
    virtual ~ViewExtension() = default;
};

class View : public Responder, public LayerDelegate, public std::enable_shared_from_this<View> {
public:
    explicit View(CGRect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::shared_ptr<View> make(CGRect frame = {}) { return std::make_shared<View>(frame); }

    // The class name descriptions and dumps show.
    virtual std::string className() const { return "View"; }
    // "<ClassName: 0x...; frame = (x y; w h); ...>".
    virtual std::string description() const;

    // Geometry. Center, bounds, transform and alpha animate when set inside an animation block
    // (see ViewAnimator): the model changes at once and the layer's presented values follow.
    // frame() is the bounding box of the bounds, moved to the center and transformed
    // about it; setFrame() sets center and bounds size so that an untransformed view fills it
    // (with a transform, the frame is not meant to be set).
    CGRect frame() const;
    void setFrame(CGRect);
    CGRect bounds() const { return m_layer.bounds(); }
    void setBounds(CGRect);
    CGPoint center() const { return m_layer.position(); }
    void setCenter(CGPoint);
    CATransform3D transform() const { return m_layer.transform(); }
    void setTransform(const CATransform3D&);

    double alpha() const { return m_layer.opacity(); }
    void setAlpha(double);
    bool isHidden() const { return m_layer.isHidden(); }
    void setHidden(bool);
    bool clipsToBounds() const { return m_layer.masksToBounds(); }
    void setClipsToBounds(bool);
    bool isOpaque() const { return m_layer.isOpaque(); }
    void setOpaque(bool opaque) { m_layer.setOpaque(opaque); }
    // The colour as given (dynamic colours included); the layer holds it resolved.
    virtual const std::optional<ZPRColor>& backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(std::optional<ZPRColor>);

    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }

    SemanticContentAttribute semanticContentAttribute() const { return m_semanticContentAttribute; }
    void setSemanticContentAttribute(SemanticContentAttribute);
    // The direction the content attribute forces, else the superview's, else left to right.
    UserInterfaceLayoutDirection effectiveUserInterfaceLayoutDirection() const;

    // The safe area of the view (zero unless its owner sets it).
    UIEdgeInsets safeAreaInsets() const { return m_safeAreaInsets; }
    void setSafeAreaInsets(UIEdgeInsets insets) { m_safeAreaInsets = insets; }

    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }

    // Subviews, back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    // Adds view on top; a view that is already a subview here moves to the top, one elsewhere is
    // removed from its old superview first. Adding a view to itself or to a descendant of itself is
    // refused (answers false).
    bool addSubview(const std::shared_ptr<View>&);
    // Inserts view at index (clamped to the count), with the same rules as addSubview().
    bool insertSubview(const std::shared_ptr<View>&, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View&);
    void sendSubviewToBack(const View&);
    bool isDescendantOf(const View& ancestor) const;
    // The window the view is in, if any.
    std::shared_ptr<Window> window() const;

    // Hooks around tree changes, for subclasses.
    virtual void didAddSubview(View&) { }
    virtual void willRemoveSubview(View&) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }

    // Layout: setNeedsLayout() marks the view; layoutIfNeeded() runs layoutSubviews() on marked
    // views of the subtree, parents before children.
    virtual void layoutSubviews() { }
    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();

    // Coordinate conversion between any two views (through the affine part of each transform). A
    // null view means window coordinates: the coordinates of the topmost ancestor.
    CGPoint convertPointToView(CGPoint, const View* view) const;
    CGPoint convertPointFromView(CGPoint, const View* view) const;
    CGRect convertRectToView(const CGRect&, const View* view) const;
    CGRect convertRectFromView(const CGRect&, const View* view) const;
    // A point of the superview's coordinates in this view's, through this view's own geometry only
    // (what hit testing needs at each level); NaN when the transform cannot be inverted.
    CGPoint convertPointFromSuperview(CGPoint) const;

    // Hit testing, in this view's coordinates. The platform rule: a hidden view, one with user
    // interaction off or nearly transparent (alpha below 0.01) is never hit; otherwise, when the
    // point is inside, the subviews are tried front to back, then the view itself.
    virtual bool pointInside(CGPoint, const Event* event) const;
    virtual std::shared_ptr<View> hitTest(CGPoint, const Event* event);

    // Gesture recognizers: each watches the touches that begin on this view or inside it.
    // Adding one that belongs to another view moves it here.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>&);
    void removeGestureRecognizer(const GestureRecognizer&);

    // Responder chain.
    Responder* nextResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // The controller whose view this is, if any.
    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }

    // Appearance: the colours of the view resolve against this; a change asks the view to redraw.
    ZPRColorAppearance appearance() const;
    // Tells the view and its subtree that the appearance changed.
    void appearanceDidChange();
    virtual void traitCollectionDidChange() { }

    // Repainting: the layer's damage, and whether some descendant is damaged.
    void setNeedsDisplay() { m_layer.setNeedsDisplay(); }
    bool needsRepaint() const { return m_layer.isDamaged(); }
    bool hasDamagedDescendants() const { return m_damagedDescendants; }
    // Clears the damage of the view and of every descendant.
    void clearDamage();
    // Runs the pending layer redraws of the subtree (each layer at most once).
    void displayIfNeeded();

    // Accessibility as the platform sees it.
    virtual bool isAccessibilityElement() const { return m_isAccessibilityElement; }
    void setIsAccessibilityElement(bool value) { m_isAccessibilityElement = value; }
    virtual std::optional<std::string> accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::optional<std::string> label) { m_accessibilityLabel = std::move(label); }
    virtual std::optional<std::string> accessibilityHint() const { return m_accessibilityHint; }
    void setAccessibilityHint(std::optional<std::string> hint) { m_accessibilityHint = std::move(hint); }
    virtual std::optional<std::string> accessibilityValue() const { return m_accessibilityValue; }
    void setAccessibilityValue(std::optional<std::string> value) { m_accessibilityValue = std::move(value); }
    virtual std::optional<std::string> accessibilityLanguage() const { return m_accessibilityLanguage; }
    void setAccessibilityLanguage(std::optional<std::string> language) { m_accessibilityLanguage = std::move(language); }
    const std::optional<std::string>& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::optional<std::string> identifier) { m_accessibilityIdentifier = std::move(identifier); }
    AccessibilityTraits accessibilityTraits() const { return m_accessibilityTraits; }
    void setAccessibilityTraits(AccessibilityTraits traits) { m_accessibilityTraits = traits; }
    bool accessibilityViewIsModal() const { return m_accessibilityViewIsModal; }
    void setAccessibilityViewIsModal(bool modal) { m_accessibilityViewIsModal = modal; }
    bool accessibilityElementsHidden() const { return m_accessibilityElementsHidden; }
    void setAccessibilityElementsHidden(bool hidden) { m_accessibilityElementsHidden = hidden; }
    bool accessibilityIgnoresInvertColors() const { return m_accessibilityIgnoresInvertColors; }
    void setAccessibilityIgnoresInvertColors(bool ignores) { m_accessibilityIgnoresInvertColors = ignores; }
    virtual std::vector<AccessibilityCustomAction> accessibilityCustomActions() const { return {}; }
    // What an assistive technology asks a view to do; each answers whether it was handled.
    virtual bool accessibilityActivate() { return false; }
    virtual bool accessibilityPerformMagicTap() { return false; }
    virtual bool accessibilityPerformEscape() { return false; }
    virtual void accessibilityIncrement() { }
    virtual void accessibilityDecrement() { }

    // The one extension slot (see ViewExtension); the view owns what is put there.
    ViewExtension* extension() const { return m_extension.get(); }
    void setExtension(std::unique_ptr<ViewExtension> extension) { m_extension = std::move(extension); }

    // LayerDelegate.
    void layerDidBecomeDamaged(Layer&) override;

protected:
    // Marks this view and its ancestors for the painter.
    void noteDamage();

private:
    friend class ViewController;
    friend class Window;

    template <typename T>
    void setAnimatable(const char* key, T value, T (Layer::*model)() const, void (Layer::*setModel)(T),
        T (Layer::*presented)() const, void (Layer::*setPresented)(std::optional<T>));
    bool insertSubviewAt(const std::shared_ptr<View>&, std::optional<size_t> index);
    void detachSubview(size_t index);
    void noteDescendantDamaged();
    void noteSuperviewDamaged();
    void propagateDidMoveToWindow();
    // The affine map from this view's bounds coordinates to its superview's.
    CGAffineTransform transformToSuperview() const;
    // The affine map from this view's coordinates to the coordinates of its topmost ancestor.
    CGAffineTransform transformToRoot() const;

    Layer m_layer;
    std::optional<ZPRColor> m_backgroundColor;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<View> m_superview;
    std::weak_ptr<ViewController> m_viewController;
    std::unique_ptr<ViewExtension> m_extension;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;

    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    bool m_exclusiveTouch = false;
    bool m_needsLayout = false;
    bool m_damagedDescendants = false;
    // Set by Window's constructor, so finding a view's window needs no type test per ancestor.
    bool m_isWindow = false;
    SemanticContentAttribute m_semanticContentAttribute = SemanticContentAttribute::Unspecified;
    UIEdgeInsets m_safeAreaInsets;

    bool m_isAccessibilityElement = false;
    std::optional<std::string> m_accessibilityLabel;
    std::optional<std::string> m_accessibilityHint;
    std::optional<std::string> m_accessibilityValue;
    std::optional<std::string> m_accessibilityLanguage;
    std::optional<std::string> m_accessibilityIdentifier;
    AccessibilityTraits m_accessibilityTraits = AccessibilityTraitNone;
    bool m_accessibilityViewIsModal = false;
    bool m_accessibilityElementsHidden = false;
    bool m_accessibilityIgnoresInvertColors = false;
};

// Affine helpers shared by the view model and its users.
CGAffineTransform affineTransformOf(const CATransform3D&);
CGAffineTransform concatAffine(const CGAffineTransform& first, const CGAffineTransform& then);
// The inverse, or none when the transform is singular.
std::optional<CGAffineTransform> invertAffine(const CGAffineTransform&);
CGPoint applyAffine(const CGAffineTransform&, CGPoint);
// The bounding box of the transformed corners.
CGRect applyAffineToRect(const CGAffineTransform&, const CGRect&);

// Rectangle helpers with the platform's semantics (a null rectangle has an infinite origin).
bool rectIsEmpty(const CGRect&);
bool rectIsNull(const CGRect&);
CGRect rectIntersection(const CGRect&, const CGRect&);
bool rectIntersectsRect(const CGRect&, const CGRect&);
bool rectContainsRect(const CGRect& outer, const CGRect& inner);
bool rectContainsPoint(const CGRect&, CGPoint);
CGRect rectInset(const CGRect&, const UIEdgeInsets&);

} // namespace zephra

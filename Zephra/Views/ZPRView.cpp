/*
 * Implements the view that hosts script-rendered components: it keeps background, border and
 * pointer-events props, redraws its layer from them, decides which view a touch hits, detaches
 * children that fall outside a clip rect, and answers accessibility queries from script-supplied
 * state, value and action lists. Each setter that changes what is drawn marks the layer as needing
 * display, and displayLayer then resolves radii, widths and colours against the layout direction,
 * bounds size and appearance. Clipping compares the component child list with the platform
 * subviews and reattaches children in component order. Action lookups rebuild their name and label
 * maps on each call, so they follow the current action list.
 */
#include "Zephra/Views/ZPRView.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Views/ZPRAccessibilityDescriptions.h"
#include "Zephra/Views/ZPRViewLayoutDirection.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zephra {

// The stored background starts as the base view's colour, since redraws read only
// m_backgroundColor.
ZPRView::ZPRView(CGRect frame)
    : View(frame)
    , m_backgroundColor(View::backgroundColor())
{
}

ZPRView::~ZPRView() = default;

std::string ZPRView::description() const
{
    // The tag replaces the first ';' of the base text, so "<V; frame>" becomes "<V; zephraTag: 3;
    // frame>"; text without a ';' is returned unchanged.
    std::string text = View::description();
    std::optional<int64_t> tag = zephraTag(*this);
    std::string replacement = "; zephraTag: " + (tag ? std::to_string(*tag) : std::string("(null)")) + ";";
    if (size_t semicolon = text.find(';'); semicolon != std::string::npos)
        text.replace(semicolon, 1, replacement);
    return text;
}

void ZPRView::setBackgroundColor(std::optional<ZPRColor> color)
{
    // An equal colour returns early, so repeated prop updates cause no redraw.
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = std::move(color);
    layer().setNeedsDisplay();
}

// Hit testing -------------------------------------------------------------------------------------

void ZPRView::setPointerEvents(ZPRPointerEvents pointerEvents)
{
    m_pointerEvents = pointerEvents;
    // Only None turns interaction off, which makes hitTest return null before any search; BoxNone
    // also drops the modal accessibility flag.
    setUserInteractionEnabled(pointerEvents != ZPRPointerEvents::None);
    if (pointerEvents == ZPRPointerEvents::BoxNone)
        setAccessibilityViewIsModal(false);
}

bool ZPRView::pointInside(CGPoint point, const Event* event) const
{
    // With no insets the base test applies; otherwise the hit area is the bounds adjusted by
    // m_hitTestEdgeInsets.
    if (m_hitTestEdgeInsets == UIEdgeInsets {})
        return View::pointInside(point, event);
    return rectContainsPoint(rectInset(bounds(), m_hitTestEdgeInsets), point);
}

std::shared_ptr<View> ZPRView::hitTest(CGPoint point, const Event* event)
{
    // A view that is hidden or has interaction off, including every None view, hits nothing and
    // its subviews are not searched.
    if (!isUserInteractionEnabled() || isHidden())
        return nullptr;

    const bool isPointInside = pointInside(point, event);
    // Only Auto and BoxNone look at subviews; BoxOnly keeps touches on this view itself.
    const bool searchesSubviews = m_pointerEvents != ZPRPointerEvents::None && m_pointerEvents != ZPRPointerEvents::BoxOnly;
    std::shared_ptr<View> hitSubview;
    // A clipping view skips its subviews for points outside itself, since nothing of them is drawn
    // there; without clipping, a child sticking out of the bounds can still be hit.
    if (searchesSubviews && (!clipsToBounds() || isPointInside)) {
        // Front to back: the last of the z-index order is on top.
        std::vector<std::shared_ptr<View>> subviews = zephraZIndexSortedSubviews(*this);
        for (auto it = subviews.rbegin(); it != subviews.rend() && !hitSubview; ++it) {
            // Sorted by z-index the list holds every component child; detached ones are not on screen.
            if ((*it)->superview().get() != this)
                continue;
            // The point is converted into the child's coordinates; the loop stops at the first
            // child that returns a view.
            hitSubview = (*it)->hitTest((*it)->convertPointFromSuperview(point), event);
        }
    }
    std::shared_ptr<View> hitView = isPointInside ? shared_from_this() : nullptr;

    // Auto prefers a hit subview over this view, BoxOnly returns only this view, BoxNone returns
    // only a subview so this view itself is never hit.
    switch (m_pointerEvents) {
    case ZPRPointerEvents::None:
        return nullptr;
    case ZPRPointerEvents::Auto:
        return hitSubview ? hitSubview : hitView;
    case ZPRPointerEvents::BoxOnly:
        return hitView;
    case ZPRPointerEvents::BoxNone:
        return hitSubview;
    }
    // A value outside the four cases leaves the switch, is logged, and is treated like Auto.
    ZPRLogError("Invalid pointer-events specified %lld on %s", static_cast<long long>(m_pointerEvents), description().c_str());
    return hitSubview ? hitSubview : hitView;
}

// Clipped subviews --------------------------------------------------------------------------------

namespace {

// Attaches a component child as a platform subview behind the attached children that follow it in
// component order, so reattaching keeps the drawing order.
void attachInOrder(View& parent, const std::shared_ptr<View>& child)
{
    // The index counts attached siblings that come before the child in component order: with A, B,
    // C where A and C are attached, reattaching B counts A, stops at B, and inserts at 1, between
    // A and C.
    size_t index = 0;
    for (const auto& sibling : zephraSubviews(parent)) {
        if (sibling == child)
            break;
        if (sibling->superview().get() == &parent)
            ++index;
    }
    parent.insertSubview(child, index);
}

bool hasZeroSize(const CGRect& rect)
{
    // Only a rect with both sides zero counts; a 0 x 50 rect does not.
    return rect.width == 0 && rect.height == 0;
}

} // namespace

void ZPRView::setRemoveClippedSubviews(bool removeClippedSubviews)
{
    // Remounting runs while the flag is still true so zephraRemountAllSubviews takes its
    // reattaching branch; setting the flag first would send it to the platform path and leave
    // detached children off screen.
    if (!removeClippedSubviews && m_removeClippedSubviews)
        zephraRemountAllSubviews();
    m_removeClippedSubviews = removeClippedSubviews;
}

void ZPRView::updateClippedSubviews()
{
    // Clipping uses the bounds of the view found by zephraFindClipView; with none found nothing
    // changes.
    ZPRClipView clip = zephraFindClipView(*this);
    if (clip.view)
        zephraUpdateClippedSubviews(clip.view->bounds(), *clip.view);
}

void ZPRView::zephraRemountAllSubviews()
{
    if (!m_removeClippedSubviews) {
        // Without clipped-subview removal the platform default handles remounting.
        platformZephraRemountAllSubviews(*this);
        return;
    }
    // Every detached child is reattached in component order before its own subtree is remounted.
    for (auto children = zephraSubviews(*this); auto& child : children) {
        if (child->superview().get() != this)
            attachInOrder(*this, child);
        zephra::zephraRemountAllSubviews(*child);
    }
}

void ZPRView::zephraUpdateClippedSubviews(CGRect clipRect, View& clipView)
{
    if (!m_removeClippedSubviews) {
        platformZephraUpdateClippedSubviews(*this, clipRect, clipView);
        return;
    }
    const auto& children = zephraSubviews(*this);
    // With no children or zero-size bounds the children keep their current attachment.
    if (children.empty() || hasZeroSize(bounds()))
        return;

    // The clip rect moves into this view's coordinates and is cut to its bounds: clip bounds (0,
    // 0, 300, 300) with this view at (0, 250) and 100 high gives (0, 0, 300, 50).
    clipRect = rectIntersection(clipView.convertRectToView(clipRect, this), bounds());
    // Attaching and removing below change the platform subviews, so the loop runs over a copy of
    // the component list.
    for (auto copy = children; auto& child : copy) {
        CGRect frame = child->frame();
        // A child touching the clip is kept or reattached; if it lies wholly inside, its whole
        // subtree is remounted, otherwise it is clipped in turn with this view as the clip view,
        // since clipRect is now in this view's coordinates.
        if (!rectIsEmpty(rectIntersection(clipRect, frame))) {
            if (child->superview().get() != this)
                attachInOrder(*this, child);
            if (rectContainsRect(clipRect, frame))
                zephra::zephraRemountAllSubviews(*child);
            else
                zephra::zephraUpdateClippedSubviews(*child, clipRect, *this);
        } else if (child->superview()) {
            // A child wholly outside the clip is detached, and only when it is attached somewhere.
            child->removeFromSuperview();
        }
    }
}

void ZPRView::didUpdateZephraSubviews()
{
    // A change in the component children can change which of them lie in the clip, so clipping is
    // redone.
    if (m_removeClippedSubviews)
        updateClippedSubviews();
    else
        platformDidUpdateZephraSubviews(*this);
}

void ZPRView::layoutSubviews()
{
    View::layoutSubviews();
    // Layout can move children against the clip, so clipping runs after the base layout.
    if (m_removeClippedSubviews)
        updateClippedSubviews();
}

// Frame and direction -----------------------------------------------------------------------------

void ZPRView::zephraSetFrame(CGRect frame)
{
    CGRect oldBounds = bounds();
    // A false return means the frame was not applied, and nothing is redrawn.
    if (!platformZephraSetFrame(*this, frame))
        return;
    // Only a size change redraws, since the border image depends on size; a pure move keeps it.
    if (bounds().width != oldBounds.width || bounds().height != oldBounds.height)
        layer().setNeedsDisplay();
}

void ZPRView::setZephraLayoutDirection(UserInterfaceLayoutDirection direction)
{
    // Start and end border props resolve to left or right by direction, so a change redraws; the
    // platform is told every time.
    if (m_zephraLayoutDirection != direction) {
        m_zephraLayoutDirection = direction;
        layer().setNeedsDisplay();
    }
    platformSetZephraLayoutDirection(*this, direction);
}

bool ZPRView::isRTL() const
{
    return m_zephraLayoutDirection == UserInterfaceLayoutDirection::RightToLeft;
}

// Border props ------------------------------------------------------------------------------------

namespace {

const ZPRBorderValues& unsetBorderValues()
{
    // Shared defaults stand in while a view has no per-side record.
    static const ZPRBorderValues values;
    return values;
}

} // namespace

const ZPRBorderValues& ZPRView::borderDetail() const
{
    return m_borderDetail ? *m_borderDetail : unsetBorderValues();
}

// With a per-side record it is returned as is; otherwise only the uniform radius is copied into
// the caller's scratch, which must outlive the returned reference.
const ZPRBorderValues& ZPRView::border(ZPRBorderValues& scratch) const
{
    if (m_borderDetail)
        return *m_borderDetail;
    scratch.radius = m_borderRadius;
    return scratch;
}

ZPRBorderValues ZPRView::borderValues() const
{
    ZPRBorderValues scratch;
    // Returns a copy, so the result does not depend on the scratch.
    return border(scratch);
}

template <typename T>
void ZPRView::setBorderValue(T& field, T value)
{
    // Equal values return early without a redraw.
    if (field == value)
        return;
    field = std::move(value);
    layer().setNeedsDisplay();
}

template <typename T>
void ZPRView::setBorderDetail(T ZPRBorderValues::*field, T value)
{
    // The per-side record is made on first use and takes the current uniform radius, so border()
    // gives the same radius before and after it exists.
    if (!m_borderDetail) {
        // Unsetting a prop that was never set needs no record.
        if (value == unsetBorderValues().*field)
            return;
        m_borderDetail = std::make_unique<ZPRBorderValues>();
        m_borderDetail->radius = m_borderRadius;
    }
    setBorderValue(m_borderDetail.get()->*field, std::move(value));
}

void ZPRView::setBorderRadius(double value)
{
    // The record's radius follows the uniform radius, because border() reads the record whenever
    // it exists.
    if (m_borderDetail)
        m_borderDetail->radius = value;
    setBorderValue(m_borderRadius, value);
}
// Each per-side setter goes through setBorderDetail, which creates the record and redraws only on
// change.
void ZPRView::setBorderTopLeftRadius(double value) { setBorderDetail(&ZPRBorderValues::topLeftRadius, value); }
void ZPRView::setBorderTopRightRadius(double value) { setBorderDetail(&ZPRBorderValues::topRightRadius, value); }
void ZPRView::setBorderTopStartRadius(double value) { setBorderDetail(&ZPRBorderValues::topStartRadius, value); }
void ZPRView::setBorderTopEndRadius(double value) { setBorderDetail(&ZPRBorderValues::topEndRadius, value); }
void ZPRView::setBorderBottomLeftRadius(double value) { setBorderDetail(&ZPRBorderValues::bottomLeftRadius, value); }
void ZPRView::setBorderBottomRightRadius(double value) { setBorderDetail(&ZPRBorderValues::bottomRightRadius, value); }
void ZPRView::setBorderBottomStartRadius(double value) { setBorderDetail(&ZPRBorderValues::bottomStartRadius, value); }
void ZPRView::setBorderBottomEndRadius(double value) { setBorderDetail(&ZPRBorderValues::bottomEndRadius, value); }
void ZPRView::setBorderTopColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::topColor, std::move(value)); }
void ZPRView::setBorderRightColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::rightColor, std::move(value)); }
void ZPRView::setBorderBottomColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::bottomColor, std::move(value)); }
void ZPRView::setBorderLeftColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::leftColor, std::move(value)); }
void ZPRView::setBorderStartColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::startColor, std::move(value)); }
void ZPRView::setBorderEndColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::endColor, std::move(value)); }
void ZPRView::setBorderColor(std::optional<ZPRColor> value) { setBorderDetail(&ZPRBorderValues::color, std::move(value)); }
void ZPRView::setBorderTopWidth(double value) { setBorderDetail(&ZPRBorderValues::topWidth, value); }
void ZPRView::setBorderRightWidth(double value) { setBorderDetail(&ZPRBorderValues::rightWidth, value); }
void ZPRView::setBorderBottomWidth(double value) { setBorderDetail(&ZPRBorderValues::bottomWidth, value); }
void ZPRView::setBorderLeftWidth(double value) { setBorderDetail(&ZPRBorderValues::leftWidth, value); }
void ZPRView::setBorderStartWidth(double value) { setBorderDetail(&ZPRBorderValues::startWidth, value); }
void ZPRView::setBorderEndWidth(double value) { setBorderDetail(&ZPRBorderValues::endWidth, value); }
void ZPRView::setBorderWidth(double value) { setBorderDetail(&ZPRBorderValues::width, value); }

// Curve and style changes redraw only when the value differs.
void ZPRView::setBorderCurve(ZPRBorderCurve curve)
{
    if (m_borderCurve == curve)
        return;
    m_borderCurve = curve;
    layer().setNeedsDisplay();
}

void ZPRView::setBorderStyle(ZPRBorderStyle style)
{
    if (m_borderStyle == style)
        return;
    m_borderStyle = style;
    layer().setNeedsDisplay();
}

ZPRBorderDirection ZPRView::borderDirection() const
{
    // Direction pairs this view's RTL setting with the global left-and-right-in-RTL setting.
    return { isRTL(), ZPRCurrentLeftAndRightInRTL() };
}

ZPRCornerRadii ZPRView::cornerRadii() const
{
    // Radii are resolved for the current bounds size.
    ZPRBorderValues scratch;
    return ZPRResolveCornerRadii(border(scratch), borderDirection(), { bounds().width, bounds().height });
}

UIEdgeInsets ZPRView::bordersAsInsets() const
{
    ZPRBorderValues scratch;
    return ZPRResolveBorderInsets(border(scratch), borderDirection());
}

ZPRBorderColors ZPRView::borderColors(const ZPRColorAppearance& appearance) const
{
    ZPRBorderValues scratch;
    return ZPRResolveBorderColors(border(scratch), borderDirection(), appearance);
}

// Display -----------------------------------------------------------------------------------------

void ZPRView::traitCollectionDidChange()
{
    // Colours may resolve differently in the new appearance.
    layer().setNeedsDisplay();
}

void ZPRView::displayLayer(Layer& layer)
{
    CGSize size { layer.bounds().width, layer.bounds().height };
    // An empty layer returns at once and keeps whatever it showed before.
    if (size.width == 0 && size.height == 0)
        return;

    // The appearance is read once so every colour in this redraw resolves against the same one.
    const ZPRColorAppearance appearance = this->appearance();
    // Optimization: the direction (which reads the stored setting) is looked up once per redraw.
    const ZPRBorderDirection direction = borderDirection();
    ZPRBorderValues scratch;
    const ZPRBorderValues& border = this->border(scratch);
    const ZPRCornerRadii radii = ZPRResolveCornerRadii(border, direction, size);
    const std::optional<ZPRRGBA> background
        = m_backgroundColor ? std::optional(m_backgroundColor->resolvedColor(appearance)) : std::nullopt;

    // 1. Shadow path.
    updateShadowPath(layer, radii, background);

    // 2. The layer's own border when it draws this border exactly.
    const UIEdgeInsets insets = ZPRResolveBorderInsets(border, direction);
    const ZPRBorderColors colors = ZPRResolveBorderColors(border, direction, appearance);
    // The top border is invisible when it has no width, no colour or zero alpha.
    const bool topIsInvisible = insets.top == 0 || !colors.top || colors.top->alpha == 0;
    // The layer's own border is used only when all corners, widths and colours are equal, the
    // style is solid, and the top is invisible or the view clips.
    const bool usesLayerBorder = ZPRCornerRadiiAreEqual(radii) && ZPRBorderInsetsAreEqual(insets) && ZPRBorderColorsAreEqual(colors)
        && m_borderStyle == ZPRBorderStyle::Solid && (topIsInvisible || clipsToBounds());
    if (usesLayerBorder) {
        // With all sides equal, the top-left radius and left width and colour stand for every
        // side.
        layer.setCornerRadius(radii.topLeft);
        layer.setBorderColor(colors.left);
        layer.setBorderWidth(insets.left);
        layer.setBackgroundColor(background);
        // Any earlier border image and mask are cleared, and the layer draws the border itself at
        // any size, so bounds changes need no redraw.
        layer.setContents(nullptr);
        layer.setNeedsDisplayOnBoundsChange(false);
        layer.setMask(std::nullopt);
        return;
    }

    // 3. Otherwise a border image, with the background painted into it.
    std::shared_ptr<const ZPRBorderImage> image
        = ZPRGetBorderImage(m_borderStyle, size, radii, insets, colors, background, clipsToBounds(), Screen::main().scale());
    // The image paints the background, so the layer's own background is cleared.
    layer.setBackgroundColor(std::nullopt);
    // The image draws the border; a border left on the layer by an earlier redraw would draw it twice.
    layer.setBorderWidth(0);
    // Without an image the layer shows no contents and is not redrawn on bounds change.
    if (!image) {
        layer.setContents(nullptr);
        layer.setNeedsDisplayOnBoundsChange(false);
        return;
    }
    CGSize imageSize = image->size();
    // Cap insets become a one-point stretch region in unit coordinates: a 21 x 21 image with caps
    // of 10 gives {10/21, 10/21, 1/21, 1/21}, so corners keep their size and only the middle row
    // and column stretch.
    if (const std::optional<UIEdgeInsets>& caps = image->capInsets()) {
        layer.setContentsCenter({ caps->left / imageSize.width, caps->top / imageSize.height, 1 / imageSize.width, 1 / imageSize.height });
    } else {
        // Without caps the whole image stretches.
        layer.setContentsCenter({ 0, 0, 1, 1 });
    }
    layer.setContentsScale(image->scale());
    layer.setContents(std::move(image));
    // The image was made for this size, so a bounds change needs a redraw.
    layer.setNeedsDisplayOnBoundsChange(true);
    // Nearest filtering repeats pixels when stretched instead of blending them.
    layer.setMagnificationFilter(LayerFilter::Nearest);
    // Clipping uses the radii already resolved for this redraw.
    updateClippingForLayer(layer, radii);
}

void ZPRView::updateShadowPath(Layer& layer, const ZPRCornerRadii& radii, const std::optional<ZPRRGBA>& background)
{
    // A missing shadow colour counts as alpha 0, so no shadow path work is done unless opacity
    // times alpha is positive.
    double shadowAlpha = layer.shadowColor() ? layer.shadowColor()->alpha : 0;
    if (layer.shadowOpacity() * shadowAlpha <= 0)
        return;
    // An alpha above 0.999 counts as opaque, and the shadow follows the rounded outline of the
    // bounds.
    if (background && background->alpha > 0.999) {
        // An opaque background has the outline of the view, so the shadow needs no offscreen pass.
        layer.setShadowPath(ZPRPathCreateWithRoundedRect(bounds(), ZPRGetCornerInsets(radii, {})));
        return;
    }
    // Otherwise the shadow path is cleared and a warning names the view's tag and class.
    layer.setShadowPath(std::nullopt);
    std::optional<int64_t> tag = zephraTag(*this);
    ZPRLogWarn("(ADVICE) View #%s of type %s has a shadow set but cannot calculate shadow efficiently. Consider setting a "
               "background color to fix this, or apply the shadow to a more specific component.",
        tag ? std::to_string(*tag).c_str() : "(null)", className().c_str());
}

void ZPRView::updateClippingForLayer(Layer& layer)
{
    updateClippingForLayer(layer, cornerRadii());
}

void ZPRView::updateClippingForLayer(Layer& layer, const ZPRCornerRadii& radii)
{
    // Without clipping the layer gets radius 0 and no mask; with equal radii a corner radius is
    // enough, and unequal radii need a mask path.
    double cornerRadius = 0;
    std::optional<Path> mask;
    if (clipsToBounds()) {
        if (ZPRCornerRadiiAreEqual(radii))
            cornerRadius = radii.topLeft;
        else
            mask = ZPRPathCreateWithRoundedRect(bounds(), ZPRGetCornerInsets(radii, {}));
    }
    layer.setCornerRadius(cornerRadius);
    layer.setMask(std::move(mask));
}

// Accessibility -----------------------------------------------------------------------------------

namespace {

// Depth-first: a subview's own label is used instead of its descendants', empty labels are
// skipped, and the rest are joined by spaces, so "Save", "" and an unlabelled child holding "now"
// give "Save now"; nothing found gives nullopt.
std::optional<std::string> combinedLabel(const View& view)
{
    std::string joined;
    for (const auto& subview : view.subviews()) {
        std::optional<std::string> label = subview->accessibilityLabel();
        if (!label)
            label = combinedLabel(*subview);
        if (!label || label->empty())
            continue;
        if (!joined.empty())
            joined += " ";
        joined += *label;
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

// A state or value entry the script sent as a number (booleans included).
bool isNumberLike(const dynamic* value)
{
    return value && (value->isNumber() || value->isBool());
}

bool truthy(const dynamic& value)
{
    // A boolean is used as is; a number is true when it is not 0, which includes NaN.
    return value.isBool() ? value.getBool() : value.asDouble() != 0;
}

// As a 32-bit integer, saturating; NaN is 0.
int32_t int32Of(const dynamic& value)
{
    // Truncates toward zero and clamps: 3.9 gives 3, -2.5 gives -2, 1e12 gives INT32_MAX.
    double number = value.isBool() ? (value.getBool() ? 1 : 0) : value.asDouble();
    if (std::isnan(number))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(number), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

bool ZPRView::isAccessibilityElement() const
{
    // The view is an element only when it is its own accessibility element and the base agrees.
    return &zephraAccessibilityElement(const_cast<ZPRView&>(*this)) == this && View::isAccessibilityElement();
}

std::optional<std::string> ZPRView::accessibilityLabel() const
{
    // An explicit label wins; otherwise the subviews' labels are combined.
    if (std::optional<std::string> label = View::accessibilityLabel())
        return label;
    return combinedLabel(*this);
}

std::optional<std::string> ZPRAccessibilityValueOf(const View& element)
{
    const dynamic state = accessibilityState(element);
    const bool hasState = state.isObject();
    // The value is built from the state dictionary when it is an object; any other state adds
    // nothing.
    const dynamic* checked = hasState ? state.get_ptr("checked") : nullptr;

    // 1. A switch speaks its checked state as "1" or "0".
    if ((element.accessibilityTraits() & AccessibilityTraitSwitch) == AccessibilityTraitSwitch && isNumberLike(checked))
        return truthy(*checked) ? "1" : "0";

    // 2. Role and state descriptions.
    std::vector<std::string> parts;
    // Keys with no description are skipped.
    auto addDescription = [&](std::string_view key) {
        if (std::optional<std::string> description = ZPRAccessibilityDescription(key))
            parts.push_back(*description);
    };
    // Parts come in a fixed order: role, checked, expanded, busy, then the value.
    if (std::optional<std::string> role = accessibilityRole(element))
        addDescription(*role);
    if (isNumberLike(checked))
        addDescription(truthy(*checked) ? "checked" : "unchecked");
    else if (checked && checked->isString() && checked->getString() == "mixed")
        addDescription("mixed");
    // Expanded adds "expanded" or "collapsed"; busy below adds its part only when true.
    if (const dynamic* expanded = hasState ? state.get_ptr("expanded") : nullptr; isNumberLike(expanded))
        addDescription(truthy(*expanded) ? "expanded" : "collapsed");
    if (const dynamic* busy = hasState ? state.get_ptr("busy") : nullptr; isNumberLike(busy) && truthy(*busy))
        addDescription("busy");

    // 3. The value: its text, or how far now lies between min and max.
    const dynamic value = accessibilityValueInternal(element);
    if (value.isObject()) {
        const dynamic* text = value.get_ptr("text");
        const dynamic* min = value.get_ptr("min");
        const dynamic* now = value.get_ptr("now");
        const dynamic* max = value.get_ptr("max");
        // Text wins over a numeric range.
        if (text && text->isString()) {
            parts.push_back(text->getString());
        } else if (isNumberLike(min) && isNumberLike(now) && isNumberLike(max)) {
            // min 0, now 25, max 200 gives 25 * 100 / 200 = 12, so "12 percent"; an empty range or
            // a now outside it adds nothing.
            int64_t low = int32Of(*min), current = int32Of(*now), high = int32Of(*max);
            if (low < high && low <= current && current <= high) {
                // 64-bit arithmetic: the span of two 32-bit values times 100 cannot overflow, and
                // high > low rules out a zero divisor.
                int64_t percent = (current - low) * 100 / (high - low);
                parts.push_back(std::to_string(percent) + " percent");
            }
        }
    }

    // 4. Joined.
    if (parts.empty())
        return std::nullopt;
    // Parts are joined by ", ".
    std::string joined = parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        joined += ", " + parts[i];
    return joined;
}

std::optional<std::string> ZPRView::accessibilityValue() const
{
    // The value comes from the view's accessibility element, which need not be this view.
    return ZPRAccessibilityValueOf(zephraAccessibilityElement(const_cast<ZPRView&>(*this)));
}

void ZPRView::rebuildAccessibilityActionMaps() const
{
    // A non-array list drops the maps; otherwise they are emptied in place and refilled,
    // non-object entries skipped, and a later duplicate name or label replaces an earlier one.
    const dynamic actions = accessibilityActions(*this);
    if (!actions.isArray()) {
        m_accessibilityActions.reset();
        return;
    }
    if (m_accessibilityActions)
        *m_accessibilityActions = {};
    else
        m_accessibilityActions = std::make_unique<AccessibilityActionMaps>();
    for (const dynamic& action : actions.getArray()) {
        if (!action.isObject())
            continue;
        if (const dynamic* name = action.get_ptr("name"); name && name->isString())
            m_accessibilityActions->byName[name->getString()] = action;
        if (const dynamic* label = action.get_ptr("label"); label && label->isString())
            m_accessibilityActions->byLabel[label->getString()] = action;
    }
}

std::vector<AccessibilityCustomAction> ZPRView::accessibilityCustomActions() const
{
    const dynamic actions = accessibilityActions(*this);
    // An empty or missing list returns no actions without touching the maps.
    if (!actions.isArray() || actions.empty())
        return {};
    rebuildAccessibilityActionMaps();
    std::vector<AccessibilityCustomAction> result;
    // Callbacks hold the view weakly; once it is gone, or is not a ZPRView, activation returns
    // false.
    std::weak_ptr<const View> weakSelf = weak_from_this();
    for (const dynamic& action : actions.getArray()) {
        const dynamic* label = action.isObject() ? action.get_ptr("label") : nullptr;
        if (!label || !label->isString())
            continue;
        result.push_back({ label->getString(), [weakSelf](const AccessibilityCustomAction& custom) {
                              auto self = std::const_pointer_cast<View>(weakSelf.lock());
                              auto* view = dynamic_cast<ZPRView*>(self.get());
                              return view && view->didActivateAccessibilityCustomAction(custom);
                          } });
    }
    return result;
}

bool ZPRView::didActivateAccessibilityCustomAction(const AccessibilityCustomAction& action)
{
    // Maps are rebuilt so the label lookup matches the current list; it returns false without a
    // handler or labelled actions, and true even when the label is not found, in which case no
    // event is sent.
    rebuildAccessibilityActionMaps();
    if (!onAccessibilityAction || !m_accessibilityActions || m_accessibilityActions->byLabel.empty())
        return false;
    auto it = m_accessibilityActions->byLabel.find(action.name);
    if (it != m_accessibilityActions->byLabel.end()) {
        const dynamic* name = it->second.get_ptr("name");
        dynamic body = dynamic::object();
        // A missing name or tag is sent as null.
        body.insert("actionName", name ? *name : dynamic(nullptr));
        body.insert("actionTarget", zephraTag(*this) ? dynamic(*zephraTag(*this)) : dynamic(nullptr));
        onAccessibilityAction(body);
    }
    return true;
}

bool ZPRView::performAccessibilityAction(const std::string& name)
{
    if (!onAccessibilityAction)
        return false;
    rebuildAccessibilityActionMaps();
    // Only actions listed by name are sent, and the event carries the requested name.
    if (!m_accessibilityActions || !m_accessibilityActions->byName.contains(name))
        return false;
    dynamic body = dynamic::object();
    body.insert("actionName", name);
    body.insert("actionTarget", zephraTag(*this) ? dynamic(*zephraTag(*this)) : dynamic(nullptr));
    onAccessibilityAction(body);
    return true;
}

bool ZPRView::accessibilityActivate()
{
    // A declared "activate" action goes first; onAccessibilityTap is the fallback.
    if (performAccessibilityAction("activate"))
        return true;
    if (onAccessibilityTap) {
        onAccessibilityTap(nullptr);
        return true;
    }
    return false;
}

bool ZPRView::accessibilityPerformMagicTap()
{
    // A declared "magicTap" action goes first; onMagicTap is the fallback.
    if (performAccessibilityAction("magicTap"))
        return true;
    if (onMagicTap) {
        onMagicTap(nullptr);
        return true;
    }
    return false;
}

bool ZPRView::accessibilityPerformEscape()
{
    // A declared "escape" action goes first; onAccessibilityEscape is the fallback.
    if (performAccessibilityAction("escape"))
        return true;
    if (onAccessibilityEscape) {
        onAccessibilityEscape(nullptr);
        return true;
    }
    return false;
}

void ZPRView::accessibilityIncrement()
{
    // Increment and decrement only send declared actions; the result is not used.
    performAccessibilityAction("increment");
}

void ZPRView::accessibilityDecrement()
{
    performAccessibilityAction("decrement");
}

} // namespace zephra

/*
 * Implements the layer's setters so that a look only counts as changed when a stored value really
 * differs. Each plain setter goes through update(), which compares, stores and then calls
 * setNeedsRepaint(); that latches the damaged flag and tells the delegate once per
 * clean-to-damaged change. Presented overrides live in a struct that is allocated on first use and
 * dropped again once all four fields are empty, so isPresentingModel() stays a null check.
 * setNeedsDisplay() marks both a pending redraw and damage, and displayIfNeeded() consumes the
 * redraw.
 */
#include "platform/ui/Layer.h"

namespace zephra {

Layer::Layer(LayerDelegate* delegate)
    : m_delegate(delegate)
{
}

// Relies on T's operator==; for the contents shared_ptr that compares pointers, so the same record
// set twice is no change.
template <typename T>
void Layer::update(T& field, T value)
{
    if (field == value)
        return;
    // value is a by-value parameter, so moving it in avoids a second copy of larger values such as
    // an optional Path.
    field = std::move(value);
    setNeedsRepaint();
}

// Shared by the four presented setters: field picks the member of Presented, and model is the
// current model value, used to tell a real override from a redundant one.
template <typename T>
void Layer::setPresented(std::optional<T> Presented::*field, std::optional<T> value, const T& model)
{
    // An override equal to the model shows nothing new, so it is stored as absent; e.g.
    // setPresentedOpacity(1) with model opacity 1 clears the opacity override.
    if (value && *value == model)
        value.reset();
    // With no struct and nothing to store, return before damage: clearing an override that was
    // never set is free.
    if (!m_presented) {
        if (!value)
            return;
        m_presented = std::make_unique<Presented>();
    }
    // Same override as before, so no damage.
    if ((*m_presented).*field == value)
        return;
    (*m_presented).*field = value;
    const Presented& p = *m_presented;
    // All four overrides gone: free the struct so later reads fall back to the model values;
    // damage is still marked because what is shown has changed back.
    if (!p.position && !p.bounds && !p.opacity && !p.transform)
        m_presented.reset();
    setNeedsRepaint();
}

CGPoint Layer::presentedPosition() const
{
    // Falls back to the model value when there is no struct or no position override; the other
    // presented getters do the same.
    return m_presented && m_presented->position ? *m_presented->position : m_position;
}

void Layer::setPresentedPosition(std::optional<CGPoint> position)
{
    setPresented(&Presented::position, position, m_position);
}

CGRect Layer::presentedBounds() const
{
    return m_presented && m_presented->bounds ? *m_presented->bounds : m_bounds;
}

void Layer::setPresentedBounds(std::optional<CGRect> bounds)
{
    setPresented(&Presented::bounds, bounds, m_bounds);
}

double Layer::presentedOpacity() const
{
    return m_presented && m_presented->opacity ? *m_presented->opacity : m_opacity;
}

void Layer::setPresentedOpacity(std::optional<double> opacity)
{
    setPresented(&Presented::opacity, opacity, m_opacity);
}

CATransform3D Layer::presentedTransform() const
{
    return m_presented && m_presented->transform ? *m_presented->transform : m_transform;
}

void Layer::setPresentedTransform(std::optional<CATransform3D> transform)
{
    setPresented(&Presented::transform, transform, m_transform);
}

void Layer::setPosition(CGPoint position) { update(m_position, position); }

void Layer::setBounds(CGRect bounds)
{
    // Worked out before update(), which overwrites m_bounds; moving {0,0,10,10} to {5,5,10,10}
    // damages the layer but keeps sizeChanged false.
    bool sizeChanged = bounds.width != m_bounds.width || bounds.height != m_bounds.height;
    update(m_bounds, bounds);
    // Only a new size with the flag on asks for a redraw; setNeedsDisplay() adds no second
    // notification, since update() has already latched damage.
    if (sizeChanged && m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
}

void Layer::setTransform(CATransform3D transform) { update(m_transform, transform); }
void Layer::setZPosition(double z) { update(m_zPosition, z); }
void Layer::setOpacity(double opacity) { update(m_opacity, opacity); }
void Layer::setHidden(bool hidden) { update(m_hidden, hidden); }
void Layer::setMasksToBounds(bool masks) { update(m_masksToBounds, masks); }
void Layer::setDoubleSided(bool doubleSided) { update(m_doubleSided, doubleSided); }
void Layer::setAllowsGroupOpacity(bool allows) { update(m_allowsGroupOpacity, allows); }
void Layer::setShouldRasterize(bool rasterize) { update(m_shouldRasterize, rasterize); }
void Layer::setRasterizationScale(double scale) { update(m_rasterizationScale, scale); }
void Layer::setAllowsEdgeAntialiasing(bool allows) { update(m_allowsEdgeAntialiasing, allows); }
void Layer::setOpaque(bool opaque) { update(m_opaque, opaque); }
void Layer::setBackgroundColor(std::optional<ZPRRGBA> color) { update(m_backgroundColor, color); }
void Layer::setBorderWidth(double width) { update(m_borderWidth, width); }
void Layer::setBorderColor(std::optional<ZPRRGBA> color) { update(m_borderColor, color); }
void Layer::setCornerRadius(double radius) { update(m_cornerRadius, radius); }
void Layer::setShadowColor(std::optional<ZPRRGBA> color) { update(m_shadowColor, color); }
void Layer::setShadowOpacity(double opacity) { update(m_shadowOpacity, opacity); }
void Layer::setShadowRadius(double radius) { update(m_shadowRadius, radius); }
void Layer::setShadowOffset(CGSize offset) { update(m_shadowOffset, offset); }
void Layer::setShadowPath(std::optional<Path> path) { update(m_shadowPath, std::move(path)); }
void Layer::setMask(std::optional<Path> mask) { update(m_mask, std::move(mask)); }
void Layer::setContentsScale(double scale) { update(m_contentsScale, scale); }
void Layer::setContentsCenter(CGRect center) { update(m_contentsCenter, center); }
void Layer::setMagnificationFilter(LayerFilter filter) { update(m_magnificationFilter, filter); }

void Layer::setContents(std::shared_ptr<const LayerContents> contents)
{
    // Contents are compared by identity: a new record is new drawing even when it looks the same.
    update(m_contents, std::move(contents));
}

// A plain store: this flag changes nothing that is painted, so it marks no damage.
void Layer::setNeedsDisplayOnBoundsChange(bool needs)
{
    m_needsDisplayOnBoundsChange = needs;
}

void Layer::setNeedsDisplay()
{
    // Several calls before the next pass leave one pending redraw.
    m_needsDisplay = true;
    // Redrawn contents must be repainted; damage also leads the display pass to this layer.
    setNeedsRepaint();
}

void Layer::displayIfNeeded()
{
    if (!m_needsDisplay)
        return;
    m_needsDisplay = false;
    // Without a delegate the request is consumed and nothing is redrawn.
    if (m_delegate)
        m_delegate->displayLayer(*this);
}

void Layer::setNeedsRepaint()
{
    // Latched: the delegate hears only the first change after clearDamage(). A new layer starts
    // damaged, so changes made before the painter first clears it send no notification.
    if (m_damaged)
        return;
    m_damaged = true;
    if (m_delegate)
        m_delegate->layerDidBecomeDamaged(*this);
}

} // namespace zephra

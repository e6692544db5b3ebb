#pragma once

// The drawable part of a view: geometry (position, bounds, transform), compositing (opacity,
// hidden, z position) and what is painted (background, border, corner radius, shadow, mask,
// contents). A layer remembers whether it needs repainting (damage) and whether its delegate must
// redraw its contents first (needsDisplay); setters compare before marking, so setting a value it
// already has costs nothing.
//
// Threading: main queue only. Owner: the view it belongs to (see View::layer()); the delegate is
// that view, which outlives its layer.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/LayerContents.h"
#include "platform/ui/Path.h"

#include <memory>
#include <optional>

namespace zephra {

class Layer;

// Redraws a layer's contents on request and hears when a layer's look changed.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // Asked at most once per display pass, and only after setNeedsDisplay().
    virtual void displayLayer(Layer&) { }
    // The layer was damaged (it was clean before).
    virtual void layerDidBecomeDamaged(Layer&) { }
};

enum class LayerFilter { Linear, Nearest };

// What a painter keeps with a layer between frames (a blurred shadow, for one). The layer only
// owns it; the painter decides when it is stale.
class LayerRenderCache {
public:
    virtual ~LayerRenderCache() = default;
};

class Layer {
public:
    explicit Layer(LayerDelegate* delegate = nullptr);
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    LayerDelegate* delegate() const { return m_delegate; }

    // Geometry, in the superlayer's coordinates; the anchor is always the middle of the bounds.
    CGPoint position() const { return m_position; }
    void setPosition(CGPoint);
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect);
    CATransform3D transform() const { return m_transform; }
    void setTransform(CATransform3D);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double);

    // What is shown of the animatable properties while an animation moves them; the model values
    // above otherwise. Setting a presented value equal to the model value drops it.
    CGPoint presentedPosition() const;
    void setPresentedPosition(std::optional<CGPoint>);
    CGRect presentedBounds() const;
    void setPresentedBounds(std::optional<CGRect>);
    double presentedOpacity() const;
    void setPresentedOpacity(std::optional<double>);
    CATransform3D presentedTransform() const;
    void setPresentedTransform(std::optional<CATransform3D>);
    // True when every shown value is the model value.
    bool isPresentingModel() const { return m_presented == nullptr; }

    // Compositing.
    double opacity() const { return m_opacity; }
    void setOpacity(double);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool);
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool);
    bool allowsGroupOpacity() const { return m_allowsGroupOpacity; }
    void setAllowsGroupOpacity(bool);
    bool shouldRasterize() const { return m_shouldRasterize; }
    void setShouldRasterize(bool);
    double rasterizationScale() const { return m_rasterizationScale; }
    void setRasterizationScale(double);
    bool allowsEdgeAntialiasing() const { return m_allowsEdgeAntialiasing; }
    void setAllowsEdgeAntialiasing(bool);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool);

    // Background and border (the layer's own border, drawn inside the bounds).
    const std::optional<ZPRRGBA>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<ZPRRGBA>);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double);
    const std::optional<ZPRRGBA>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<ZPRRGBA>);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double);

    // Shadow: drawn under the layer, from the path when there is one, else from what is painted.
    const std::optional<ZPRRGBA>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<ZPRRGBA>);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize);
    const std::optional<Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<Path>);

    // Mask: only what lies inside the path (bounds coordinates) is shown.
    const std::optional<Path>& mask() const { return m_mask; }
    void setMask(std::optional<Path>);

    // Contents: a record the painter draws, stretched to the bounds. The contents center is the
    // part (unit coordinates of the contents) that stretches; the rest keeps its size.
    const std::shared_ptr<const LayerContents>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const LayerContents>);
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double);
    CGRect contentsCenter() const { return m_contentsCenter; }
    void setContentsCenter(CGRect);
    LayerFilter magnificationFilter() const { return m_magnificationFilter; }
    void setMagnificationFilter(LayerFilter);
    // When on, a change of the bounds size asks for a redraw.
    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool);

    // Display: setNeedsDisplay() asks the delegate to redraw the contents at the next display
    // pass; any number of requests before it make one redraw.
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    // Runs the delegate's displayLayer() when a redraw is pending, and clears the request first
    // (so a request made while redrawing waits for the next pass).
    void displayIfNeeded();

    // Damage: set by any change of how the layer looks, read and cleared by the painter.
    bool isDamaged() const { return m_damaged; }
    void clearDamage() { m_damaged = false; }
    void setNeedsRepaint();

    // The painter's cache for this layer; dropped with the layer.
    LayerRenderCache* renderCache() const { return m_renderCache.get(); }
    void setRenderCache(std::unique_ptr<LayerRenderCache> cache) const { m_renderCache = std::move(cache); }

private:
    struct Presented {
        std::optional<CGPoint> position;
        std::optional<CGRect> bounds;
        std::optional<double> opacity;
        std::optional<CATransform3D> transform;
    };

    template <typename T>
    void update(T& field, T value);
    template <typename T>
    void setPresented(std::optional<T> Presented::*field, std::optional<T> value, const T& model);

    LayerDelegate* m_delegate; // Not owned: the view that owns this layer.

    CGPoint m_position;
    CGRect m_bounds;
    CATransform3D m_transform;
    double m_zPosition = 0;

    double m_opacity = 1;
    bool m_hidden = false;
    bool m_masksToBounds = false;
    bool m_doubleSided = true;
    bool m_allowsGroupOpacity = true;
    bool m_shouldRasterize = false;
    double m_rasterizationScale = 1;
    bool m_allowsEdgeAntialiasing = false;
    bool m_opaque = false;

    std::optional<ZPRRGBA> m_backgroundColor;
    double m_borderWidth = 0;
    std::optional<ZPRRGBA> m_borderColor = ZPRRGBA { 0, 0, 0, 1 };
    double m_cornerRadius = 0;

    std::optional<ZPRRGBA> m_shadowColor = ZPRRGBA { 0, 0, 0, 1 };
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    CGSize m_shadowOffset { 0, -3 };
    std::optional<Path> m_shadowPath;

    std::optional<Path> m_mask;

    std::shared_ptr<const LayerContents> m_contents;
    double m_contentsScale = 1;
    CGRect m_contentsCenter { 0, 0, 1, 1 };
    LayerFilter m_magnificationFilter = LayerFilter::Linear;
    bool m_needsDisplayOnBoundsChange = false;

    std::unique_ptr<Presented> m_presented; // Null while every shown value is the model value.

    bool m_needsDisplay = false;
    bool m_damaged = true; // A new layer has never been painted.
    mutable std::unique_ptr<LayerRenderCache> m_renderCache;
};

} // namespace zephra

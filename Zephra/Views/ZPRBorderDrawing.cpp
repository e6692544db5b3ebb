/*
 * Builds the vector drawing a view shows for its border. ZPRGetBorderImage dispatches on style.
 * The solid builder fills a background, clips to the ring between the outer and inner outlines,
 * and fills each side as a polygon. The dotted/dashed builder strokes a single dashed rounded
 * outline instead. Both return the ordered steps together with the canvas size, scale and an
 * opacity flag. When the corners fit, the solid builder shrinks its canvas to the caps plus one
 * point per axis, and the caller stretches that middle point.
 */
#include "Zephra/Views/ZPRBorderDrawing.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace zephra {

namespace {

// Tolerance in points for treating two radii or insets as equal, or a radius as zero.
constexpr double kEpsilon = 0.001;

bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) < kEpsilon;
}

// The two points where the line through start and end meets the ellipse inscribed in box, ordered
// by x: the larger x first. A vertical line yields NaN points (callers keep their own point then).
std::pair<CGPoint, CGPoint> ellipseLineIntersections(const CGRect& box, CGPoint start, CGPoint end)
{
    // Semi-axes a and b and centre (cx, cy). Substituting y = m x + c into x²/a² + y²/b² = 1 gives
    // the two roots below. When the line misses the ellipse, a²m² + b² − c² is negative and sqrt
    // yields NaN, which callers also treat as no intersection.
    double a = box.width / 2, b = box.height / 2;
    double cx = box.x + a, cy = box.y + b;
    // In the ellipse's own frame, the line is y = m x + c.
    double x1 = start.x - cx, y1 = start.y - cy, x2 = end.x - cx, y2 = end.y - cy;
    double m = (y2 - y1) / (x2 - x1);
    double c = y1 - m * x1;
    double a2 = a * a, b2 = b * b;
    double denominator = a2 * m * m + b2;
    double root = a * b * std::sqrt(a2 * m * m + b2 - c * c);
    double xFirst = (-a2 * m * c + root) / denominator;
    double xSecond = (-a2 * m * c - root) / denominator;
    return { { xFirst + cx, m * xFirst + c + cy }, { xSecond + cx, m * xSecond + c + cy } };
}

bool isNaNPoint(CGPoint p)
{
    return std::isnan(p.x) || std::isnan(p.y);
}

double roundToPixels(double value, double scale)
{
    // For example, an inset of 1.3 points at scale 2 becomes round(2.6) / 2 = 1.5.
    return std::round(value * scale) / scale;
}

// Accumulates side polygons and fills each run of one colour with a single fill.
class SideFiller {
public:
    explicit SideFiller(std::vector<ZPRBorderDrawingStep>& steps)
        : m_steps(steps)
    {
    }
    // A polygon joins the current path while its colour matches the previous one; the first call
    // or a change of colour flushes the run before. An unset colour still starts a run of its own,
    // so it separates runs but is never filled.
    void add(const std::optional<ZPRRGBA>& color, std::vector<CGPoint> polygon)
    {
        if (!m_started || color != m_color) {
            flush();
            m_color = color;
            m_started = true;
        }
        m_path.append(Path::polygon(polygon));
    }
    void flush()
    {
        // An unset colour or an empty path emits nothing. The path is reset either way, so the
        // next run starts empty.
        if (m_color && !m_path.isEmpty())
            m_steps.emplace_back(ZPRBorderFill { m_path, *m_color });
        m_path = {};
    }

private:
    // Refers to the caller's step list, which must outlive the filler.
    std::vector<ZPRBorderDrawingStep>& m_steps;
    std::optional<ZPRRGBA> m_color;
    bool m_started = false;
    Path m_path;
};

std::shared_ptr<const ZPRBorderImage> solidBorderImage(CGSize viewSize, const ZPRCornerRadii& radii, UIEdgeInsets insets,
    const ZPRBorderColors& colors, const std::optional<ZPRRGBA>& backgroundColor, bool drawToEdge, double scale)
{
    // 1. Corner insets, and insets on whole device pixels.
    const ZPRCornerInsets cornerInsets = ZPRGetCornerInsets(radii, insets);
    const bool hasCornerRadii = radii.topLeft > kEpsilon || radii.topRight > kEpsilon || radii.bottomLeft > kEpsilon
        || radii.bottomRight > kEpsilon;
    // Corner insets were already computed from the unrounded insets; only the insets are snapped
    // to device pixels.
    insets = { roundToPixels(insets.top, scale), roundToPixels(insets.left, scale), roundToPixels(insets.bottom, scale),
        roundToPixels(insets.right, scale) };

    // 2. Whether the caps fit, so that the middle may stretch.
    const CGSize tl = cornerInsets.topLeft, tr = cornerInsets.topRight, bl = cornerInsets.bottomLeft,
                 br = cornerInsets.bottomRight;
    // Each check pairs one corner with its diagonal opposite on each axis. For example, width 100,
    // left and right insets of 2, and tl and br widths of 10 give 24 ≤ 100, so that pair fits.
    const bool stretchable = insets.left + tl.width + insets.right + br.width <= viewSize.width
        && insets.left + bl.width + insets.right + tr.width <= viewSize.width
        && insets.top + tl.height + insets.bottom + br.height <= viewSize.height
        && insets.top + tr.height + insets.bottom + bl.height <= viewSize.height;

    // 3. Cap insets.
    UIEdgeInsets caps { insets.top + std::max(tl.height, tr.height), insets.left + std::max(tl.width, bl.width),
        insets.bottom + std::max(bl.height, br.height), insets.right + std::max(br.width, tr.width) };
    // With any rounded corner, each axis takes its larger cap for both ends; for example, a left
    // cap of 12 and a right cap of 4 both become 12.
    if (hasCornerRadii) {
        caps.left = caps.right = std::max(caps.left, caps.right);
        caps.top = caps.bottom = std::max(caps.top, caps.bottom);
    }

    // 4. Size and opacity.
    const CGSize size = stretchable ? CGSize { caps.left + 1 + caps.right, caps.top + 1 + caps.bottom } : viewSize;
    // Opaque only when a fully opaque background covers every pixel. Rounded corners not drawn to
    // the edge leave transparent pixels outside the outline.
    const bool opaque = backgroundColor && backgroundColor->alpha == 1 && (drawToEdge || !hasCornerRadii);
    const CGRect rect { 0, 0, size.width, size.height };
    // Steps apply in order, so the background fill goes in before the clip and is not limited to
    // the ring.
    std::vector<ZPRBorderDrawingStep> steps;

    // 5. Background inside the outline.
    Path outline = drawToEdge ? Path::rect(rect) : ZPRPathCreateWithRoundedRect(rect, ZPRGetCornerInsets(radii, {}));
    if (backgroundColor)
        steps.emplace_back(ZPRBorderFill { outline, *backgroundColor });

    // 6. Only the ring between the outline and the inner outline is painted from here on.
    steps.emplace_back(ZPRBorderClip { outline, ZPRPathCreateWithRoundedRect(rectInset(rect, insets), cornerInsets) });

    // With rounded corners not drawn to the edge, the sides are filled separately even when all
    // colours match.
    if ((drawToEdge || !hasCornerRadii) && ZPRBorderColorsAreEqual(colors)) {
        // 7. One colour: fill the ring at once.
        if (colors.left)
            steps.emplace_back(ZPRBorderFill { outline, *colors.left });
    } else {
        // 8. Sides meet along the lines from each outer corner to its inner join point.
        const double w = size.width, h = size.height;
        // Inner corners of the ring before joining. For example, w 40, h 20 and insets of 2 give
        // topLeft (2,2) and bottomRight (38,18).
        CGPoint topLeft { insets.left, insets.top };
        CGPoint bottomLeft { insets.left, h - insets.bottom };
        CGPoint topRight { w - insets.right, insets.top };
        CGPoint bottomRight { w - insets.right, h - insets.bottom };
        // Moves point to where the line from the canvas corner through it crosses the inner
        // corner's ellipse, so adjacent sides meet on the curve. A corner with no inner radius, or
        // a NaN intersection, keeps the square point.
        auto join = [](CGPoint& point, CGSize corner, CGRect box, CGPoint outer, bool takeFirst) {
            if (corner.width <= 0 || corner.height <= 0)
                return;
            auto [first, second] = ellipseLineIntersections(box, outer, point);
            CGPoint chosen = takeFirst ? first : second;
            if (!isNaNPoint(chosen))
                point = chosen;
        };
        // Left corners take the smaller-x intersection and right corners the larger, which is the
        // one nearer the outer canvas corner.
        join(topLeft, tl, { topLeft.x, topLeft.y, tl.width * 2, tl.height * 2 }, { 0, 0 }, false);
        join(bottomLeft, bl, { bottomLeft.x, bottomLeft.y - bl.height * 2, bl.width * 2, bl.height * 2 }, { 0, h }, false);
        join(topRight, tr, { topRight.x - tr.width * 2, topRight.y, tr.width * 2, tr.height * 2 }, { w, 0 }, true);
        join(bottomRight, br, { bottomRight.x - br.width * 2, bottomRight.y - br.height * 2, br.width * 2, br.height * 2 },
            { w, h }, true);

        // Sides are added right, bottom, left, top, and only consecutive sides of one colour share
        // a fill. Each side is a quadrilateral from two canvas corners to two joined inner points,
        // and a side whose inset is 0 adds nothing.
        SideFiller filler(steps);
        if (insets.right > 0)
            filler.add(colors.right, { { w, 0 }, topRight, bottomRight, { w, h } });
        if (insets.bottom > 0)
            filler.add(colors.bottom, { { 0, h }, bottomLeft, bottomRight, { w, h } });
        if (insets.left > 0)
            filler.add(colors.left, { { 0, 0 }, topLeft, bottomLeft, { 0, h } });
        if (insets.top > 0)
            filler.add(colors.top, { { 0, 0 }, topLeft, topRight, { w, 0 } });
        // Emits the last run, which add never flushes on its own.
        filler.flush();
    }

    // 9. Stretch the middle when the caps fit.
    return std::make_shared<ZPRBorderImage>(size, scale, opaque, stretchable ? std::optional(caps) : std::nullopt, std::move(steps));
}

std::shared_ptr<const ZPRBorderImage> dashedBorderImage(ZPRBorderStyle style, CGSize viewSize, const ZPRCornerRadii& radii,
    const UIEdgeInsets& insets, const ZPRBorderColors& colors, const std::optional<ZPRRGBA>& backgroundColor, bool drawToEdge,
    double scale)
{
    // The border is a single stroked outline, so it needs one colour and one width for all sides.
    if (!ZPRBorderColorsAreEqual(colors) || !ZPRBorderInsetsAreEqual(insets)) {
        ZPRLogWarn("Unsupported dashed / dotted border style");
        return nullptr;
    }
    const double lineWidth = insets.top;
    if (lineWidth <= 0)
        return nullptr;

    const bool hasCornerRadii = radii.topLeft > kEpsilon || radii.topRight > kEpsilon || radii.bottomLeft > kEpsilon
        || radii.bottomRight > kEpsilon;
    const bool opaque = backgroundColor && backgroundColor->alpha == 1 && (drawToEdge || !hasCornerRadii);
    const CGRect rect { 0, 0, viewSize.width, viewSize.height };
    const ZPRCornerInsets outerCorners = ZPRGetCornerInsets(radii, {});
    std::vector<ZPRBorderDrawingStep> steps;
    if (backgroundColor) {
        Path outline = drawToEdge ? Path::rect(rect) : ZPRPathCreateWithRoundedRect(rect, outerCorners);
        steps.emplace_back(ZPRBorderFill { std::move(outline), *backgroundColor });
    }
    if (colors.top) {
        // The stroke is centred on a path inset by half its width, so it lies wholly inside the
        // view. For example, width 4 strokes 2 points in, with dashes and gaps of 12 when dashed
        // and 4 when dotted.
        double half = lineWidth / 2;
        double dash = style == ZPRBorderStyle::Dashed ? 3 * lineWidth : lineWidth;
        steps.emplace_back(ZPRBorderStroke { ZPRPathCreateWithRoundedRect(rectInset(rect, { half, half, half, half }), outerCorners),
            lineWidth, *colors.top, { dash, dash } });
    }
    // Without cap insets, the image is drawn at the view's full size and is not rounded to pixels.
    return std::make_shared<ZPRBorderImage>(viewSize, scale, opaque, std::nullopt, std::move(steps));
}

} // namespace

bool ZPRCornerRadiiAreEqual(const ZPRCornerRadii& r)
{
    return nearlyEqual(r.topLeft, r.topRight) && nearlyEqual(r.topLeft, r.bottomLeft) && nearlyEqual(r.topLeft, r.bottomRight);
}

bool ZPRBorderInsetsAreEqual(const UIEdgeInsets& i)
{
    return nearlyEqual(i.left, i.right) && nearlyEqual(i.left, i.top) && nearlyEqual(i.left, i.bottom);
}

bool ZPRBorderColorsAreEqual(const ZPRBorderColors& c)
{
    // Colours compare exactly, with unset equal to unset; radii and insets compare within kEpsilon
    // instead.
    return c.left == c.right && c.left == c.top && c.left == c.bottom;
}

ZPRCornerInsets ZPRGetCornerInsets(const ZPRCornerRadii& r, const UIEdgeInsets& i)
{
    // For example, radius 10 with a left inset of 4 and a top inset of 12 gives an inner corner of
    // (6, 0).
    auto reduce = [](double radius, double inset) { return std::max(0.0, radius - inset); };
    return { { reduce(r.topLeft, i.left), reduce(r.topLeft, i.top) }, { reduce(r.topRight, i.right), reduce(r.topRight, i.top) },
        { reduce(r.bottomLeft, i.left), reduce(r.bottomLeft, i.bottom) },
        { reduce(r.bottomRight, i.right), reduce(r.bottomRight, i.bottom) } };
}

Path ZPRPathCreateWithRoundedRect(const CGRect& rect, const ZPRCornerInsets& corners)
{
    return Path::roundedRect(rect, corners);
}

std::shared_ptr<const ZPRBorderImage> ZPRGetBorderImage(ZPRBorderStyle style, CGSize viewSize, const ZPRCornerRadii& radii,
    const UIEdgeInsets& insets, const ZPRBorderColors& colors, std::optional<ZPRRGBA> backgroundColor, bool drawToEdge,
    double scale)
{
    // Unset, and any value outside the listed enumerators, reaches the final return of none.
    switch (style) {
    case ZPRBorderStyle::Solid:
        return solidBorderImage(viewSize, radii, insets, colors, backgroundColor, drawToEdge, scale);
    case ZPRBorderStyle::Dotted:
    case ZPRBorderStyle::Dashed:
        return dashedBorderImage(style, viewSize, radii, insets, colors, backgroundColor, drawToEdge, scale);
    case ZPRBorderStyle::Unset:
        break;
    }
    return nullptr;
}

} // namespace zephra

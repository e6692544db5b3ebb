/*
 * Builds outlines as ordered element lists: the factories assemble rectangles, polygons and
 * rounded rectangles from moveTo, lineTo, addEllipticalArc and close, which only append.
 * boundingBox() walks the elements and widens the box by each point, using arc ends and the
 * quarter-turn points an arc passes.
 */
#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zephra {

Path Path::rect(const CGRect& r)
{
    // Corners in screen order: top-left, top-right, bottom-right, bottom-left.
    return polygon({ { r.x, r.y }, { r.x + r.width, r.y }, { r.x + r.width, r.y + r.height }, { r.x, r.y + r.height } });
}

Path Path::roundedRect(const CGRect& r, const CornerRadiiSizes& radii)
{
    // The upper limit is floored at 0 so std::clamp keeps low <= high; a neighbour radius of 30 on
    // a width of 10 gives a limit of 0, and a negative radius also becomes 0.
    auto clamp = [](double value, double limit) { return std::clamp(value, 0.0, std::max(0.0, limit)); };
    // Each radius is limited by its neighbour's requested radius on the same axis, so that the two
    // arcs of one side never cross.
    CGSize topLeft { clamp(radii.topLeft.width, r.width - radii.topRight.width),
        clamp(radii.topLeft.height, r.height - radii.bottomLeft.height) };
    // Limits use the neighbour's requested radius, not its clamped one: two top radii of 80 on a
    // width of 100 each become 20.
    CGSize topRight { clamp(radii.topRight.width, r.width - radii.topLeft.width),
        clamp(radii.topRight.height, r.height - radii.bottomRight.height) };
    CGSize bottomLeft { clamp(radii.bottomLeft.width, r.width - radii.bottomRight.width),
        clamp(radii.bottomLeft.height, r.height - radii.topLeft.height) };
    CGSize bottomRight { clamp(radii.bottomRight.width, r.width - radii.bottomLeft.width),
        clamp(radii.bottomRight.height, r.height - radii.topRight.height) };

    constexpr double pi = std::numbers::pi;
    double minX = r.x, minY = r.y, maxX = r.x + r.width, maxY = r.y + r.height;
    Path path;
    // Each corner's quarter arc sits inside the corner, centred one radius in from both edges;
    // angles increase clockwise on screen, so top-left runs from pi to 3pi/2.
    path.addEllipticalArc({ minX + topLeft.width, minY + topLeft.height }, topLeft.width, topLeft.height, pi, 3 * pi / 2);
    // The end angle 0 is below the start; boundingBox() wraps this to a quarter-turn sweep.
    path.addEllipticalArc({ maxX - topRight.width, minY + topRight.height }, topRight.width, topRight.height, 3 * pi / 2, 0);
    path.addEllipticalArc(
        { maxX - bottomRight.width, maxY - bottomRight.height }, bottomRight.width, bottomRight.height, 0, pi / 2);
    path.addEllipticalArc({ minX + bottomLeft.width, maxY - bottomLeft.height }, bottomLeft.width, bottomLeft.height, pi / 2, pi);
    path.close();
    return path;
}

Path Path::polygon(const std::vector<CGPoint>& points)
{
    Path path;
    // No points gives an empty path, with no Close.
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.close();
    return path;
}

void Path::moveTo(CGPoint point)
{
    m_elements.emplace_back(MoveTo { point });
}

void Path::lineTo(CGPoint point)
{
    m_elements.emplace_back(LineTo { point });
}

void Path::addEllipticalArc(CGPoint center, double radiusX, double radiusY, double startAngle, double endAngle)
{
    m_elements.emplace_back(EllipticalArc { center, radiusX, radiusY, startAngle, endAngle });
}

void Path::close()
{
    m_elements.emplace_back(Close {});
}

void Path::append(const Path& other)
{
    // Elements are appended as they are, so the other path's moveTo and close still start and end
    // its own subpaths.
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
}

CGRect Path::boundingBox() const
{
    // Starting from opposite infinities lets the first point set both ends of each range.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    auto include = [&](CGPoint p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    constexpr double twoPi = 2 * std::numbers::pi;
    for (const Element& element : m_elements) {
        if (auto* move = std::get_if<MoveTo>(&element)) {
            include(move->point);
        } else if (auto* line = std::get_if<LineTo>(&element)) {
            include(line->point);
        } else if (auto* arc = std::get_if<EllipticalArc>(&element)) {
            auto pointAt = [&](double angle) {
                return CGPoint { arc->center.x + arc->radiusX * std::cos(angle), arc->center.y + arc->radiusY * std::sin(angle) };
            };
            // The arc runs clockwise (increasing angle) from start to end; besides its ends, it
            // reaches an extreme at each multiple of a quarter turn it passes.
            double sweep = std::fmod(arc->endAngle - arc->startAngle, twoPi);
            // A sweep that is 0 or negative is wrapped up by a full turn: start 3pi/2 and end 0
            // give fmod(-3pi/2) + 2pi = pi/2, and equal angles count as a whole ellipse.
            if (sweep <= 0)
                sweep += twoPi;
            include(pointAt(arc->startAngle));
            include(pointAt(arc->startAngle + sweep));
            double quarter = twoPi / 4;
            // Starts at the first multiple of a quarter turn at or after the start angle and stops
            // before the end, which is already included; for start pi and sweep pi/2 it visits
            // only pi.
            for (double angle = std::ceil(arc->startAngle / quarter) * quarter; angle < arc->startAngle + sweep; angle += quarter)
                include(pointAt(angle));
        }
    }
    // No point was included (an empty path or only Close elements), so the result is an empty
    // rectangle.
    if (minX > maxX)
        return {};
    return { minX, minY, maxX - minX, maxY - minY };
}

} // namespace zephra

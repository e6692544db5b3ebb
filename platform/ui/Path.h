#pragma once

// A vector outline made of straight segments and elliptical arcs, used for shadow paths, masks and
// the drawing records a view leaves in its layer's contents. The painter turns it into pixels; here
// it is only a description, compared by value so that setters can tell when nothing changed.

#include "platform/graphics/Geometry.h"

#include <variant>
#include <vector>

namespace zephra {

// Horizontal and vertical radii of the four corners of a rounded rectangle.
struct CornerRadiiSizes {
    CGSize topLeft;
    CGSize topRight;
    CGSize bottomLeft;
    CGSize bottomRight;
    friend bool operator==(const CornerRadiiSizes&, const CornerRadiiSizes&) = default;
};

class Path {
public:
    struct MoveTo {
        CGPoint point;
        friend bool operator==(const MoveTo&, const MoveTo&) = default;
    };
    struct LineTo {
        CGPoint point;
        friend bool operator==(const LineTo&, const LineTo&) = default;
    };
    // An arc of the ellipse with these radii around center, from startAngle to endAngle (radians,
    // measured clockwise on screen from the positive x axis), drawn clockwise. A radius of 0 flattens
    // the arc onto a line.
    struct EllipticalArc {
        CGPoint center;
        double radiusX = 0;
        double radiusY = 0;
        double startAngle = 0;
        double endAngle = 0;
        friend bool operator==(const EllipticalArc&, const EllipticalArc&) = default;
    };
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };
    using Element = std::variant<MoveTo, LineTo, EllipticalArc, Close>;

    static Path rect(const CGRect&);
    // One closed path of four elliptical quarter arcs, clockwise from the top-left corner. Each
    // corner's horizontal radius is clamped to [0, width - the horizontal radius of its horizontal
    // neighbour], its vertical radius to [0, height - the vertical radius of its vertical neighbour].
    static Path roundedRect(const CGRect&, const CornerRadiiSizes&);
    // A closed polygon through the points in order.
    static Path polygon(const std::vector<CGPoint>&);

    void moveTo(CGPoint);
    void lineTo(CGPoint);
    void addEllipticalArc(CGPoint center, double radiusX, double radiusY, double startAngle, double endAngle);
    void close();
    // Appends every element of other (its subpaths stay separate).
    void append(const Path& other);

    const std::vector<Element>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }
    // The smallest rectangle holding every point the path passes through.
    CGRect boundingBox() const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> m_elements;
};

} // namespace zephra

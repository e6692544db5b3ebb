/*
 * Value types for positions, extents, insets and transforms, each with memberwise exact equality.
 * The 4x4 transform stores sixteen doubles row by row. It builds identity, translation, scale and
 * axis-angle rotation matrices. It multiplies them for row vectors, so translations sit in the
 * fourth row. A default CATransform3D is the identity; a default CGAffineTransform is all zeros.
 */
#pragma once

// Plain geometry values of the native side: points, sizes, rectangles, edge insets, 2D affine
// transforms and 4x4 transforms. A 4x4 transform multiplies row vectors (a point is [x y z 1] on
// the left), so A * B applies A first, then B.

#include <cmath>

namespace zephra {

struct CGPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

struct UIEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

// The rasteriser maps x to a * x + c * y + tx; a zero-initialised value maps every point to the
// origin, not to itself.
struct CGAffineTransform {
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double tx = 0;
    double ty = 0;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const CLLocationCoordinate2D&, const CLLocationCoordinate2D&) = default;
};

// Defaults to the identity.
struct CATransform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static CATransform3D identity() { return {}; }
    // In the fourth row because a row vector [x y z 1] picks it up: translation(2, 3, 0) maps (1,
    // 1, 0) to (3, 4, 0).
    static CATransform3D translation(double x, double y, double z)
    {
        CATransform3D t;
        t.m41 = x;
        t.m42 = y;
        t.m43 = z;
        return t;
    }
    static CATransform3D scale(double x, double y, double z)
    {
        CATransform3D t;
        t.m11 = x;
        t.m22 = y;
        t.m33 = z;
        return t;
    }
    // A rotation by angle radians about the axis (x, y, z), which is normalised first.
    static CATransform3D rotation(double angle, double x, double y, double z)
    {
        double length = std::sqrt(x * x + y * y + z * z);
        // A zero axis has no direction, so no rotation is made instead of dividing by zero.
        if (length == 0)
            return {};
        x /= length;
        y /= length;
        z /= length;
        double c = std::cos(angle);
        double s = std::sin(angle);
        double k = 1 - c;
        CATransform3D t;
        // For a quarter turn about z this gives m12 = 1 and m21 = -1, so [1 0 0 1] becomes [0 1 0
        // 1], carrying the x axis onto y.
        t.m11 = c + k * x * x;
        t.m12 = k * x * y + s * z;
        t.m13 = k * x * z - s * y;
        t.m21 = k * x * y - s * z;
        t.m22 = c + k * y * y;
        t.m23 = k * y * z + s * x;
        t.m31 = k * x * z + s * y;
        t.m32 = k * y * z - s * x;
        t.m33 = c + k * z * z;
        return t;
    }

    // Indexes the fields row-major in declaration order: at(3, 0) is m41.
    double& at(int row, int column) { return (&m11)[row * 4 + column]; }
    double at(int row, int column) const { return (&m11)[row * 4 + column]; }
    // Exact comparison: any rounding left by arithmetic makes it false.
    bool isIdentity() const { return *this == CATransform3D {}; }

    // Since p * (A * B) equals (p * A) * B, translation(1, 0, 0) * scale(2, 2, 2) sends the origin
    // to (1, 0, 0), then to (2, 0, 0).
    friend CATransform3D operator*(const CATransform3D& a, const CATransform3D& b)
    {
        CATransform3D result;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a.at(row, k) * b.at(k, column);
                result.at(row, column) = sum;
            }
        }
        return result;
    }
    friend bool operator==(const CATransform3D&, const CATransform3D&) = default;
};

} // namespace zephra

/*
 * Turns script values into layout values, angles and 3D transforms. YGValue reads numbers as
 * points and strings as "auto" or percentages, and convertToRadians accepts "deg" and "rad"
 * suffixes. CATransform3D folds a list of single-key operation objects into one matrix. It uses
 * convertToRadians for angles, nonZeroScale for scale factors and CATransform3DFromMatrix for raw
 * 4x4 arrays. Malformed input is logged through logConvertError and yields the default value
 * instead of failing.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"

#include "Zephra/Base/Logging/ZPRLog.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace zephra {

namespace {

// The 32-bit float epsilon: a scale of 0 would make the transform singular.
constexpr double kMinimumScale = 1.1920928955078125e-7;

double nonZeroScale(const dynamic& value)
{
    double scale = ZPRNumberReading(value);
    // Only the magnitude is tested, and the replacement is always positive: 0 or -1e-9 become
    // 1.1920928955078125e-7, while -2 and 0.5 pass through unchanged.
    return std::fabs(scale) < kMinimumScale ? kMinimumScale : scale;
}

} // namespace

zephra::YGValue ZPRConvert::YGValue(const dynamic& value)
{
    if (value.isNull())
        return {};
    // Booleans take the same path as numbers and become point values.
    if (value.isNumber() || value.isBool())
        return zephra::YGValue::point(static_cast<float>(ZPRNumberReading(value)));
    if (value.isString()) {
        const std::string& text = value.getString();
        if (text == "auto")
            return zephra::YGValue::autoValue();
        // Only a trailing % selects a percentage, so any other string, such as "10pt", falls
        // through to the error below.
        if (text.ends_with('%'))
            return zephra::YGValue::percent(static_cast<float>(ZPRNumberReading(value)));
        logConvertError(value, "a YGValue. Did you forget the % or pt suffix?");
        return {};
    }
    logConvertError(value, "a YGValue.");
    return {};
}

double ZPRConvert::convertToRadians(const dynamic& value)
{
    if (value.isString()) {
        const std::string& text = value.getString();
        if (text.ends_with("deg"))
            return ZPRNumberReading(dynamic(text.substr(0, text.size() - 3))) * std::numbers::pi / 180;
        if (text.ends_with("rad"))
            return ZPRNumberReading(dynamic(text.substr(0, text.size() - 3)));
    }
    // Numbers, and strings without either suffix, are taken as radians already.
    return ZPRNumberReading(value);
}

zephra::CATransform3D ZPRConvert::CATransform3DFromMatrix(const dynamic& value)
{
    zephra::CATransform3D transform;
    if (value.isNull())
        return transform;
    if (!value.isArray()) {
        logConvertError(value, "a CATransform3D. Expected array for transform matrix.");
        return transform;
    }
    if (value.size() != 16) {
        logConvertError(value, "a CATransform3D. Expected 4x4 matrix array.");
        return transform;
    }
    for (int i = 0; i < 16; ++i)
        transform.at(i / 4, i % 4) = CGFloat(value[i]);
    return transform;
}

zephra::CATransform3D ZPRConvert::CATransform3D(const dynamic& value)
{
    using Transform = zephra::CATransform3D;
    if (value.isNull())
        return {};
    if (!value.isArray()) {
        logConvertError(value, "a CATransform3D. Did you pass something other than an array?");
        return {};
    }
    // A flat array of 16 numbers is read as a raw matrix. Only the first element's type is checked
    // to tell it apart from a list of operations.
    if (value.size() == 16 && value[0].isNumber()) {
        ZPRLogWarn("[ZPRConvert CATransform3D:] has deprecated a matrix as input. Pass an array of configs (which can contain a matrix key) "
                   "instead.");
        return CATransform3DFromMatrix(value);
    }

    Transform transform;
    for (const dynamic& operation : value.getArray()) {
        // One malformed entry discards everything gathered so far and yields the identity
        // transform.
        if (!operation.isObject() || operation.size() != 1) {
            logConvertError(value, "a CATransform3D. You must specify exactly one property per transform object.");
            return {};
        }
        const auto& [name, argument] = operation.items().front();
        // Each operation acts on a point before those already accumulated.
        if (name == "matrix") {
            transform = CATransform3DFromMatrix(argument) * transform;
        } else if (name == "perspective") {
            Transform perspective;
            // The argument is the perspective distance: 1000 gives m34 = -0.001.
            perspective.m34 = -1 / ZPRNumberReading(argument);
            transform = perspective * transform;
        } else if (name == "rotateX") {
            transform = Transform::rotation(convertToRadians(argument), 1, 0, 0) * transform;
        } else if (name == "rotateY") {
            transform = Transform::rotation(convertToRadians(argument), 0, 1, 0) * transform;
        } else if (name == "rotate" || name == "rotateZ") {
            transform = Transform::rotation(convertToRadians(argument), 0, 0, 1) * transform;
        } else if (name == "scale") {
            double scale = nonZeroScale(argument);
            transform = Transform::scale(scale, scale, 1) * transform;
        } else if (name == "scaleX") {
            transform = Transform::scale(nonZeroScale(argument), 1, 1) * transform;
        } else if (name == "scaleY") {
            transform = Transform::scale(1, nonZeroScale(argument), 1) * transform;
        } else if (name == "translate") {
            // Missing coordinates count as 0.
            auto coordinate = [&](size_t index) {
                // get_ptr yields null for an index past the end, so [10, 20] translates by (10,
                // 20, 0).
                const dynamic* element = argument.get_ptr(index);
                return element ? ZPRNumberReading(*element) : 0.0;
            };
            transform = Transform::translation(coordinate(0), coordinate(1), coordinate(2)) * transform;
        } else if (name == "translateX") {
            transform = Transform::translation(ZPRNumberReading(argument), 0, 0) * transform;
        } else if (name == "translateY") {
            transform = Transform::translation(0, ZPRNumberReading(argument), 0) * transform;
        } else if (name == "skewX") {
            Transform skew;
            // The tangent is taken in float precision, so "45deg" puts about 1 into m21.
            skew.m21 = std::tan(static_cast<float>(convertToRadians(argument)));
            transform = skew * transform;
        } else if (name == "skewY") {
            Transform skew;
            skew.m12 = std::tan(static_cast<float>(convertToRadians(argument)));
            transform = skew * transform;
        } else {
            // Unknown names are logged and skipped, and the loop goes on with the remaining
            // operations.
            ZPRLogError("Unsupported transform type for a CATransform3D: %s.", name.c_str());
        }
    }
    return transform;
}

} // namespace zephra

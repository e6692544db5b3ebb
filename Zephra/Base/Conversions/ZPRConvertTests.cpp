/*
 * Checks the ZPRConvert conversions by their results: scalar readings, objects and lists of the
 * wrong kind, ZPRConvertList, structures, colours, layout values, transforms, enumerations, dates,
 * text repair and JSON, the converter registry, and URLs. Most tests hold a ZPRCapturedLog for
 * their whole body, so they can assert which error or warning text a refused value produced. Where
 * a conversion must stay silent, the test compares error counts instead. Tables of cases use
 * SCOPED_TRACE so a failure names its row. Two tests change process-wide state, the colour
 * appearance and the resource directory, through setter calls.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "platform/ui/Accessibility.h"

#include "Zephra/Base/Conversions/ZPRConvertList.h"
#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Base/Conversions/ZPRCxxConvert.h"
#include "Zephra/Base/Logging/ZPRCapturedLog.h"
#include "platform/foundation/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zephra {
namespace {

// NaN never compares equal, not even to itself, so rows holding it are checked with std::isnan
// rather than ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ZPRConvert, ScalarsReadNumbersTextsAndHostileValues)
{
    // One input plus the result each scalar conversion should give for it, in the order the loop
    // checks them: BOOL, Double, Int, Int64, UInt64.
    struct Case {
        const char* name;
        dynamic value;
        bool boolean;
        double number;
        int32_t int32;
        int64_t int64;
        uint64_t uint64;
    };
    // The rows pin the rounding rules. Fractions truncate toward zero (2.75 and -2.75 give 2 and
    // -2). Out-of-range values clamp to the target's limits, and the unsigned reading turns every
    // negative into 0. NaN reads as 0 in the integer types. Text is read from its leading number
    // after spaces and a sign, so " +12.5abc" gives 12.5, while "yes" is true for BOOL yet 0 as a
    // number. Text past the int64 range stops at INT64_MAX even for UInt64, whereas the number
    // 1e300 gives UINT64_MAX.
    const Case cases[] = {
        { "nil", nullptr, false, 0, 0, 0, 0 },
        { "integer", 42, true, 42, 42, 42, 42 },
        { "fraction", 2.75, true, 2.75, 2, 2, 2 },
        { "negativeFraction", -2.75, true, -2.75, -2, -2, 0 },
        { "boolean", true, true, 1, 1, 1, 1 },
        { "nan", kNaN, true, kNaN, 0, 0, 0 },
        { "huge", 1e300, true, 1e300, INT32_MAX, INT64_MAX, UINT64_MAX },
        { "hugeNegative", -1e300, true, -1e300, INT32_MIN, INT64_MIN, 0 },
        { "int64Max", dynamic(INT64_MAX), true, 9.223372036854775807e18, INT32_MAX, INT64_MAX, static_cast<uint64_t>(INT64_MAX) },
        { "textNumber", " +12.5abc", true, 12.5, 12, 12, 12 },
        { "textLeadingZeros", "-0042", true, -42, -42, -42, 0 },
        { "textYes", "  yes", true, 0, 0, 0, 0 },
        { "textTrue", "-00True", true, 0, 0, 0, 0 },
        { "textNo", "no", false, 0, 0, 0, 0 },
        { "textZero", "000", false, 0, 0, 0, 0 },
        { "textHugeInteger", "99999999999999999999999", true, 1e23, INT32_MAX, INT64_MAX, static_cast<uint64_t>(INT64_MAX) },
        { "array", dynamic::array(1), false, 0, 0, 0, 0 },
        { "object", dynamic::object("a", 1), false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZPRConvert::BOOL(c.value), c.boolean);
        double number = ZPRConvert::Double(c.value);
        // Passes on an exact match or when both sides are NaN. Streaming number shows the actual
        // value when the check fails.
        EXPECT_TRUE(number == c.number || (std::isnan(number) && std::isnan(c.number))) << number;
        EXPECT_EQ(ZPRConvert::Int(c.value), c.int32);
        EXPECT_EQ(ZPRConvert::Int64(c.value), c.int64);
        EXPECT_EQ(ZPRConvert::UInt64(c.value), c.uint64);
    }
    // 1500 becomes 1.5, so NSTimeInterval reads its input as milliseconds and returns seconds.
    EXPECT_EQ(ZPRConvert::NSTimeInterval(1500), 1.5);
    // The expectation is the float nearest 0.1, not the double, so Float narrows its reading.
    EXPECT_EQ(ZPRConvert::Float(0.1), 0.1f);
}

TEST(ZPRConvert, ObjectsOfTheWrongKindGiveNilAndTheError)
{
    ZPRCapturedLog log;
    EXPECT_EQ(ZPRConvert::NSString("text"), "text");
    EXPECT_EQ(ZPRConvert::NSString(5), std::nullopt);
    // The message names the value and its JSON type as well as the target.
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "JSON value '5' of type int64 cannot be converted to NSString"));
    EXPECT_EQ(ZPRConvert::NSNumber(true), 1.0);
    // NSNumber accepts bools and numbers but refuses numeric text.
    EXPECT_EQ(ZPRConvert::NSNumber("5"), std::nullopt);
    // Containers of the wrong kind give a null dynamic rather than none.
    EXPECT_EQ(ZPRConvert::NSDictionary(dynamic::array()), dynamic(nullptr));
    EXPECT_EQ(ZPRConvert::NSArray(dynamic::object()), dynamic(nullptr));
    EXPECT_EQ(ZPRConvert::NSStringArray(dynamic::array("a", "b")), (std::vector<std::string> { "a", "b" }));
    // One element of the wrong kind refuses the whole list, and a nested list fails the same way
    // when one of its members is not a list.
    EXPECT_EQ(ZPRConvert::NSStringArray(dynamic::array("a", 5)), std::nullopt);
    EXPECT_EQ(ZPRConvert::NSStringArrayArray(dynamic::array(dynamic::array("a"), "b")), std::nullopt);
    EXPECT_EQ(ZPRConvert::NSNumberArray(dynamic::array(1, 2.5)), (std::vector<double> { 1, 2.5 }));
    EXPECT_EQ(ZPRConvert::NSDictionaryArray(dynamic::array(dynamic::object(), 1)), std::nullopt);
    // Elements are compared by value, so 1.0 counts as a duplicate of 1, and the first occurrences
    // keep their order.
    EXPECT_EQ(ZPRConvert::NSSet(dynamic::array(1, 2, 1, 1.0)), (std::vector<dynamic> { 1, 2 }));
    // Negative indexes are dropped, and duplicates merge into a sorted set.
    EXPECT_EQ(ZPRConvert::NSIndexSet(dynamic::array(3, 1, -4, 3)), (std::set<uint64_t> { 1, 3 }));
    // Text becomes its UTF-8 bytes, two for this accented letter.
    EXPECT_EQ(ZPRConvert::NSData("é"), std::string("\xC3\xA9"));
    // Counted here so the next lines can show that a null input logs nothing.
    size_t errors = log.count(ZPRLogLevelError);
    EXPECT_EQ(ZPRConvert::NSString(nullptr), std::nullopt);
    EXPECT_EQ(log.count(ZPRLogLevelError), errors) << "nil is not an error";

    dynamic withNull = dynamic::object("keep", 1);
    withNull.insert("drop", nullptr);
    withNull.insert("list", dynamic::array(1, nullptr, dynamic::object("x", nullptr)));
    // Nulls are removed from objects and lists at every depth. The inner object, emptied this way,
    // stays as {}.
    EXPECT_EQ(toJson(ZPRConvert::NSPropertyList(withNull)), R"({"keep":1,"list":[1,{}]})");
}

// Null and values that are not lists give none under either choice; a bad element is left out or
// refuses the whole list, and only a refused or malformed list is reported under the list's name.
TEST(ZPRConvertList, SkipsOrRefusesABadElement)
{
    // Accepts only even integers; the text "4" and odd numbers give none. It logs nothing itself,
    // so any error a case expects comes from ZPRConvertList.
    auto evenNumber = [](const dynamic& element) -> std::optional<int64_t> {
        if (element.isInt() && element.getInt() % 2 == 0)
            return element.getInt();
        return std::nullopt;
    };
    using Evens = std::optional<std::vector<int64_t>>;
    struct Case {
        const char* name;
        dynamic input;
        ZPRBadElement badElement;
        Evens expected;
        bool reportsList;
    };
    // allBadSkipped and empty show that an empty list is still a value, not none. Only the refused
    // and not-a-list rows expect the list's own error.
    const Case cases[] = {
        { "goodSkip", dynamic::array(2, 4), ZPRBadElement::Skip, Evens { { 2, 4 } }, false },
        { "goodRefuse", dynamic::array(2, 4), ZPRBadElement::Refuse, Evens { { 2, 4 } }, false },
        { "badSkipped", dynamic::array(3, 2, "4", 4), ZPRBadElement::Skip, Evens { { 2, 4 } }, false },
        { "badRefused", dynamic::array(2, 3, 4), ZPRBadElement::Refuse, std::nullopt, true },
        { "allBadSkipped", dynamic::array(1, 3), ZPRBadElement::Skip, Evens { std::vector<int64_t> {} }, false },
        { "empty", dynamic::array(), ZPRBadElement::Refuse, Evens { std::vector<int64_t> {} }, false },
        { "nilSkip", nullptr, ZPRBadElement::Skip, std::nullopt, false },
        { "nilRefuse", nullptr, ZPRBadElement::Refuse, std::nullopt, false },
        { "notAListSkip", dynamic::object("a", 2), ZPRBadElement::Skip, std::nullopt, true },
        { "notAListRefuse", 2, ZPRBadElement::Refuse, std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case, so reportsList reflects only this row's conversion.
        ZPRCapturedLog log;
        EXPECT_EQ(ZPRConvertList<int64_t>(c.input, "EvenList", c.badElement, evenNumber), c.expected);
        EXPECT_EQ(log.contains(ZPRLogLevelError, "cannot be converted to EvenList"), c.reportsList);
    }
}

TEST(ZPRConvert, StructuresFromListsDictionariesAndOtherValues)
{
    ZPRCapturedLog log;
    // CGPoint accepts a two-element list or an object with x and y.
    EXPECT_EQ(ZPRConvert::CGPoint(dynamic::array(3, 4)), (CGPoint { 3, 4 }));
    dynamic point = dynamic::object("x", 3);
    point.insert("y", 4);
    EXPECT_EQ(ZPRConvert::CGPoint(point), (CGPoint { 3, 4 }));
    // Null, a short list and a null element all read as 0, and a text element is read as a number.
    // None of these logs anything, as the zero count below confirms.
    EXPECT_EQ(ZPRConvert::CGPoint(nullptr), (CGPoint { 0, 0 }));
    EXPECT_EQ(ZPRConvert::CGPoint(dynamic::array(3)), (CGPoint { 3, 0 }));
    EXPECT_EQ(ZPRConvert::CGPoint(dynamic::array(nullptr, "7")), (CGPoint { 0, 7 }));
    EXPECT_EQ(log.count(ZPRLogLevelError), 0u);
    // Text is not split into coordinates: it gives the zero point and logs a conversion error.
    EXPECT_EQ(ZPRConvert::CGPoint("3,4"), (CGPoint { 0, 0 }));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "JSON value '3,4' of type string cannot be converted to CGPoint"));
    // A single number fills all four insets.
    EXPECT_EQ(ZPRConvert::UIEdgeInsets(5), (UIEdgeInsets { 5, 5, 5, 5 }));
    // Elements past the fourth are ignored.
    EXPECT_EQ(ZPRConvert::CGRect(dynamic::array(1, 2, 3, 4, 5)), (CGRect { 1, 2, 3, 4 }));
    EXPECT_EQ(ZPRConvert::CGAffineTransform(dynamic::array(1, 0, 0, 1, 10, 20)), (CGAffineTransform { 1, 0, 0, 1, 10, 20 }));
}

TEST(ZPRConvert, Colours)
{
    ZPRCapturedLog log;
    // Resolves under the default appearance so that static colours can be compared by component.
    // The components are red, green, blue, alpha.
    auto rgba = [](const dynamic& value) { return ZPRConvert::UIColor(value)->resolvedColor({}); };
    // Integers are ARGB. 0xFF0000FF has alpha FF and blue FF, giving opaque blue, and 0x80FF0000
    // is red at alpha 128/255.
    EXPECT_EQ(rgba(0xFF0000FF), (ZPRRGBA { 0, 0, 1, 1 }));
    EXPECT_EQ(rgba(0x80FF0000), (ZPRRGBA { 1, 0, 0, 128 / 255.0 }));
    // As a signed 32-bit integer, 0xFF0000FF is 4278190335 - 2^32 = -16776961, and it gives the
    // same colour.
    EXPECT_EQ(rgba(-16776961), (ZPRRGBA { 0, 0, 1, 1 })) << "the script's signed view of 0xFF0000FF";
    // A list holds red, green, blue and an optional alpha, already in 0 to 1. Alpha defaults to 1
    // and missing channels to 0.
    EXPECT_EQ(rgba(dynamic::array(1, 0, 0)), (ZPRRGBA { 1, 0, 0, 1 }));
    EXPECT_EQ(rgba(dynamic::array(1, 0, 0, 0.5)), (ZPRRGBA { 1, 0, 0, 0.5 }));
    EXPECT_EQ(rgba(dynamic::array(1)), (ZPRRGBA { 1, 0, 0, 1 }));
    EXPECT_EQ(ZPRConvert::UIColor(nullptr), std::nullopt);

    // Semantic names may be given with or without the Color suffix.
    EXPECT_EQ(ZPRConvert::UIColor(dynamic::object("semantic", "label")), ZPRConvert::UIColor(dynamic::object("semantic", "labelColor")));
    auto label = ZPRConvert::UIColor(dynamic::object("semantic", "label"));
    // The appearance pair is dark mode first, then high contrast. Label resolves to black in light
    // mode and white in dark mode.
    EXPECT_EQ(label->resolvedColor({ false, false }), (ZPRRGBA { 0, 0, 0, 1 }));
    EXPECT_EQ(label->resolvedColor({ true, false }), (ZPRRGBA { 1, 1, 1, 1 }));
    // From a list of semantic names, the first one known is used: "nope" is passed over for
    // systemBrown.
    EXPECT_EQ(rgba(dynamic::object("semantic", dynamic::array("nope", "systemBrown"))), ZPRRGBA::fromARGB(0xFFA2845E));

    // An unknown name logs the accepted names. A list with no known name, and a value of any other
    // kind, each log their own message.
    EXPECT_EQ(ZPRConvert::UIColor(dynamic::object("semantic", "nope")), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a UIColor.  Expected one of the following values: clear, clearColor, darkText"));
    EXPECT_EQ(ZPRConvert::UIColor(dynamic::object("semantic", dynamic::array("nope"))), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a UIColor.  None of the names in the array were one of the following values: "));
    EXPECT_EQ(ZPRConvert::UIColor(dynamic::object("semantic", 3)), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Expected either a single name or an array of names but got something else."));

    // A dynamic colour holds one colour per appearance; only light, dark and high-contrast dark
    // are given here.
    dynamic appearances = dynamic::object("light", 0xFFFFFFFF);
    appearances.insert("dark", 0xFF000000);
    appearances.insert("highContrastDark", 0xFF111111);
    auto dynamicColor = ZPRConvert::UIColor(dynamic::object("dynamic", appearances));
    ASSERT_TRUE(dynamicColor && dynamicColor->isDynamic());
    EXPECT_EQ(dynamicColor->resolvedColor({ false, false }), ZPRRGBA::fromARGB(0xFFFFFFFF));
    // With no high-contrast light entry, the light colour is used.
    EXPECT_EQ(dynamicColor->resolvedColor({ false, true }), ZPRRGBA::fromARGB(0xFFFFFFFF)) << "no high-contrast light variant";
    EXPECT_EQ(dynamicColor->resolvedColor({ true, false }), ZPRRGBA::fromARGB(0xFF000000));
    EXPECT_EQ(dynamicColor->resolvedColor({ true, true }), ZPRRGBA::fromARGB(0xFF111111));
    // CGColor resolves at once against the process-wide appearance, so setting dark gives the dark
    // entry. The reset afterwards puts later tests back on the default appearance.
    ZPRSetCurrentColorAppearance({ true, false });
    EXPECT_EQ(ZPRConvert::CGColor(dynamic::object("dynamic", appearances)), ZPRRGBA::fromARGB(0xFF000000));
    ZPRSetCurrentColorAppearance({});

    // A dynamic object holding only a light entry is refused.
    EXPECT_EQ(ZPRConvert::UIColor(dynamic::object("dynamic", dynamic::object("light", 1))), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a UIColor. Expected an iOS dynamic appearance aware color."));
    EXPECT_EQ(ZPRConvert::UIColor(dynamic::object("other", 1)), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a UIColor. Expected an iOS semantic color or dynamic appearance aware color."));
    // Colour names are not parsed here; the message points to converting them on the script side
    // first.
    EXPECT_EQ(ZPRConvert::UIColor("red"), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a UIColor. Did you forget to call processColor() on the JS side?"));
    // The list skips the text element and keeps the two integers.
    EXPECT_EQ(ZPRConvert::CGColorArray(dynamic::array(0xFF000000, "red", 0xFFFFFFFF))->size(), 2u);
}

TEST(ZPRConvert, LayoutValuesAndAngles)
{
    ZPRCapturedLog log;
    struct Case {
        dynamic value;
        YGValue expected;
    };
    // A number is points, "50%" a percent and "auto" the auto value. Null, "12pt" and a list give
    // the default YGValue, and the last two log the errors checked below.
    const Case cases[] = {
        { 12, YGValue::point(12) },
        { "50%", YGValue::percent(50) },
        { "auto", YGValue::autoValue() },
        { nullptr, YGValue {} },
        { "12pt", YGValue {} },
        { dynamic::array(), YGValue {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toJson(c.value));
        EXPECT_EQ(ZPRConvert::YGValue(c.value), c.expected);
    }
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "cannot be converted to a YGValue. Did you forget the % or pt suffix?"));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "of type array cannot be converted to a YGValue."));
    // "deg" values are converted to radians, while "rad" values and plain numbers are taken as
    // radians already.
    EXPECT_DOUBLE_EQ(ZPRConvert::convertToRadians("90deg"), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(ZPRConvert::convertToRadians("2rad"), 2);
    EXPECT_DOUBLE_EQ(ZPRConvert::convertToRadians(1), 1);
}

TEST(ZPRConvert, Transforms)
{
    ZPRCapturedLog log;
    // Builds a transform list in which each operation is an object with a single key.
    auto ops = [](std::initializer_list<std::pair<const char*, dynamic>> list) {
        dynamic operations = dynamic::array();
        for (const auto& [name, value] : list)
            operations.push_back(dynamic::object(name, value));
        return operations;
    };
    // A scale of 0 does not give 0: m11 and m22 hold the small positive value checked below.
    CATransform3D scaled = ZPRConvert::CATransform3D(ops({ { "translateX", 10 }, { "scale", 0 } }));
    EXPECT_EQ(scaled.m11, 1.1920928955078125e-7);
    EXPECT_EQ(scaled.m22, 1.1920928955078125e-7);
    EXPECT_EQ(scaled.m41, 10) << "the scale acts first, then the translation";

    // A 90-degree rotation puts sin in m12 and -sin in m21. The cosine terms are 0 only up to
    // rounding, hence the tolerance.
    CATransform3D rotated = ZPRConvert::CATransform3D(ops({ { "rotate", "90deg" } }));
    EXPECT_NEAR(rotated.m11, 0, 1e-12);
    EXPECT_NEAR(rotated.m12, 1, 1e-12);
    EXPECT_NEAR(rotated.m21, -1, 1e-12);
    // A bare number is read as radians.
    EXPECT_NEAR(ZPRConvert::CATransform3D(ops({ { "rotate", 1 } })).m12, std::sin(1.0), 1e-12);
    // A perspective distance d sets m34 to -1/d.
    EXPECT_EQ(ZPRConvert::CATransform3D(ops({ { "perspective", 1000 } })).m34, -1.0 / 1000);
    // A one-element translate list moves along x only.
    CATransform3D translated = ZPRConvert::CATransform3D(ops({ { "translate", dynamic::array(5) } }));
    EXPECT_EQ(translated, CATransform3D::translation(5, 0, 0));
    // A skewX of 45 degrees puts its tangent, 1, in m21.
    EXPECT_NEAR(ZPRConvert::CATransform3D(ops({ { "skewX", "45deg" } })).m21, 1, 1e-6);

    // An object whose single key names no operation, or one with two keys, is skipped with an
    // error and leaves the identity.
    EXPECT_TRUE(ZPRConvert::CATransform3D(dynamic::array(dynamic::object("a", 1))).isIdentity());
    dynamic twoEntries = dynamic::object("a", 1);
    twoEntries.insert("b", 2);
    EXPECT_TRUE(ZPRConvert::CATransform3D(dynamic::array(twoEntries)).isIdentity());
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a CATransform3D. You must specify exactly one property per transform object."));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Unsupported transform type for a CATransform3D: a."));
    // A value that is not a list gives the identity.
    EXPECT_TRUE(ZPRConvert::CATransform3D("x").isIdentity());
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a CATransform3D. Did you pass something other than an array?"));

    // Sixteen numbers, 0 to 15, are taken as the matrix itself, row by row. So m42 (row 4, column
    // 2) is element 3*4 + 1 = 13, and this form logs a deprecation warning.
    dynamic matrix = dynamic::array();
    for (int i = 0; i < 16; ++i)
        matrix.push_back(i);
    EXPECT_EQ(ZPRConvert::CATransform3D(matrix).m42, 13);
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "has deprecated a matrix as input"));
    // Fewer than sixteen numbers give the identity and an error.
    EXPECT_TRUE(ZPRConvert::CATransform3DFromMatrix(dynamic::array(1, 2)).isIdentity());
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "a CATransform3D. Expected 4x4 matrix array."));
}

TEST(ZPRConvert, Enumerations)
{
    ZPRCapturedLog log;
    // A name gives its table code, and a number that is a code passes through unchanged.
    EXPECT_EQ(ZPRConvert::NSTextAlignment("center"), 1);
    EXPECT_EQ(ZPRConvert::NSTextAlignment(2), 2);
    // An unknown name falls back to the default 4 without logging. An unknown number, by contrast,
    // logs the codes in table order.
    EXPECT_EQ(ZPRConvert::NSTextAlignment("sideways"), 4);
    EXPECT_EQ(log.count(ZPRLogLevelError), 0u) << "an unknown name is silent";
    EXPECT_EQ(ZPRConvert::NSTextAlignment(9), 4);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Invalid NSTextAlignment '9'. should be one of: (4, 0, 1, 2, 3)"));
    EXPECT_EQ(ZPRConvert::NSTextAlignment(1.5), 4) << "a fraction is no table value";
    EXPECT_EQ(ZPRConvert::NSWritingDirection(nullptr), -1);
    // List forms OR their elements: "link" (2) and "address" (4) give 6. An empty list gives the
    // default 1, and "all" sets every bit.
    EXPECT_EQ(ZPRConvert::UIDataDetectorTypes(dynamic::array("link", "address")), 6u);
    EXPECT_EQ(ZPRConvert::UIDataDetectorTypes(dynamic::array()), 1u);
    EXPECT_EQ(ZPRConvert::UIDataDetectorTypes("all"), UINT64_MAX);
    EXPECT_EQ(ZPRConvert::UIAccessibilityTraits(dynamic::array("switch", "selected")), AccessibilityTraitSwitch | AccessibilityTraitSelected);
    // Null gives YGAlign's default, FlexStart, not Auto.
    EXPECT_EQ(ZPRConvert::YGAlign(nullptr), YGAlign::FlexStart);
    EXPECT_EQ(ZPRConvert::YGFlexDirection("row-reverse"), YGFlexDirection::RowReverse);
    // "hidden" maps to code 0, which converts to false.
    EXPECT_FALSE(ZPRConvert::css_backface_visibility_t("hidden"));
    // "numeric" is an alias for code 8.
    EXPECT_EQ(ZPRConvert::UIKeyboardType("numeric"), 8);
}

TEST(ZPRConvert, DatesLocalesAndTimeZones)
{
    ZPRCapturedLog log;
    EXPECT_EQ(ZPRConvert::NSDate(0)->time_since_epoch().count(), 0);
    // ISO text carries milliseconds. An offset of +01:00, with the clock one hour later, names the
    // same instant as the Z form.
    EXPECT_DOUBLE_EQ(ZPRConvert::NSDate("2020-01-02T03:04:05.678Z")->time_since_epoch().count(), 1577934245.678);
    EXPECT_DOUBLE_EQ(ZPRConvert::NSDate("2020-01-02T04:04:05.678+01:00")->time_since_epoch().count(), 1577934245.678);
    // A date without a time is refused, and the message spells out the expected format.
    EXPECT_EQ(ZPRConvert::NSDate("2020-01-02"), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError,
        "JSON String '2020-01-02' could not be interpreted as a date. Expected format: YYYY-MM-DD'T'HH:mm:ss.sssZ"));
    // A day that does not exist in that year is refused, not rolled over.
    EXPECT_EQ(ZPRConvert::NSDate("2021-02-29T00:00:00.000Z"), std::nullopt);
    EXPECT_EQ(ZPRConvert::NSDate(kNaN), std::nullopt);
    EXPECT_EQ(ZPRConvert::NSDate(dynamic::array()), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "cannot be converted to a date"));

    EXPECT_EQ(ZPRConvert::NSLocale("en_US"), (ZPRLocale { "en_US" }));
    // Locale text of only punctuation is refused with an error.
    EXPECT_EQ(ZPRConvert::NSLocale("!!"), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "JSON String '!!' could not be interpreted as a valid locale. "));
    // The number is taken as minutes and stored as seconds, so 120 gives 7200. A value far out of
    // range gives none.
    EXPECT_EQ(ZPRConvert::NSTimeZone(120), (ZPRTimeZone { 7200 }));
    EXPECT_EQ(ZPRConvert::NSTimeZone(1e300), std::nullopt);
}

TEST(ZPRConvert, TextRepairAndJson)
{
    ZPRCapturedLog log;
    // The literal is split after \xFF because a hex escape consumes every following hex digit, and
    // "\xFFc" would be one out-of-range escape.
    dynamic arguments = dynamic::array("a", std::string("b\xFF"
                                                        "c"),
        "d");
    dynamic converted = ZPRDynamicToValue(arguments);
    ASSERT_EQ(converted.size(), 3u) << "a bad string is repaired, never dropped";
    // The invalid byte becomes the three-byte UTF-8 replacement character, and the rest of the
    // string is kept.
    EXPECT_EQ(converted[1], dynamic("b\xEF\xBF\xBD"
                                    "c"));
    EXPECT_EQ(converted[2], dynamic("d"));

    // Every string of a nested value, keys included, however many containers it has.
    const std::string bad("x\xC0"), fixed("x\xEF\xBF\xBD");
    // Forty objects, each with a bad key and a bad string two lists deep. The expected value has
    // the same shape with every bad string repaired.
    dynamic nested = dynamic::array();
    dynamic expected = dynamic::array();
    for (int i = 0; i < 40; ++i) {
        nested.push_back(dynamic::object(bad, dynamic::array(i, dynamic::array(bad))));
        expected.push_back(dynamic::object(fixed, dynamic::array(i, dynamic::array(fixed))));
    }
    EXPECT_EQ(ZPRDynamicToValue(nested), expected);

    // Valid text gives the same value as parseJson.
    EXPECT_EQ(ZPRJSONParse("5"), dynamic(5));
    EXPECT_EQ(ZPRJSONParse(R"({"a":[1,null]})"), parseJson(R"({"a":[1,null]})"));
    std::optional<Error> error;
    // Malformed text gives none and fills the caller's error.
    EXPECT_EQ(ZPRJSONParse("{", &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "ZPRErrorDomain");
    // Invalid UTF-8 inside a JSON string is repaired rather than refused, and a warning is logged.
    EXPECT_EQ(ZPRJSONParse(std::string("\"\xFF\"")), dynamic("\xEF\xBF\xBD"));
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "ZPRJSONParse received the following string, which could not be losslessly converted"));
}

TEST(ZPRConvert, EveryOperationIsRegisteredByName)
{
    // Registry keys are the operation names followed by a colon.
    const char* names[] = { "id:", "BOOL:", "double:", "CGFloat:", "float:", "int:", "int64_t:", "NSInteger:", "uint64_t:", "NSUInteger:",
        "NSTimeInterval:", "NSString:", "NSNumber:", "NSArray:", "NSDictionary:", "NSStringArray:", "NSStringArrayArray:",
        "NSDictionaryArray:", "NSNumberArray:", "NSArrayArray:", "NSSet:", "NSData:", "NSIndexSet:", "NSPropertyList:",
        "NSURLRequestCachePolicy:", "NSDate:", "NSLocale:", "NSTimeZone:", "CGPoint:", "CGSize:", "CGRect:", "UIEdgeInsets:",
        "CGAffineTransform:", "UIColor:", "UIColorArray:", "CGColor:", "CGColorArray:", "YGValue:", "CATransform3D:",
        "CATransform3DFromMatrix:", "convertToRadians:", "NSLineBreakMode:", "NSTextAlignment:", "NSUnderlineStyle:", "ZPRBorderStyle:",
        "ZPRBorderCurve:", "ZPRTextDecorationLineType:", "NSWritingDirection:", "NSLineBreakStrategy:", "UITextAutocapitalizationType:",
        "UITextFieldViewMode:", "UIKeyboardType:", "UIDataDetectorTypes:", "WKDataDetectorTypes:", "UIKeyboardAppearance:",
        "UIReturnKeyType:", "UIViewContentMode:", "UIBarStyle:", "CGLineJoin:", "CGLineCap:", "css_backface_visibility_t:", "YGOverflow:",
        "YGDisplay:", "YGFlexDirection:", "YGJustify:", "YGAlign:", "YGDirection:", "YGPositionType:", "YGWrap:", "ZPRPointerEvents:",
        "ZPRAnimationType:", "UIAccessibilityTraits:", "CLLocationDegrees:", "CLLocationDistance:", "CLLocationCoordinate2D:",
        "JS_NativeWebSocketModule_SpecConnectOptions:", "JS_NativeShareModule_SpecShareContent:",
        "JS_NativePushNotificationManagerIOS_Notification:", "JS_NativePushNotificationManagerIOS_SpecRequestPermissionsPermission:",
        "JS_NativeNetworkingIOS_SpecSendRequestQuery:", "JS_NativeImageEditor_Options:", "JS_NativeImageEditor_OptionsDisplaySize:",
        "JS_NativeImageEditor_OptionsSize:", "JS_NativeImageEditor_OptionsOffset:", "JS_NativeFrameRateLogger_SpecSetGlobalOptionsOptions:",
        "JS_NativeExceptionsManager_ExceptionData:", "JS_NativeExceptionsManager_StackFrame:", "JS_NativeAnimatedTurboModule_EventMapping:",
        "JS_NativeAnimatedModule_EventMapping:", "JS_NativeAlertManager_Args:",
        "JS_NativeActionSheetManager_SpecShowShareActionSheetWithOptionsOptions:",
        "JS_NativeActionSheetManager_SpecShowActionSheetWithOptionsOptions:",
        "JS_NativeAccessibilityManager_SpecAnnounceForAccessibilityWithOptionsOptions:",
        "JS_NativeAccessibilityManager_SpecSetAccessibilityContentSizeMultipliersJSMultipliers:" };
    for (const char* name : names)
        EXPECT_TRUE(ZPRConverterNamed(name)) << name;
    EXPECT_FALSE(ZPRConverterNamed("NoSuchType:"));

    // The registry stays open: later parts add their own.
    ZPRRegisterConverter("ZPRTestWidth:", ZPRConverter::make(std::function<double(const dynamic&)>([](const dynamic& value) {
        // The registered converter doubles its reading, so converting 4 through the registry gives
        // 8. Registering at run time is enough for the lookup to find it.
        return ZPRNumberReading(value) * 2;
    })));
    EXPECT_EQ(ZPRConverterNamed("ZPRTestWidth:")->convert<double>(4), 8);
}

} // namespace
} // namespace zephra

namespace zephra {
namespace {

TEST(ZPRConvert, URLsAndRequests)
{
    ZPRCapturedLog log;
    // Relative paths resolve under this directory for the rest of the test.
    ZPRSetApplicationResourceDirectory("/app/resources");
    EXPECT_EQ(ZPRConvert::NSURL("https://example.com/a?b=1")->absoluteString(), "https://example.com/a?b=1");
    // Text without a scheme is a file path, relative to the resource directory.
    EXPECT_EQ(ZPRConvert::NSURL("images/a.png")->absoluteString(), "file:///app/resources/images/a.png");
    // filePath decodes percent escapes in the path.
    EXPECT_EQ(ZPRConvert::NSURL("/tmp/a%20b.png")->filePath(), "/tmp/a b.png");
    // A leading ~ expands from HOME, which is set here for this scope.
    ScopedEnvironmentVariable home("HOME", "/home/someone");
    EXPECT_EQ(ZPRConvert::NSURL("~/x.txt")->filePath(), "/home/someone/x.txt");
    // A space in a web URL does not make it invalid.
    EXPECT_TRUE(ZPRConvert::NSURL("https://example.com/a b"));
    EXPECT_EQ(ZPRConvert::NSURL(nullptr), std::nullopt);
    EXPECT_EQ(ZPRConvert::NSURL(5), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "cannot be converted to a valid URL"));
    // The list keeps the text element and drops the number.
    EXPECT_EQ(ZPRConvert::NSURLArray(dynamic::array("a", 5))->size(), 1u);

    // ZPRFileURL needs a file URL that names something existing. A plain path is first turned into
    // a file URL, as the message shows, and the root directory passes.
    EXPECT_EQ(ZPRConvert::ZPRFileURL("https://example.com/"), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "URI must be a local file, 'https://example.com/' isn't."));
    EXPECT_EQ(ZPRConvert::ZPRFileURL("/no/such/file"), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "File 'file:///no/such/file' could not be found."));
    EXPECT_TRUE(ZPRConvert::ZPRFileURL("/"));

    // Only uri is required, and method defaults to GET.
    auto plain = ZPRConvert::NSURLRequest(dynamic::object("uri", "https://example.com/"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->method, "GET");
    dynamic post = dynamic::object("uri", "https://example.com/");
    post.insert("method", "post");
    post.insert("cache", "reload");
    post.insert("headers", dynamic::object("X-A", "1"));
    // The method is upper-cased, and cache goes through the NSURLRequestCachePolicy table, so
    // "reload" gives 1.
    auto request = ZPRConvert::NSURLRequest(post);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->cachePolicy, 1);
    EXPECT_EQ(request->headers.size(), 1u);
    // One header value that is not text drops all headers, not just that one, and logs an error. A
    // request is still returned.
    post.insert("headers", dynamic::object("X-B", 2));
    EXPECT_TRUE(ZPRConvert::NSURLRequest(post)->headers.empty());
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Values of HTTP headers passed must be  of type string. Value of header 'X-B' is not a string."));
    // With a bundle name, the path resolves inside <bundle>.bundle under the resource directory.
    dynamic bundled = dynamic::object("uri", "a.png");
    bundled.insert("bundle", "Assets");
    EXPECT_EQ(ZPRConvert::NSURLRequest(bundled)->url.absoluteString(), "file:///app/resources/Assets.bundle/a.png");
    // A list gives none and logs an error.
    EXPECT_EQ(ZPRConvert::NSURLRequest(dynamic::array()), std::nullopt);
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "cannot be converted to a valid URLRequest"));
    EXPECT_TRUE(ZPRConverterNamed("NSURLRequest:") && ZPRConverterNamed("ZPRFileURLArray:"));
}

} // namespace
} // namespace zephra

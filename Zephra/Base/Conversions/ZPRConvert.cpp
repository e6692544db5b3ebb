/*
 * Turns script values of type dynamic into the engine's native values, one static ZPRConvert
 * operation per type name. Numeric operations share one path: ZPRNumberReading reads any kind as a
 * double, with texts parsed by leadingDouble, while integer targets go through integerReading so
 * that integer values and integer texts keep their exact digits. Object operations check the
 * value's kind, treat null as nil without a message, and report other kinds through
 * logConvertError, which formats the value with ZPRDescribeValue. List operations hand an element
 * converter to ZPRConvertList, and struct operations fill a zeroed double array through
 * convertStructFields.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"

#include "Zephra/Base/Conversions/ZPRConvertList.h"
#include "Zephra/Base/Conversions/ZPRNumberCast.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zephra {

namespace {

// Accepts only these six ASCII characters, whatever the current C locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Drops leading white space only; trailing text is left to the readers, which stop at the first
// character they cannot use.
std::string_view skipSpace(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

// The leading decimal number of a text, 0 when there is none.
double leadingDouble(std::string_view text)
{
    text = skipSpace(text);
    // std::from_chars accepts a leading '-' but not a '+', so one '+' is dropped here and "+2.5"
    // reads as 2.5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double number = 0;
    // Reads the longest prefix that forms a number in fixed or scientific notation, so "12px"
    // gives 12.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small to hold: keep the sign, saturating to infinity or zero.
        bool negative = !text.empty() && text.front() == '-';
        std::string_view digits = text.substr(negative ? 1 : 0);
        size_t exponent = digits.find_first_of("eE");
        // Only a '-' right after the 'e' or 'E' marks an underflow: "1e-400" gives 0, while
        // "-1e999" gives negative infinity.
        bool tiny = exponent != std::string_view::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
        double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    (void)end;
    // Any other error, such as text that starts with a letter, gives 0; end is unused because
    // trailing text is allowed.
    return error == std::errc() ? number : 0;
}

// The leading integer of a text (white space, a sign, digits), saturated; 0 when there is none.
int64_t leadingInteger(std::string_view text)
{
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    // overflow is set only when another digit follows a magnitude above (UINT64_MAX - 9) / 10,
    // about 1.8e18, so the true value then exceeds 1.8e19 and lies past either int64 bound; later
    // digits are skipped, not added.
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    // The magnitude 2^63 is handled apart because negating it as an int64 would overflow:
    // "-9223372036854775808" gives the minimum exactly and "-9223372036854775809" saturates to it.
    if (negative) {
        if (overflow || magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return std::numeric_limits<int64_t>::min();
        return magnitude == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                                           : -static_cast<int64_t>(magnitude);
    }
    // For example, "  +42abc" gives 42 and "99999999999999999999" gives the int64 maximum.
    if (overflow || magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

// Integers keep their exact value; other readings go through the double reading.
template <typename Integer>
Integer integerReading(const dynamic& value)
{
    // An Int64 value goes straight to the cast, with no trip through double that would round
    // values above 2^53.
    if (value.isInt())
        return ZPRSaturatingCast<Integer>(value.getInt());
    // Texts are parsed as integers for the same reason: "9007199254740993" keeps its last digit,
    // and "3.9" gives 3 by stopping at the dot.
    if (value.isString())
        return ZPRSaturatingCast<Integer>(leadingInteger(value.getString()));
    // Other kinds use the number reading, so true gives 1 and null, arrays and objects give 0.
    return ZPRSaturatingCast<Integer>(ZPRNumberReading(value));
}

// Element converter for kind-checked lists: a copy of the value when its kind matches, otherwise
// nullopt, which ZPRConvertList takes as a bad element.
std::optional<dynamic> ofKind(const dynamic& value, dynamic::Type type)
{
    if (value.type() == type)
        return value;
    return std::nullopt;
}

// Recurses through objects and arrays, dropping null entries and elements at every depth: [1,
// null, {"a": null}] gives [1, {}]. Scalars, including a top-level null, come back unchanged.
dynamic withoutNulls(const dynamic& value)
{
    if (value.isObject()) {
        dynamic result = dynamic::object();
        for (const auto& [key, entry] : value.items()) {
            if (!entry.isNull())
                result.insert(key, withoutNulls(entry));
        }
        return result;
    }
    if (value.isArray()) {
        dynamic result = dynamic::array();
        for (const dynamic& element : value.getArray()) {
            if (!element.isNull())
                result.push_back(withoutNulls(element));
        }
        return result;
    }
    return value;
}

} // namespace

double ZPRNumberReading(const dynamic& value)
{
    switch (value.type()) {
    case dynamic::Type::Bool:
        return value.getBool() ? 1 : 0;
    case dynamic::Type::Int64:
        return static_cast<double>(value.getInt());
    case dynamic::Type::Double:
        return value.getDouble();
    case dynamic::Type::String:
        return leadingDouble(value.getString());
    // Null, arrays and objects read as 0.
    default:
        return 0;
    }
}

std::string ZPRDescribeValue(const dynamic& value)
{
    // Texts are returned without JSON quoting, so a message shows 'abc' rather than JSON text.
    if (value.isString())
        return value.getString();
    if (value.isDouble()) {
        double number = value.getDouble();
        // Whole doubles print as integers, so 3.0 gives "3"; the 1e15 bound keeps the int64 cast
        // in range, and NaN, infinities and fractions fall through to toJson.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return std::to_string(static_cast<int64_t>(number));
    }
    return toJson(value);
}

void ZPRConvert::logConvertError(const dynamic& value, const std::string& target)
{
    ZPRLogError("JSON value '%s' of type %s cannot be converted to %s", ZPRDescribeValue(value).c_str(), value.typeName(), target.c_str());
}

dynamic ZPRConvert::id(const dynamic& value)
{
    return value;
}

bool ZPRConvert::BOOL(const dynamic& value)
{
    // Non-text values are true when their number reading is nonzero, so 2 and true give true while
    // null and objects give false.
    if (!value.isString())
        return ZPRNumberReading(value) != 0;
    // Texts skip white space, one sign and leading zeros, then test the first remaining character:
    // "  -007" gives true, "000" and "" give false, "0.5" stops at '.' and gives false, and "yes"
    // or "True" give true.
    std::string_view text = skipSpace(value.getString());
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

double ZPRConvert::Double(const dynamic& value)
{
    return ZPRNumberReading(value);
}

double ZPRConvert::CGFloat(const dynamic& value)
{
    return ZPRNumberReading(value);
}

float ZPRConvert::Float(const dynamic& value)
{
    return static_cast<float>(ZPRNumberReading(value));
}

int32_t ZPRConvert::Int(const dynamic& value)
{
    return integerReading<int32_t>(value);
}

int64_t ZPRConvert::Int64(const dynamic& value)
{
    return integerReading<int64_t>(value);
}

int64_t ZPRConvert::NSInteger(const dynamic& value)
{
    return integerReading<int64_t>(value);
}

uint64_t ZPRConvert::UInt64(const dynamic& value)
{
    return integerReading<uint64_t>(value);
}

uint64_t ZPRConvert::NSUInteger(const dynamic& value)
{
    return integerReading<uint64_t>(value);
}

double ZPRConvert::NSTimeInterval(const dynamic& value)
{
    // For example, 1500 gives 1.5.
    return ZPRNumberReading(value) / 1000;
}

std::optional<std::string> ZPRConvert::NSString(const dynamic& value)
{
    if (value.isString())
        return value.getString();
    // Null means nil and gives nullopt silently; only other kinds are logged, here and in the
    // operations below.
    if (!value.isNull())
        logConvertError(value, "NSString");
    return std::nullopt;
}

std::optional<double> ZPRConvert::NSNumber(const dynamic& value)
{
    // Booleans count as numbers and read as 0 or 1, while a numeric text such as "5" is refused.
    if (value.isNumber() || value.isBool())
        return ZPRNumberReading(value);
    if (!value.isNull())
        logConvertError(value, "NSNumber");
    return std::nullopt;
}

dynamic ZPRConvert::NSArray(const dynamic& value)
{
    if (value.isArray())
        return value;
    if (!value.isNull())
        logConvertError(value, "NSArray");
    return nullptr;
}

dynamic ZPRConvert::NSDictionary(const dynamic& value)
{
    if (value.isObject())
        return value;
    if (!value.isNull())
        logConvertError(value, "NSDictionary");
    return nullptr;
}

std::optional<std::vector<std::string>> ZPRConvert::NSStringArray(const dynamic& value)
{
    // A non-text element makes the lambda answer nullopt, which ZPRConvertList handles under the
    // Refuse rule.
    return ZPRConvertList<std::string>(value, "NSStringArray", ZPRBadElement::Refuse, [](const dynamic& element) -> std::optional<std::string> {
        if (element.isString())
            return element.getString();
        return std::nullopt;
    });
}

std::optional<std::vector<std::vector<std::string>>> ZPRConvert::NSStringArrayArray(const dynamic& value)
{
    return ZPRConvertList<std::vector<std::string>>(value, "NSStringArrayArray", ZPRBadElement::Refuse, [](const dynamic& element) {
        // Non-array elements answer nullopt; arrays go through NSStringArray, so inner lists are
        // held to the same rules and a nullopt from one counts as a bad outer element.
        return element.isArray() ? NSStringArray(element) : std::nullopt;
    });
}

std::optional<std::vector<dynamic>> ZPRConvert::NSDictionaryArray(const dynamic& value)
{
    return ZPRConvertList<dynamic>(value, "NSDictionaryArray", ZPRBadElement::Refuse, [](const dynamic& element) { return ofKind(element, dynamic::Type::Object); });
}

std::optional<std::vector<double>> ZPRConvert::NSNumberArray(const dynamic& value)
{
    return ZPRConvertList<double>(value, "NSNumberArray", ZPRBadElement::Refuse, [](const dynamic& element) -> std::optional<double> {
        if (element.isNumber() || element.isBool())
            return ZPRNumberReading(element);
        return std::nullopt;
    });
}

std::optional<std::vector<dynamic>> ZPRConvert::NSArrayArray(const dynamic& value)
{
    return ZPRConvertList<dynamic>(value, "NSArrayArray", ZPRBadElement::Refuse, [](const dynamic& element) { return ofKind(element, dynamic::Type::Array); });
}

std::optional<std::vector<dynamic>> ZPRConvert::NSSet(const dynamic& value)
{
    // Every element is accepted here; only the de-duplication below sets NSSet apart from a plain
    // list.
    auto elements = ZPRConvertList<dynamic>(value, "NSSet", ZPRBadElement::Refuse, [](const dynamic& element) { return std::optional(element); });
    if (!elements)
        return std::nullopt;
    std::vector<dynamic> distinct;
    // Each element is compared with dynamic's == against those kept so far, so the first
    // occurrence keeps its place: [1, 2, 1] gives [1, 2].
    for (dynamic& element : *elements) {
        if (std::find(distinct.begin(), distinct.end(), element) == distinct.end())
            distinct.push_back(std::move(element));
    }
    return distinct;
}

std::optional<std::string> ZPRConvert::NSData(const dynamic& value)
{
    if (value.isString())
        return value.getString();
    if (!value.isNull())
        logConvertError(value, "NSData");
    return std::nullopt;
}

std::optional<std::set<uint64_t>> ZPRConvert::NSIndexSet(const dynamic& value)
{
    auto indexes = ZPRConvertList<uint64_t>(value, "NSIndexSet", ZPRBadElement::Skip, [](const dynamic& element) -> std::optional<uint64_t> {
        // Elements go through Int64, so the text "4" gives index 4.
        int64_t index = Int64(element);
        // An index set holds no negative indexes.
        if (index < 0) {
            logConvertError(element, "an index");
            return std::nullopt;
        }
        return static_cast<uint64_t>(index);
    });
    if (!indexes)
        return std::nullopt;
    // std::set sorts and merges repeats, so [3, 1, 3] gives {1, 3}.
    return std::set<uint64_t>(indexes->begin(), indexes->end());
}

dynamic ZPRConvert::NSPropertyList(const dynamic& value)
{
    return withoutNulls(value);
}

void ZPRConvert::convertStructFields(const char* typeName, std::initializer_list<const char*> fieldNames, double* fields, const dynamic& value)
{
    size_t count = fieldNames.size();
    // Zero-filling first makes every field the value does not supply read as 0; fields must have
    // room for one double per field name.
    std::fill(fields, fields + count, 0.0);
    if (value.isArray()) {
        const dynamic::Array& elements = value.getArray();
        // Fields are taken by position: extra elements are ignored and missing ones stay 0, so [5]
        // as a CGPoint gives (5, 0).
        for (size_t i = 0; i < count && i < elements.size(); ++i)
            fields[i] = CGFloat(elements[i]);
    } else if (value.isObject()) {
        size_t i = 0;
        // Fields are taken by name: {"y": 2} gives (0, 2), and unknown keys are ignored.
        for (const char* name : fieldNames) {
            if (const dynamic* entry = value.get_ptr(name))
                fields[i] = CGFloat(*entry);
            ++i;
        }
    } else if (!value.isNull()) {
        logConvertError(value, typeName);
    }
}

zephra::CGPoint ZPRConvert::CGPoint(const dynamic& value)
{
    double f[2];
    convertStructFields("CGPoint", { "x", "y" }, f, value);
    return { f[0], f[1] };
}

zephra::CGSize ZPRConvert::CGSize(const dynamic& value)
{
    double f[2];
    convertStructFields("CGSize", { "width", "height" }, f, value);
    return { f[0], f[1] };
}

zephra::CGRect ZPRConvert::CGRect(const dynamic& value)
{
    double f[4];
    convertStructFields("CGRect", { "x", "y", "width", "height" }, f, value);
    return { f[0], f[1], f[2], f[3] };
}

zephra::UIEdgeInsets ZPRConvert::UIEdgeInsets(const dynamic& value)
{
    // A single number sets all four sides, so 8 gives an inset of 8 on each side.
    if (value.isNumber()) {
        double inset = ZPRNumberReading(value);
        return { inset, inset, inset, inset };
    }
    double f[4];
    convertStructFields("UIEdgeInsets", { "top", "left", "bottom", "right" }, f, value);
    return { f[0], f[1], f[2], f[3] };
}

zephra::CGAffineTransform ZPRConvert::CGAffineTransform(const dynamic& value)
{
    double f[6];
    convertStructFields("CGAffineTransform", { "a", "b", "c", "d", "tx", "ty" }, f, value);
    return { f[0], f[1], f[2], f[3], f[4], f[5] };
}

double ZPRConvert::CLLocationDegrees(const dynamic& value)
{
    return Double(value);
}

double ZPRConvert::CLLocationDistance(const dynamic& value)
{
    return Double(value);
}

zephra::CLLocationCoordinate2D ZPRConvert::CLLocationCoordinate2D(const dynamic& value)
{
    // Each coordinate is read through Double, so a numeric text such as "12.5" also works.
    return { Double(value.getDefault("latitude")), Double(value.getDefault("longitude")) };
}

} // namespace zephra

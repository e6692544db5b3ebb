#include "Zephra/Base/Conversions/ZPRConvert.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/Conversions/ZPRNumberCast.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zephra {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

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
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small to hold: keep the sign, saturating to infinity or zero.
        bool negative = !text.empty() && text.front() == '-';
        std::string_view digits = text.substr(negative ? 1 : 0);
        size_t exponent = digits.find_first_of("eE");
        bool tiny = exponent != std::string_view::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
        double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    (void)end;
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
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    if (negative) {
        if (overflow || magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return std::numeric_limits<int64_t>::min();
        return magnitude == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                                          : -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

// Integers keep their exact value; other readings go through the double reading.
template <typename Integer>
Integer integerReading(const dynamic& value)
{
    if (value.isInt())
        return ZPRSaturatingCast<Integer>(value.getInt());
    if (value.isString())
        return ZPRSaturatingCast<Integer>(leadingInteger(value.getString()));
    return ZPRSaturatingCast<Integer>(ZPRNumberReading(value));
}

template <typename Element, typename Convert>
std::optional<std::vector<Element>> typedList(const dynamic& value, const char* target, Convert convert)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        ZPRConvert::logConvertError(value, target);
        return std::nullopt;
    }
    std::vector<Element> result;
    result.reserve(value.size());
    for (const dynamic& element : value.getArray()) {
        auto converted = convert(element);
        if (!converted) {
            ZPRConvert::logConvertError(value, target);
            return std::nullopt;
        }
        result.push_back(std::move(*converted));
    }
    return result;
}

std::optional<dynamic> ofKind(const dynamic& value, dynamic::Type type)
{
    if (value.type() == type)
        return value;
    return std::nullopt;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool readDigits(std::string_view& text, size_t count, int& result)
{
    if (text.size() < count)
        return false;
    result = 0;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}

bool readCharacter(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

// yyyy-MM-dd'T'HH:mm:ss.SSS followed by "Z" or a "+hh:mm" / "-hh:mm" offset.
std::optional<double> parseDate(std::string_view text)
{
    int year, month, day, hour, minute, second, millisecond;
    if (!readDigits(text, 4, year) || !readCharacter(text, '-') || !readDigits(text, 2, month) || !readCharacter(text, '-')
        || !readDigits(text, 2, day) || !readCharacter(text, 'T') || !readDigits(text, 2, hour) || !readCharacter(text, ':')
        || !readDigits(text, 2, minute) || !readCharacter(text, ':') || !readDigits(text, 2, second) || !readCharacter(text, '.')
        || !readDigits(text, 3, millisecond))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    static constexpr int kDaysInMonth[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDaysInMonth[month - 1] || (month == 2 && day == 29 && !leap))
        return std::nullopt;
    int offsetSeconds = 0;
    if (!readCharacter(text, 'Z')) {
        if (text.empty() || (text.front() != '+' && text.front() != '-'))
            return std::nullopt;
        int sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
        int offsetHours, offsetMinutes;
        if (!readDigits(text, 2, offsetHours) || !readCharacter(text, ':') || !readDigits(text, 2, offsetMinutes) || offsetHours > 23
            || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!text.empty())
        return std::nullopt;
    double seconds = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) * 86400.0
        + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds + millisecond / 1000.0;
}

bool isLocaleIdentifier(std::string_view text)
{
    if (text.empty() || !((text.front() >= 'a' && text.front() <= 'z') || (text.front() >= 'A' && text.front() <= 'Z')))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '@' || c == '='
            || c == ';' || c == '.';
    });
}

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
    default:
        return 0;
    }
}

std::string ZPRDescribeValue(const dynamic& value)
{
    if (value.isString())
        return value.getString();
    if (value.isDouble()) {
        double number = value.getDouble();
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
    if (!value.isString())
        return ZPRNumberReading(value) != 0;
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
    return ZPRNumberReading(value) / 1000;
}

std::optional<std::string> ZPRConvert::NSString(const dynamic& value)
{
    if (value.isString())
        return value.getString();
    if (!value.isNull())
        logConvertError(value, "NSString");
    return std::nullopt;
}

std::optional<double> ZPRConvert::NSNumber(const dynamic& value)
{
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
    return typedList<std::string>(value, "NSStringArray", [](const dynamic& element) -> std::optional<std::string> {
        if (element.isString())
            return element.getString();
        return std::nullopt;
    });
}

std::optional<std::vector<std::vector<std::string>>> ZPRConvert::NSStringArrayArray(const dynamic& value)
{
    return typedList<std::vector<std::string>>(value, "NSStringArrayArray", [](const dynamic& element) {
        return element.isArray() ? NSStringArray(element) : std::nullopt;
    });
}

std::optional<std::vector<dynamic>> ZPRConvert::NSDictionaryArray(const dynamic& value)
{
    return typedList<dynamic>(value, "NSDictionaryArray", [](const dynamic& element) { return ofKind(element, dynamic::Type::Object); });
}

std::optional<std::vector<double>> ZPRConvert::NSNumberArray(const dynamic& value)
{
    return typedList<double>(value, "NSNumberArray", [](const dynamic& element) -> std::optional<double> {
        if (element.isNumber() || element.isBool())
            return ZPRNumberReading(element);
        return std::nullopt;
    });
}

std::optional<std::vector<dynamic>> ZPRConvert::NSArrayArray(const dynamic& value)
{
    return typedList<dynamic>(value, "NSArrayArray", [](const dynamic& element) { return ofKind(element, dynamic::Type::Array); });
}

std::optional<std::vector<dynamic>> ZPRConvert::NSSet(const dynamic& value)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        logConvertError(value, "NSSet");
        return std::nullopt;
    }
    std::vector<dynamic> result;
    for (const dynamic& element : value.getArray()) {
        if (std::find(result.begin(), result.end(), element) == result.end())
            result.push_back(element);
    }
    return result;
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
    if (value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        logConvertError(value, "NSIndexSet");
        return std::nullopt;
    }
    std::set<uint64_t> result;
    for (const dynamic& element : value.getArray()) {
        int64_t index = Int64(element);
        // An index set holds no negative indexes.
        if (index < 0) {
            logConvertError(element, "an index");
            continue;
        }
        result.insert(static_cast<uint64_t>(index));
    }
    return result;
}

dynamic ZPRConvert::NSPropertyList(const dynamic& value)
{
    return withoutNulls(value);
}

std::optional<ZPRDate> ZPRConvert::NSDate(const dynamic& value)
{
    if (value.isNumber()) {
        double seconds = NSTimeInterval(value);
        if (!std::isfinite(seconds)) {
            logConvertError(value, "a date");
            return std::nullopt;
        }
        return ZPRDate(std::chrono::duration<double>(seconds));
    }
    if (value.isString()) {
        if (auto seconds = parseDate(value.getString()))
            return ZPRDate(std::chrono::duration<double>(*seconds));
        ZPRLogError("JSON String '%s' could not be interpreted as a date. Expected format: YYYY-MM-DD'T'HH:mm:ss.sssZ",
            value.getString().c_str());
        return std::nullopt;
    }
    if (!value.isNull())
        logConvertError(value, "a date");
    return std::nullopt;
}

std::optional<ZPRLocale> ZPRConvert::NSLocale(const dynamic& value)
{
    if (value.isString()) {
        if (isLocaleIdentifier(value.getString()))
            return ZPRLocale { value.getString() };
        ZPRLogError("JSON String '%s' could not be interpreted as a valid locale. ", value.getString().c_str());
        return std::nullopt;
    }
    if (!value.isNull())
        logConvertError(value, "a locale");
    return std::nullopt;
}

std::optional<ZPRTimeZone> ZPRConvert::NSTimeZone(const dynamic& value)
{
    double seconds = Double(value) * 60;
    // Offsets beyond 18 hours name no time zone.
    if (!(std::fabs(seconds) <= 18 * 3600)) {
        logConvertError(value, "a time zone");
        return std::nullopt;
    }
    return ZPRTimeZone { ZPRSaturatingCast<int64_t>(seconds) };
}

void ZPRConvert::convertStructFields(const char* typeName, std::initializer_list<const char*> fieldNames, double* fields, const dynamic& value)
{
    size_t count = fieldNames.size();
    std::fill(fields, fields + count, 0.0);
    if (value.isArray()) {
        const dynamic::Array& elements = value.getArray();
        for (size_t i = 0; i < count && i < elements.size(); ++i)
            fields[i] = CGFloat(elements[i]);
    } else if (value.isObject()) {
        size_t i = 0;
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
    return { Double(value.getDefault("latitude")), Double(value.getDefault("longitude")) };
}

namespace {

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when it is not one.
size_t validSequenceLength(const unsigned char* p, size_t remaining)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t length;
    uint32_t minimum;
    uint32_t code;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (remaining < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The length of the longest valid UTF-8 prefix of text.
size_t validPrefixLength(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        size_t length = validSequenceLength(bytes + i, text.size() - i);
        if (!length)
            break;
        i += length;
    }
    return i;
}

} // namespace

bool ZPRIsValidUTF8(std::string_view text)
{
    return validPrefixLength(text) == text.size();
}

bool ZPRRepairUTF8(std::string& text)
{
    size_t i = validPrefixLength(text);
    if (i == text.size())
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string repaired(text, 0, i);
    while (i < text.size()) {
        size_t length = validSequenceLength(bytes + i, text.size() - i);
        if (length) {
            repaired.append(text, i, length);
            i += length;
        } else {
            repaired += "\xEF\xBF\xBD";
            ++i;
        }
    }
    text = std::move(repaired);
    return true;
}

namespace {

// Repairs every string (values and keys) of a value in place, without recursion.
void repairStrings(dynamic& root)
{
    std::vector<dynamic*> pending { &root };
    while (!pending.empty()) {
        dynamic* value = pending.back();
        pending.pop_back();
        switch (value->type()) {
        case dynamic::Type::String:
            ZPRRepairUTF8(value->getString());
            break;
        case dynamic::Type::Array:
            for (dynamic& element : value->getArray())
                pending.push_back(&element);
            break;
        case dynamic::Type::Object: {
            bool keysValid = true;
            for (const auto& [key, entry] : value->items())
                keysValid = keysValid && validPrefixLength(key) == key.size();
            if (!keysValid) {
                dynamic repaired = dynamic::object();
                for (const auto& [key, entry] : value->items()) {
                    std::string fixed = key;
                    ZPRRepairUTF8(fixed);
                    repaired.insert(std::move(fixed), entry);
                }
                *value = std::move(repaired);
            }
            for (auto& entry : value->getObject().entries())
                pending.push_back(&entry.second);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

dynamic ZPRDynamicToValue(dynamic value)
{
    repairStrings(value);
    return value;
}

dynamic ZPRValueToDynamic(const dynamic& value)
{
    dynamic copy = value;
    repairStrings(copy);
    return copy;
}

std::optional<dynamic> ZPRJSONParse(std::string_view text, std::optional<Error>* error)
{
    std::string bytes(text);
    if (ZPRRepairUTF8(bytes))
        ZPRLogWarn("ZPRJSONParse received the following string, which could not be losslessly converted to UTF8 data: '%s'", bytes.c_str());
    try {
        return parseJson(bytes);
    } catch (const std::exception& exception) {
        if (error)
            *error = ZPRErrorWithMessage(exception.what());
        return std::nullopt;
    }
}

} // namespace zephra

/*
 * Turns script values into dates, locales and time zones. A date comes either from a number of
 * milliseconds, through NSTimeInterval, or from a strict text that parseDate reads field by field
 * with readDigits and readCharacter and turns into seconds with daysFromCivil. Locale identifiers
 * are checked only for their characters, and a time zone is built from an offset in minutes.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"

#include "Zephra/Base/Conversions/ZPRNumberCast.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <algorithm>
#include <cmath>

namespace zephra {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day ends the year. For 1970-01-01, year becomes 1969, era 4, yearOfEra 369, dayOfYear
    // 306 and dayOfEra 135080, and 4 * 146097 + 135080 = 719468, so the result is 0.
    year -= month <= 2;
    // Subtracting 399 first makes the division round down for negative years, where plain division
    // would round toward zero.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March maps to 0 and February to 11; the 153 / 5 step gives the days before each month, such
    // as (153 * 0 + 2) / 5 = 0 for March.
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool readDigits(std::string_view& text, size_t count, int& result)
{
    // Fails on a short text or on any non-digit; text is advanced only on success.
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
    // Every field has a fixed width, so a one-digit month or a missing millisecond part is
    // refused.
    if (!readDigits(text, 4, year) || !readCharacter(text, '-') || !readDigits(text, 2, month) || !readCharacter(text, '-')
        || !readDigits(text, 2, day) || !readCharacter(text, 'T') || !readDigits(text, 2, hour) || !readCharacter(text, ':')
        || !readDigits(text, 2, minute) || !readCharacter(text, ':') || !readDigits(text, 2, second) || !readCharacter(text, '.')
        || !readDigits(text, 3, millisecond))
        return std::nullopt;
    // A second of 60 is accepted.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    static constexpr int kDaysInMonth[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 days in February, and the leap test then refuses the 29th in other
    // years, such as year 1900.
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
        // An offset of "+02:00" gives 7200, which is subtracted below so the result is in UTC:
        // 02:00 at +02:00 equals 00:00 at "Z".
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    // Any text after the zone is refused.
    if (!text.empty())
        return std::nullopt;
    double seconds = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) * 86400.0
        + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds + millisecond / 1000.0;
}

bool isLocaleIdentifier(std::string_view text)
{
    // The text needs a leading ASCII letter and then only letters, digits and _ - @ = ; .
    // characters, so "en_US" passes while "1en" and "" fail.
    if (text.empty() || !((text.front() >= 'a' && text.front() <= 'z') || (text.front() >= 'A' && text.front() <= 'Z')))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '@' || c == '='
            || c == ';' || c == '.';
    });
}

} // namespace

std::optional<ZPRDate> ZPRConvert::NSDate(const dynamic& value)
{
    if (value.isNumber()) {
        // Numbers are milliseconds, so 1500 gives 1.5 seconds.
        double seconds = NSTimeInterval(value);
        // std::isfinite also refuses NaN.
        if (!std::isfinite(seconds)) {
            logConvertError(value, "a date");
            return std::nullopt;
        }
        return ZPRDate(std::chrono::duration<double>(seconds));
    }
    if (value.isString()) {
        // A text that parseDate refuses gets its own message rather than the generic conversion
        // error.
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
    // The value is read as minutes, so 90 gives 5400 seconds.
    double seconds = Double(value) * 60;
    // Offsets beyond 18 hours name no time zone.
    if (!(std::fabs(seconds) <= 18 * 3600)) {
        // Also reached for NaN, since !(NaN <= x) is true; 1200 minutes give 72000 seconds, which
        // is over 18 * 3600 = 64800.
        logConvertError(value, "a time zone");
        return std::nullopt;
    }
    return ZPRTimeZone { ZPRSaturatingCast<int64_t>(seconds) };
}

} // namespace zephra

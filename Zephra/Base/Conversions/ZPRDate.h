#pragma once

// The native values of dates, locales and time zones that the conversions produce
// (ZPRConvert::NSDate, NSLocale and NSTimeZone, in ZPRConvertDate.cpp).
//
// Threading: plain values.

#include <chrono>
#include <cstdint>
#include <string>

namespace zephra {

// Seconds since 1970-01-01 00:00:00 UTC.
using ZPRDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

struct ZPRLocale {
    std::string identifier;
    friend bool operator==(const ZPRLocale&, const ZPRLocale&) = default;
};

struct ZPRTimeZone {
    int64_t secondsFromGMT = 0;
    friend bool operator==(const ZPRTimeZone&, const ZPRTimeZone&) = default;
};

} // namespace zephra

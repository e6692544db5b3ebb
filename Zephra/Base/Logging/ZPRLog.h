#pragma once

// The engine's leveled log: one process-wide sink fed by engine code (ZPRLogTrace ... ZPRLogError)
// and by the script (ZPRLogJavaScript, reached through the "nativeLoggingHook" global).
//
// Threading: every function here may be called from any thread. The sink may be replaced while
// other threads log; a record being written keeps the sink it started with alive.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

namespace zephra {

using ZPRLogLevel = int64_t;
inline constexpr ZPRLogLevel ZPRLogLevelTrace = 0;
inline constexpr ZPRLogLevel ZPRLogLevelInfo = 1;
inline constexpr ZPRLogLevel ZPRLogLevelWarning = 2;
inline constexpr ZPRLogLevel ZPRLogLevelError = 3;
inline constexpr ZPRLogLevel ZPRLogLevelFatal = 4;

using ZPRLogSource = int64_t;
inline constexpr ZPRLogSource ZPRLogSourceNative = 1;
inline constexpr ZPRLogSource ZPRLogSourceJavaScript = 2;

// A sink: level, source, file name (none for script records), line (none below 1), message.
using ZPRLogFunction = std::function<void(ZPRLogLevel, ZPRLogSource, const std::optional<std::string>& fileName,
    std::optional<int64_t> lineNumber, const std::string& message)>;

// The sink that applies now; installs ZPRDefaultLogFunction on first use.
ZPRLogFunction ZPRGetLogFunction();
// Replaces the sink; an empty function restores the default on the next look-up.
void ZPRSetLogFunction(ZPRLogFunction);
// Records below the threshold are dropped before formatting. Trace (0) at start.
ZPRLogLevel ZPRGetLogThreshold();
void ZPRSetLogThreshold(ZPRLogLevel);

// The built-in sink: one line on the system log, subsystem "com.zephra.log", category "native" or
// "javascript"; trace records are debug records, info and warning info records, error and fatal
// error records. File and line are not written.
void ZPRDefaultLogFunction(ZPRLogLevel, ZPRLogSource, const std::optional<std::string>& fileName,
    std::optional<int64_t> lineNumber, const std::string& message);

// The engine's entry point: printf conventions; file may be null and line < 1 means none. Levels
// outside 0 to 4 are clamped into that range.
void ZPRLogNative(ZPRLogLevel, const char* file, int64_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void ZPRLogNativeV(ZPRLogLevel, const char* file, int64_t line, const char* format, va_list);
// The script's entry point.
void ZPRLogJavaScript(ZPRLogLevel, const std::string& message);

// printf-style formatting into a std::string.
std::string ZPRFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ZPRFormatV(const char* format, va_list);

namespace detail {
// A format string that remembers where it was written, so the level functions below can pass the
// caller's file and line without a macro.
struct ZPRLogFormat {
    const char* format;
    std::source_location location;
    ZPRLogFormat(const char* text, std::source_location where = std::source_location::current())
        : format(text)
        , location(where)
    {
    }
};

// Arguments must be what printf accepts: pass strings as c_str().
template <typename... Args>
void log(ZPRLogLevel level, const ZPRLogFormat& format, Args... args)
{
    // -Wformat-security cannot see through the forwarded format; the level functions are
    // printf-shaped by contract.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    ZPRLogNative(level, format.location.file_name(), format.location.line(), format.format, args...);
#pragma GCC diagnostic pop
}
} // namespace detail

template <typename... Args>
void ZPRLogTrace(detail::ZPRLogFormat format, Args... args) { detail::log(ZPRLogLevelTrace, format, args...); }
template <typename... Args>
void ZPRLogInfo(detail::ZPRLogFormat format, Args... args) { detail::log(ZPRLogLevelInfo, format, args...); }
template <typename... Args>
void ZPRLogWarn(detail::ZPRLogFormat format, Args... args) { detail::log(ZPRLogLevelWarning, format, args...); }
template <typename... Args>
void ZPRLogError(detail::ZPRLogFormat format, Args... args) { detail::log(ZPRLogLevelError, format, args...); }

} // namespace zephra

/*
 * Keeps one process-wide log: a state object that holds the sink behind a mutex and the threshold
 * in an atomic. Each record has its level clamped to 0 through 4 and is checked against the
 * threshold before any formatting. Only then does it take its own shared reference to the current
 * sink, so the mutex is free while the sink runs and a sink swapped meanwhile stays alive until
 * the record is done. Native records carry an optional file and line; script records carry
 * neither. The default sink maps levels onto system log types.
 */
#include "Zephra/Base/Logging/ZPRLog.h"

#include "platform/log/SystemLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zephra {

namespace {

// Subsystem passed with every write of the default sink.
constexpr const char* kLogSubsystem = "com.zephra.log";

struct LogState {
    std::mutex lock;
    // Held through a shared_ptr so each record can keep the sink it took while another thread
    // replaces it.
    std::shared_ptr<const ZPRLogFunction> sink; // Guarded by lock; empty until first use.
    // Read and written with relaxed ordering: it is a lone value that no other data is ordered
    // against.
    std::atomic<ZPRLogLevel> threshold { ZPRLogLevelTrace };
};

LogState& state()
{
    // Function-local static initialization is thread-safe, so threads that log for the first time
    // at once share one state.
    static LogState* s_state = new LogState; // Never destroyed: threads may log during exit.
    return *s_state;
}

// A reference to the current sink that stays valid even if another thread swaps it meanwhile.
std::shared_ptr<const ZPRLogFunction> currentSink()
{
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Fills the sink on first use, and again after ZPRSetLogFunction(nullptr) has emptied it, so
    // the default comes back on the next look-up.
    if (!s.sink)
        s.sink = std::make_shared<const ZPRLogFunction>(ZPRDefaultLogFunction);
    // Returns a copy of the shared_ptr; the guard is released on return, so a sink that itself
    // logs does not deadlock on this mutex.
    return s.sink;
}

// Out-of-range levels collapse to the ends, for example 99 becomes 4 (fatal) and -5 becomes 0
// (trace).
ZPRLogLevel clampLevel(ZPRLogLevel level) { return std::clamp(level, ZPRLogLevelTrace, ZPRLogLevelFatal); }

} // namespace

// Copies the function out, so callers get the default even if no sink was ever set.
ZPRLogFunction ZPRGetLogFunction() { return *currentSink(); }

void ZPRSetLogFunction(ZPRLogFunction function)
{
    LogState& s = state();
    std::shared_ptr<const ZPRLogFunction> replacement;
    // An empty function leaves the replacement null, which currentSink() turns back into the
    // default.
    if (function)
        replacement = std::make_shared<const ZPRLogFunction>(std::move(function));
    std::shared_ptr<const ZPRLogFunction> previous;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        previous = std::exchange(s.sink, std::move(replacement));
    }
    // previous is released outside the lock: its destructor may do anything.
}

ZPRLogLevel ZPRGetLogThreshold() { return state().threshold.load(std::memory_order_relaxed); }

void ZPRSetLogThreshold(ZPRLogLevel level) { state().threshold.store(level, std::memory_order_relaxed); }

void ZPRDefaultLogFunction(ZPRLogLevel level, ZPRLogSource source, const std::optional<std::string>&,
    std::optional<int64_t>, const std::string& message)
{
    // Levels 0 and below give debug records, 1 and 2 give info records, and 3 and above give error
    // records.
    SystemLogType type = level < ZPRLogLevelInfo ? SystemLogType::Debug
        : level < ZPRLogLevelError               ? SystemLogType::Info
                                                 : SystemLogType::Error;
    if (!isSystemLogTypeEnabled(type))
        return;
    writeSystemLog(kLogSubsystem, source == ZPRLogSourceJavaScript ? "javascript" : "native", type, message);
}

std::string ZPRFormatV(const char* format, va_list arguments)
{
    if (!format)
        return {};
    char buffer[512];
    va_list copy;
    // vsnprintf consumes the list it reads, so the first pass works on a copy and leaves arguments
    // intact for a possible second pass.
    va_copy(copy, arguments);
    int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (needed < 0)
        return format; // An invalid format: keep the text rather than lose the record.
    // needed excludes the terminator, so up to 511 characters come straight from the stack buffer.
    if (static_cast<size_t>(needed) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(needed));
    // For example, a 5002-character result gets a 5003-byte string so the terminator fits, and the
    // resize then drops it.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(needed));
    return text;
}

std::string ZPRFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = ZPRFormatV(format, arguments);
    va_end(arguments);
    return text;
}

void ZPRLogNativeV(ZPRLogLevel level, const char* file, int64_t line, const char* format, va_list arguments)
{
    level = clampLevel(level);
    if (level < ZPRGetLogThreshold())
        return;
    std::shared_ptr<const ZPRLogFunction> sink = currentSink();
    if (!sink || !*sink)
        return;
    std::string message = ZPRFormatV(format, arguments);
    std::optional<std::string> fileName;
    // A null file gives no file name, and a line below 1, such as 0, gives no line number.
    if (file)
        fileName = file;
    std::optional<int64_t> lineNumber;
    if (line >= 1)
        lineNumber = line;
    (*sink)(level, ZPRLogSourceNative, fileName, lineNumber, message);
}

void ZPRLogNative(ZPRLogLevel level, const char* file, int64_t line, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ZPRLogNativeV(level, file, line, format, arguments);
    va_end(arguments);
}

void ZPRLogJavaScript(ZPRLogLevel level, const std::string& message)
{
    level = clampLevel(level);
    if (level < ZPRGetLogThreshold())
        return;
    std::shared_ptr<const ZPRLogFunction> sink = currentSink();
    if (sink && *sink)
        (*sink)(level, ZPRLogSourceJavaScript, std::nullopt, std::nullopt, message);
}

} // namespace zephra

#include "Zephra/Base/Logging/ZPRAssert.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/log/SystemLog.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <regex>

namespace zephra {

namespace {

struct FatalState {
    std::mutex lock;
    std::shared_ptr<const ZPRFatalHandler> handler; // Guarded by lock; empty means the default.
};

FatalState& fatalState()
{
    static FatalState* s_state = new FatalState;
    return *s_state;
}

void defaultFatalHandler(const Exception& exception)
{
    writeSystemLog("com.zephra.log", "native", SystemLogType::Error,
        "Terminating app due to uncaught exception '" + exception.name() + "', reason: '" + exception.reason() + "'");
}

// Renders a number the way a platform number object prints itself: integral values without a
// fraction.
std::string numberText(const dynamic* value)
{
    if (!value || value->isNull())
        return "(null)";
    if (value->isDouble()) {
        double number = value->getDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return std::to_string(static_cast<int64_t>(number));
    }
    if (value->isNumber() || value->isBool())
        return value->asString();
    if (value->isString())
        return value->getString();
    return toJson(*value);
}

std::string textOf(const dynamic* value)
{
    if (!value || value->isNull())
        return "(null)";
    return value->isString() ? value->getString() : numberText(value);
}

// The bundle segment a frame's file names, such as "seg-3.js" or "123.js", or empty.
std::string segmentFileName(const dynamic* file)
{
    if (!file || !file->isString())
        return {};
    const std::string& path = file->getString();
    std::string lastComponent = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    static const std::regex kSegment(R"(\b((?:seg-\d+(?:_\d+)?|\d+)\.js))", std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    if (std::regex_search(lastComponent, match, kSegment))
        return match[1].str();
    return {};
}

// Byte length of the longest prefix of text that holds at most maximum UTF-16 code units without
// splitting a character; sets cut when that prefix is shorter than text.
size_t prefixWithinUtf16Units(const std::string& text, size_t maximum, bool& cut)
{
    size_t units = 0;
    size_t i = 0;
    cut = false;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2
            : (c & 0xf0) == 0xe0                          ? 3
            : (c & 0xf8) == 0xf0                          ? 4
                                                          : 1;
        size_t characterUnits = length == 4 ? 2 : 1;
        if (units + characterUnits > maximum) {
            cut = true;
            return i;
        }
        units += characterUnits;
        i = std::min(text.size(), i + length);
    }
    return i;
}

} // namespace

Error ZPRErrorWithMessage(const std::string& message)
{
    return Error(ZPRErrorDomain, 0, dynamic::object(std::string(kLocalizedDescriptionKey), message));
}

Exception ZPRNotImplementedException(const std::string& selector, const std::string& className)
{
    return Exception("ZPRNotDesignatedInitializerException",
        selector + " is not implemented for the class " + className);
}

std::optional<std::string> ZPRFormatStackTrace(const dynamic* stack)
{
    if (!stack || stack->isNull())
        return std::nullopt;
    std::string text;
    if (!stack->isArray())
        return text;
    for (const dynamic& frame : stack->getArray()) {
        std::string segment = segmentFileName(frame.get_ptr("file"));
        text += textOf(frame.get_ptr("methodName"));
        text += "@";
        if (!segment.empty())
            text += segment + ":";
        text += numberText(frame.get_ptr("lineNumber"));
        text += ":";
        text += numberText(frame.get_ptr("column"));
        text += "\n";
    }
    return text;
}

std::string ZPRFormatError(const std::string& message, const dynamic* stack, size_t maximum)
{
    std::string text = message;
    if (maximum != 0) {
        bool cut = false;
        size_t keep = prefixWithinUtf16Units(message, maximum, cut);
        if (cut)
            text = message.substr(0, keep) + "...";
    }
    if (std::optional<std::string> rendered = ZPRFormatStackTrace(stack))
        text += ", stack:\n" + *rendered;
    return text;
}

Exception ZPRFatalException(const Error& error)
{
    std::string description = error.localizedDescription();
    const dynamic* stack = error.userInfo().get_ptr(ZPRJSStackTraceKey);
    dynamic userInfo = error.userInfo().isObject() ? error.userInfo() : dynamic::object();
    userInfo.insert(ZPRUntruncatedMessageKey, ZPRFormatError(description, stack, std::numeric_limits<size_t>::max()));
    return Exception(std::string(ZPRFatalExceptionName) + ": " + description,
        ZPRFormatError(description, stack, ZPRFatalMessageMaximum), std::move(userInfo));
}

void ZPRSetFatalHandler(ZPRFatalHandler handler)
{
    FatalState& s = fatalState();
    std::shared_ptr<const ZPRFatalHandler> replacement;
    if (handler)
        replacement = std::make_shared<const ZPRFatalHandler>(std::move(handler));
    std::lock_guard<std::mutex> guard(s.lock);
    s.handler = std::move(replacement);
}

namespace {

// Ends the process with SIGABRT, as abort() would. The script engine's library brings its own
// abort(), which crashes on purpose with a write to a null address; raising the signal with its
// default action keeps a fatal report's exit what a crash reporter or a parent process expects.
[[noreturn]] void terminateProcess()
{
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
    std::_Exit(128 + SIGABRT);
}

} // namespace

void ZPRFatal(const Error& error)
{
    ZPRLogNative(ZPRLogLevelFatal, nullptr, 0, "%s", error.localizedDescription().c_str());
    Exception exception = ZPRFatalException(error);
    std::shared_ptr<const ZPRFatalHandler> handler;
    {
        FatalState& s = fatalState();
        std::lock_guard<std::mutex> guard(s.lock);
        handler = s.handler;
    }
    if (handler)
        (*handler)(exception);
    else
        defaultFatalHandler(exception);
    terminateProcess();
}

} // namespace zephra

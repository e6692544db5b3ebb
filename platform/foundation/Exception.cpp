#include "platform/foundation/Exception.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zephra {

namespace {

constexpr int kMaximumFrames = 128;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// The demangled form of a C++ symbol, or the symbol itself when it is not a mangled name.
std::string demangle(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, FreeDeleter> demangled(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status));
    return status == 0 && demangled ? std::string(demangled.get()) : symbol;
}

// Turns one line of backtrace_symbols(), "image(symbol+0xoffset) [0xaddress]" with the symbol or
// the whole parenthesis possibly absent, into "<index> <image> <address> <function> + <offset>".
std::string formatFrame(size_t index, std::string_view raw, void* address)
{
    std::string_view image = raw;
    std::string symbol;
    std::string offset;
    if (auto open = raw.find('('); open != std::string_view::npos) {
        image = raw.substr(0, open);
        auto close = raw.find(')', open);
        std::string_view inside = raw.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        auto plus = inside.rfind('+');
        symbol = std::string(inside.substr(0, plus));
        if (plus != std::string_view::npos) {
            // The lookup was made one byte before the return address (see symbolize); give the
            // offset of the return address itself.
            unsigned long long value = std::strtoull(std::string(inside.substr(plus + 1)).c_str(), nullptr, 16);
            char offsetText[32];
            std::snprintf(offsetText, sizeof(offsetText), "0x%llx", value + 1);
            offset = offsetText;
        }
    } else if (auto bracket = raw.find(" ["); bracket != std::string_view::npos) {
        image = raw.substr(0, bracket);
    }
    if (auto slash = image.rfind('/'); slash != std::string_view::npos)
        image.remove_prefix(slash + 1);

    char addressText[32];
    std::snprintf(addressText, sizeof(addressText), "0x%016" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    std::string line = std::to_string(index) + " " + std::string(image.empty() ? "???" : image) + " " + addressText + " ";
    line += symbol.empty() ? std::string("???") : demangle(symbol);
    if (!offset.empty())
        line += " + " + offset;
    return line;
}

// The return addresses of the calling thread, innermost first, without the frame of this function
// and the framesToSkip frames above it.
[[gnu::noinline]] std::vector<void*> captureReturnAddresses(int framesToSkip)
{
    void* frames[kMaximumFrames];
    int count = backtrace(frames, kMaximumFrames);
    int first = std::min(count, 1 + framesToSkip);
    return std::vector<void*>(frames + first, frames + count);
}

std::vector<std::string> symbolize(const std::vector<void*>& addresses)
{
    std::vector<std::string> lines;
    if (addresses.empty())
        return lines;
    // Each address is a return address: the instruction after a call. When the call is the last
    // instruction of its function (a call that never returns), that address already belongs to
    // the next function, so the names are looked up one byte earlier, inside the call.
    std::vector<void*> callSites;
    callSites.reserve(addresses.size());
    for (void* address : addresses)
        callSites.push_back(static_cast<char*>(address) - 1);
    std::unique_ptr<char*, FreeDeleter> raw(backtrace_symbols(callSites.data(), static_cast<int>(callSites.size())));
    lines.reserve(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        lines.push_back(formatFrame(i, raw ? std::string_view(raw.get()[i]) : std::string_view(), addresses[i]));
    return lines;
}

} // namespace

Exception::Exception(std::string name, std::string reason, dynamic userInfo)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_userInfo(userInfo.isObject() ? std::move(userInfo) : dynamic::object())
    , m_what(m_name + ": " + m_reason)
{
    // Skips captureCallStack and this constructor.
    captureCallStack(2);
}

void Exception::raise()
{
    // Skips captureCallStack and raise.
    captureCallStack(2);
    throw *this;
}

[[gnu::noinline]] void Exception::captureCallStack(int framesToSkip)
{
    m_callStackReturnAddresses = captureReturnAddresses(framesToSkip);
    m_callStackSymbols = symbolize(m_callStackReturnAddresses);
}

[[gnu::noinline]] std::vector<std::string> currentCallStackSymbols(int framesToSkip)
{
    return symbolize(captureReturnAddresses(framesToSkip + 1));
}

} // namespace zephra

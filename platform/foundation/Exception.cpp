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

// The return addresses of the calling thread, innermost first, starting at callerReturnAddress:
// the frames of the capturing code itself are left out whatever inlining or optimisation did to
// them. The whole stack when that address is not on it.
std::vector<void*> captureReturnAddresses(void* callerReturnAddress)
{
    void* frames[kMaximumFrames];
    int count = backtrace(frames, kMaximumFrames);
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (frames[i] == callerReturnAddress) {
            first = i;
            break;
        }
    }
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
    captureCallStack(__builtin_return_address(0));
}

void Exception::raise()
{
    captureCallStack(__builtin_return_address(0));
    throw *this;
}

void Exception::captureCallStack(void* callerReturnAddress)
{
    m_callStackReturnAddresses = captureReturnAddresses(callerReturnAddress);
    m_callStackSymbols = symbolize(m_callStackReturnAddresses);
}

[[gnu::noinline]] std::vector<std::string> currentCallStackSymbols()
{
    return symbolize(captureReturnAddresses(__builtin_return_address(0)));
}

} // namespace zephra

#pragma once

#include "dynamic/dynamic.h"

#include <exception>
#include <string>
#include <vector>

namespace zephra {

// A named exception with a reason, a user-info object, and the call stack of the place it was made
// (or last raised). what() is "<name>: <reason>". Thrown by value and caught by reference like any
// C++ exception; copies share nothing mutable, so it may cross threads (std::exception_ptr).
class Exception : public std::exception {
public:
    // userInfo should be an object; anything else is replaced by an empty object. Captures the
    // calling thread's stack.
    Exception(std::string name, std::string reason, dynamic userInfo = dynamic::object());

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const dynamic& userInfo() const { return m_userInfo; }

    // One line per frame, innermost first, starting at the caller of the constructor or of
    // raise(): "<index> <image> <address> <function> + <offset>", the function demangled when
    // its name is known (names of the main executable need it linked with -rdynamic).
    const std::vector<std::string>& callStackSymbols() const { return m_callStackSymbols; }
    const std::vector<void*>& callStackReturnAddresses() const { return m_callStackReturnAddresses; }

    const char* what() const noexcept override { return m_what.c_str(); }

    // Captures the stack afresh at this point and throws a copy of this exception.
    [[noreturn]] void raise();

private:
    void captureCallStack(void* callerReturnAddress);

    std::string m_name;
    std::string m_reason;
    dynamic m_userInfo;
    std::string m_what;
    std::vector<void*> m_callStackReturnAddresses;
    std::vector<std::string> m_callStackSymbols;
};

// The call stack of the calling thread from its caller on, innermost first, formatted as
// Exception::callStackSymbols.
std::vector<std::string> currentCallStackSymbols();

} // namespace zephra

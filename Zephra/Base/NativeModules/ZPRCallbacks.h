#pragma once

// The callables an exported method receives for its callback and promise parameters. Each sends
// its result to the script as a call of the callback id the script passed; they may be called from
// any thread, any number of times, and do nothing once the bridge is gone.

#include "dynamic/dynamic.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace zephra {

// Sends the arguments (a list) to the script callback.
using ZPRResponseSenderBlock = std::function<void(dynamic::Array arguments)>;
// Sends one error object made from the error.
using ZPRResponseErrorBlock = std::function<void(const Error& error)>;
// Resolves with the value, or with no argument for none.
using ZPRPromiseResolveBlock = std::function<void(std::optional<dynamic> result)>;
// Rejects with an error object made from a code, a message and an error, each optional.
using ZPRPromiseRejectBlock = std::function<void(std::optional<std::string> code, std::optional<std::string> message,
    std::optional<Error> error)>;

} // namespace zephra

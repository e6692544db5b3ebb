#pragma once

#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutor.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zephra {

// Receives the script's log lines: message and level (0 trace ... 4 fatal).
using ScriptLogger = std::function<void(const std::string& message, unsigned int level)>;

// Installs "nativeLoggingHook" (message, level): two arguments exactly, else an invalid-argument
// error "nativeLoggingHook takes 2 arguments"; the message is converted to text and the level, a
// number, to 0 ... 4 (non-numbers and NaN give 0, values past the ends are clamped).
void installNativeLoggingHook(jsi::Runtime& runtime, ScriptLogger logger);
// Installs "nativePerformanceNow" (): the steady clock in milliseconds, as a double.
void installNativePerformanceNow(jsi::Runtime& runtime);

} // namespace zephra

#pragma once

#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutor.h"

#include <functional>
#include <string>

namespace zephra {

// The batched bridge's runtime installer: "nativeLoggingHook" into the engine's script log
// (ZPRLogJavaScript), "nativePerformanceNow", then the given installer, if any.
JSIExecutor::RuntimeInstaller ZPRJSIExecutorRuntimeInstaller(JSIExecutor::RuntimeInstaller runtimeInstallerToWrap);

// Logs each unhandled promise rejection of one runtime as a script warning: a numbered heading,
// the reason, and the stack of the rejection when one is known. One logger per runtime: it numbers
// that runtime's rejections.
std::function<void(const std::string& reason, const std::string& stack)> ZPRUnhandledRejectionLogger();

} // namespace zephra

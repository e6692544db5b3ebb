#pragma once

#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutor.h"

namespace zephra {

// The batched bridge's runtime installer: "nativeLoggingHook" into the engine's script log
// (ZPRLogJavaScript), "nativePerformanceNow", then the given installer, if any.
JSIExecutor::RuntimeInstaller ZPRJSIExecutorRuntimeInstaller(JSIExecutor::RuntimeInstaller runtimeInstallerToWrap);

} // namespace zephra

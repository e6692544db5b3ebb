#pragma once

#include "tools/zephra-bundle/BundleCommand.h"

namespace zephra {

// Prepares scripts with the engine's own script runtime (made on first use, on the calling
// thread, which must be the only one to use the preparer). Script errors throw with the
// runtime's message.
ScriptPreparer runtimeScriptPreparer();

} // namespace zephra

/*
 * Builds a ScriptPreparer that owns one SpiderMonkey runtime, made on the first call, and returns
 * each script's prepared bytes as a bundle unit.
 */
#include "tools/zephra-bundle/RuntimePreparer.h"

#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"

#include <memory>

namespace zephra {

ScriptPreparer runtimeScriptPreparer()
{
    // The pointer starts empty and is captured by value, so a copy taken before the first call
    // makes its own runtime.
    auto runtime = std::shared_ptr<jsi::Runtime>();
    return [runtime](const std::string& text, const std::string& sourceURL) mutable {
        if (!runtime)
            runtime = jsi::makeSpiderMonkeyRuntime();
        auto prepared = runtime->prepareJavaScript(std::make_shared<jsi::StringBuffer>(text), sourceURL);
        // The runtime prepares scripts only in its own form.
        auto& script = static_cast<const jsi::SpiderMonkeyPreparedScript&>(*prepared);
        const auto& bytes = script.bytes();
        return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    };
}

} // namespace zephra

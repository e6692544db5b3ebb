#pragma once

// Shared by the runtime's tests: a runtime made on the test's thread, plain or behind the
// reentrancy-checking decorator, and a one-line evaluate.

#include "ZephraCommon/jsi/DecoratedRuntime.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zephra::jsi {

enum class RuntimeKind { Plain,
    Decorated };

inline std::string runtimeKindName(const testing::TestParamInfo<RuntimeKind>& info)
{
    return info.param == RuntimeKind::Plain ? "Plain" : "Decorated";
}

// Owns a runtime and the handles a test keeps, so that they go before the runtime does.
class RuntimeHolder {
public:
    explicit RuntimeHolder(RuntimeKind kind, const SpiderMonkeyRuntimeConfig& config = {})
    {
        std::shared_ptr<Runtime> plain = makeSpiderMonkeyRuntime(config);
        if (kind == RuntimeKind::Decorated)
            m_runtime = std::make_shared<DecoratedRuntime>(std::move(plain));
        else
            m_runtime = std::move(plain);
    }

    Runtime& runtime() { return *m_runtime; }

    Value eval(const std::string& code, const std::string& sourceURL = "test.js")
    {
        return m_runtime->evaluateJavaScript(std::make_shared<StringBuffer>(code), sourceURL);
    }

private:
    std::shared_ptr<Runtime> m_runtime;
};

class RuntimeTest : public testing::TestWithParam<RuntimeKind> {
protected:
    RuntimeTest()
        : m_holder(GetParam())
    {
    }

    Runtime& rt() { return m_holder.runtime(); }
    Value eval(const std::string& code, const std::string& sourceURL = "test.js") { return m_holder.eval(code, sourceURL); }
    bool evalBool(const std::string& code) { return eval(code).getBool(); }
    std::string evalString(const std::string& code) { return eval(code).getString(rt()).utf8(rt()); }
    void setGlobal(const char* name, Value value) { rt().global().setProperty(rt(), name, std::move(value)); }

    RuntimeHolder m_holder;
};

} // namespace zephra::jsi

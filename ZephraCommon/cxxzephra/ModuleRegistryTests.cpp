/*
 * Drives ModuleRegistry with fake modules. It checks the config array for each mix of constants
 * and method kinds, name normalisation and duplicates, and the not-found callback with late
 * loading. It also checks that addModules refuses all or nothing, that lookups work after modules
 * are added, and that calls route by id.
 */
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zephra {
namespace {

// One recorded invocation; synchronous tells invokeSync from invoke.
struct Call {
    unsigned int methodId;
    dynamic arguments;
    bool synchronous;
};

// A module whose name, methods and constants are plain data; when calls is set, each invocation is
// appended there in call order.
class FakeModule final : public NativeModule {
public:
    FakeModule(std::string name, std::vector<MethodEntry> methods = {}, dynamic constants = nullptr, std::vector<Call>* calls = nullptr)
        : m_name(std::move(name))
        , m_methods(std::move(methods))
        , m_constants(std::move(constants))
        , m_calls(calls)
    {
    }

    std::string name() override { return m_name; }
    std::string syncMethodName(unsigned int methodId) override { return m_methods.at(methodId).name; }
    std::vector<MethodEntry> methods() override { return m_methods; }
    dynamic getConstants() override { return m_constants; }
    void invoke(unsigned int methodId, dynamic&& arguments, int) override
    {
        if (m_calls)
            m_calls->push_back({ methodId, std::move(arguments), false });
    }
    std::optional<dynamic> invokeSync(unsigned int methodId, dynamic&& arguments) override
    {
        if (m_calls)
            m_calls->push_back({ methodId, std::move(arguments), true });
        // A fixed result lets the test see that callModuleMethodSync hands back the module's
        // value.
        return dynamic(42);
    }

private:
    std::string m_name;
    std::vector<MethodEntry> m_methods;
    dynamic m_constants;
    std::vector<Call>* m_calls;
};

// Passes an already built list through unchanged, here one made by an immediately invoked lambda.
std::vector<std::unique_ptr<NativeModule>> modules(std::vector<std::unique_ptr<NativeModule>>&& list)
{
    return std::move(list);
}

template <typename... Modules>
std::vector<std::unique_ptr<NativeModule>> makeModules(Modules... list)
{
    std::vector<std::unique_ptr<NativeModule>> result;
    (result.push_back(std::make_unique<FakeModule>(std::move(list))), ...);
    return result;
}

TEST(ModuleRegistry, ConfigShapes)
{
    MethodEntry async { "a", "async" };
    MethodEntry promise { "p", "promise" };
    MethodEntry sync { "s", "sync" };
    dynamic constants = dynamic::object("k", 1);
    struct Case {
        const char* name;
        std::vector<MethodEntry> methods;
        dynamic constants;
        std::optional<std::string> configJson;
    };
    // The layout is [name, constants, method names, promise ids, sync ids], with trailing empty
    // parts dropped and null standing in for absent constants. For promise, sync, async, promise
    // that gives [0,3] and [1]; an empty promise list stays [] when sync ids follow. Neither
    // methods nor non-empty constants gives no config.
    const Case cases[] = {
        { "nothingToShow", {}, nullptr, std::nullopt },
        { "emptyConstantsOnly", {}, dynamic::object(), std::nullopt },
        { "constantsOnly", {}, constants, R"(["M",{"k":1}])" },
        { "asyncOnly", { async, async }, nullptr, R"(["M",null,["a","a"]])" },
        { "onePromise", { async, promise }, nullptr, R"(["M",null,["a","p"],[1]])" },
        { "syncWithoutPromise", { sync, async }, constants, R"(["M",{"k":1},["s","a"],[],[0]])" },
        { "all", { promise, sync, async, promise }, nullptr, R"(["M",null,["p","s","a","p"],[0,3],[1]])" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registered as "ZPRM" but looked up as "M": the prefix is stripped from the name.
        ModuleRegistry registry(makeModules(FakeModule("ZPRM", c.methods, c.constants)));
        auto config = registry.configForModule("M");
        ASSERT_EQ(config.has_value(), c.configJson.has_value());
        if (config) {
            EXPECT_EQ(config->index, 0u);
            EXPECT_EQ(toJson(config->config), *c.configJson);
        }
    }
}

TEST(ModuleRegistry, NamesAreNormalisedOnceAndLaterDuplicatesWin)
{
    ModuleRegistry registry(makeModules(FakeModule("ZPRZPRTwice", { { "m", "async" } }), FakeModule("Plain", { { "m", "async" } }),
        FakeModule("ZPRPlain", { { "n", "async" } })));
    // Only one prefix is stripped: "ZPRZPRTwice" becomes "ZPRTwice", so "Twice" is unknown, and
    // two modules end up named "Plain".
    EXPECT_EQ(registry.moduleNames(), (std::vector<std::string> { "ZPRTwice", "Plain", "Plain" }));
    EXPECT_FALSE(registry.configForModule("Twice"));
    auto plain = registry.configForModule("Plain");
    ASSERT_TRUE(plain);
    // The later duplicate, id 2, is the one found, with its own method list.
    EXPECT_EQ(plain->index, 2u);
    EXPECT_EQ(toJson(plain->config), R"(["Plain",null,["n"]])");
}

TEST(ModuleRegistry, MissingNamesAskTheCallbackOnceAndMayLoadLate)
{
    std::vector<std::string> asked;
    // The callback adds the late module through this pointer, which can only be set once the
    // registry exists.
    ModuleRegistry* registryPointer = nullptr;
    ModuleRegistry registry(makeModules(FakeModule("A", { { "m", "async" } })), [&](const std::string& name) {
        asked.push_back(name);
        if (name != "Late")
            return false;
        registryPointer->addModules(makeModules(FakeModule("Late", { { "go", "async" } })));
        return true;
    });
    registryPointer = &registry;

    EXPECT_FALSE(registry.configForModule("Missing"));
    // A second miss does not reach the callback again; asked lists "Missing" once.
    EXPECT_FALSE(registry.configForModule("Missing"));
    auto late = registry.configForModule("Late");
    ASSERT_TRUE(late);
    // Added during the callback, "Late" follows "A" and gets id 1.
    EXPECT_EQ(late->index, 1u);
    EXPECT_EQ(asked, (std::vector<std::string> { "Missing", "Late" }));

    // A callback that answers yes without registering anything still leaves the name unknown.
    ModuleRegistry liar(makeModules(FakeModule("A", { { "m", "async" } })), [](const std::string&) { return true; });
    EXPECT_FALSE(liar.configForModule("Ghost"));
    // The name stays recorded as missing, so registering it later is refused.
    EXPECT_THROW(liar.addModules(makeModules(FakeModule("Ghost"))), std::runtime_error);
}

TEST(ModuleRegistry, RegisteringAnAskedForNameFailsAndChangesNothing)
{
    ModuleRegistry registry(makeModules(FakeModule("A", { { "m", "async" } })));
    EXPECT_FALSE(registry.configForModule("Wanted"));
    try {
        // Fresh is valid and comes first, yet the failure on "ZPRWanted" (normalised to Wanted)
        // keeps it out too.
        registry.addModules(makeModules(FakeModule("Fresh", { { "m", "async" } }), FakeModule("ZPRWanted", { { "m", "async" } })));
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "module Wanted was required without being registered and is now being registered.");
    }
    EXPECT_EQ(registry.moduleCount(), 1u);
    EXPECT_FALSE(registry.configForModule("Fresh"));
}

TEST(ModuleRegistry, ModulesAddedAfterLookupsAreFound)
{
    // The name index is filled lazily, so it must pick up modules added both before and after the
    // first lookup.
    ModuleRegistry empty(makeModules());
    empty.addModules(makeModules(FakeModule("First", { { "m", "async" } })));
    EXPECT_TRUE(empty.configForModule("First"));

    ModuleRegistry registry(makeModules(FakeModule("A", { { "m", "async" } })));
    EXPECT_TRUE(registry.configForModule("A"));
    registry.addModules(makeModules(FakeModule("B", { { "m", "async" } })));
    auto b = registry.configForModule("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->index, 1u);
}

TEST(ModuleRegistry, CallsGoByIdAndOutOfRangeIdsThrow)
{
    std::vector<Call> calls;
    ModuleRegistry registry(makeModules());
    registry.addModules(modules([&] {
        std::vector<std::unique_ptr<NativeModule>> list;
        list.push_back(std::make_unique<FakeModule>("A", std::vector<MethodEntry> { { "m", "async" } }, nullptr, &calls));
        return list;
    }()));
    // Call id 7 goes to invoke unused; the arguments arrive as given and the sync call returns the
    // fake's 42.
    registry.callModuleMethod(0, 0, dynamic::array(1), 7);
    EXPECT_EQ(registry.callModuleMethodSync(0, 0, dynamic::array(2)), dynamic(42));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, dynamic::array(1));
    EXPECT_TRUE(calls[1].synchronous);

    struct Case {
        bool synchronous;
        const char* text;
    };
    // With one module, id 1 is outside [0..1); each kind of call has its own exact message.
    for (Case c : { Case { false, "moduleId 1 out of range [0..1)" }, Case { true, "moduleId 1out of range [0..1)" } }) {
        try {
            if (c.synchronous)
                registry.callModuleMethodSync(1, 0, dynamic::array());
            else
                registry.callModuleMethod(1, 0, dynamic::array(), -1);
            ADD_FAILURE() << "expected an error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

} // namespace
} // namespace zephra

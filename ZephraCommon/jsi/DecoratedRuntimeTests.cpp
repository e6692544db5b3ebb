/*
 * Exercises the decorated runtime on a SpiderMonkey engine. The tests cover the nesting depth seen
 * from host functions that call back in, and that host functions and host objects get the
 * decorated runtime and their own objects back. They also cover the abort when a second thread
 * enters during a call, use from another thread once the owner has left, and the debugger callback
 * at destruction.
 */
#include "ZephraCommon/jsi/DecoratedRuntime.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"

#include <gtest/gtest.h>

#include <thread>

namespace zephra::jsi {
namespace {

Value evaluate(Runtime& runtime, const std::string& code)
{
    return runtime.evaluateJavaScript(std::make_shared<StringBuffer>(code), "decorated.js");
}

TEST(DecoratedRuntime, NestedCallsOnOneThreadDeepenAndReturnToFree)
{
    DecoratedRuntime runtime(makeSpiderMonkeyRuntime());
    const ReentrancyCheck& check = runtime.reentrancyCheckForTesting();
    uint32_t depthInside = 0;
    Runtime* runtimeGiven = nullptr;
    runtime.global().setProperty(runtime, "nested", Function::createFromHostFunction(runtime, PropNameID::forAscii(runtime, "nested"), 0, [&](Runtime& given, const Value&, const Value*, size_t) -> Value {
        runtimeGiven = &given;
        // Calling the runtime again from inside a script call nests on this thread.
        Value answer = given.global().getProperty(given, "answer");
        depthInside = check.depthForTesting();
        return answer;
    }));
    EXPECT_FALSE(check.isOwnedForTesting());
    EXPECT_EQ(evaluate(runtime, "var answer = 42; nested()").getNumber(), 42);
    // Inside: the evaluation, then the host function's own global() call (left by then) and its
    // property read.
    EXPECT_EQ(depthInside, 1u);
    // The host function receives the decorated runtime, not the engine's, so its own calls also
    // pass through the check.
    EXPECT_EQ(runtimeGiven, &runtime);
    EXPECT_EQ(check.depthForTesting(), 0u);
    EXPECT_FALSE(check.isOwnedForTesting());

    // A failing operation leaves the runtime free too.
    EXPECT_THROW(evaluate(runtime, "throw new Error('x')"), JSError);
    EXPECT_FALSE(check.isOwnedForTesting());
}

TEST(DecoratedRuntime, DepthCountsEveryLevelOfNesting)
{
    DecoratedRuntime runtime(makeSpiderMonkeyRuntime());
    const ReentrancyCheck& check = runtime.reentrancyCheckForTesting();
    std::vector<uint32_t> depths;
    runtime.global().setProperty(runtime, "probe", Function::createFromHostFunction(runtime, PropNameID::forAscii(runtime, "probe"), 1, [&](Runtime& given, const Value&, const Value* arguments, size_t count) -> Value {
        // Entered again here: evaluate (1) + call through the script (2).
        Object global = given.global();
        depths.push_back(check.depthForTesting());
        // Only the script's call passes an argument. The inner call passes none, so it records its
        // depth and stops, giving depths 1 and then 2.
        if (count == 1)
            global.getPropertyAsFunction(given, "probe").call(given);
        (void)arguments;
        return Value();
    }));
    evaluate(runtime, "probe(true)");
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths[0], 1u);
    EXPECT_EQ(depths[1], 2u);
    EXPECT_EQ(check.depthForTesting(), 0u);
}

TEST(DecoratedRuntime, HandsBackTheEngineHostObjectNotTheWrapper)
{
    struct Plain final : HostObject { };
    DecoratedRuntime runtime(makeSpiderMonkeyRuntime());
    auto plain = std::make_shared<Plain>();
    Object object = Object::createFromHostObject(runtime, plain);
    // The same shared pointer comes back, and the dynamic type survives the round trip through the
    // decorated runtime.
    EXPECT_EQ(object.getHostObject(runtime), plain);
    EXPECT_TRUE(object.isHostObject<Plain>(runtime));
}

TEST(DecoratedRuntimeDeathTest, ASecondThreadEnteringWhileTheOwnerIsInsideStopsTheProcess)
{
    // The threadsafe style runs the statement in a fresh process, which suits a statement that
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DecoratedRuntime runtime(makeSpiderMonkeyRuntime());
            runtime.global().setProperty(runtime, "enterFromAnotherThread", Function::createFromHostFunction(runtime, PropNameID::forAscii(runtime, "enterFromAnotherThread"), 0, [&](Runtime& given, const Value&, const Value*, size_t) -> Value {
                // This thread is inside the runtime (evaluating); another one tries to enter.
                std::thread intruder([&given] { given.description(); });
                // The intruder's description() call runs before() while the main thread owns the
                // runtime at depth 1, so failed() aborts before join returns.
                intruder.join();
                return Value();
            }));
            evaluate(runtime, "enterFromAnotherThread()");
        },
        "another thread is inside the runtime");
}

TEST(DecoratedRuntime, AnotherThreadMayUseTheRuntimeOnceTheOwnerHasLeft)
{
    DecoratedRuntime runtime(makeSpiderMonkeyRuntime());
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(runtime.description().rfind("SpiderMonkey", 0), 0u);
    std::string seen;
    // description() touches no engine state, so it is safe from another thread; the check is
    // what this test is about.
    std::thread other([&] { seen = runtime.description(); });
    other.join();
    EXPECT_EQ(seen, runtime.description());
}

TEST(DecoratedRuntime, RemovesTheDebuggerRegistrationFirst)
{
    int64_t removed = 0;
    {
        DecoratedRuntime runtime(makeSpiderMonkeyRuntime(), DecoratedRuntime::DebuggerRegistration { 7, [&](int64_t token) { removed = token; } });
        // While the runtime lives, the callback has not run. The test checks only that token 7
        // reaches it at destruction.
        EXPECT_EQ(removed, 0);
    }
    EXPECT_EQ(removed, 7);
}

} // namespace
} // namespace zephra::jsi

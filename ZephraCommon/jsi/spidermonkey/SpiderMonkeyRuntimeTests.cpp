// Conformance of the SpiderMonkey runtime to the runtime interface, run on the plain runtime and
// behind the reentrancy-checking decorator.

#include "ZephraCommon/jsi/spidermonkey/RuntimeTestSupport.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zephra::jsi {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using ConformanceTest = RuntimeTest;
// Each test below runs twice, once per runtime kind; runtimeKindName names the instance, so a
// failure shows which runtime it hit.
INSTANTIATE_TEST_SUITE_P(Runtime, ConformanceTest, testing::Values(RuntimeKind::Plain, RuntimeKind::Decorated), runtimeKindName);

TEST_P(ConformanceTest, EveryValueKindComesOutOfTheScriptAndGoesBackIn)
{
    // Each case gives an expression, the kind the runtime must report for it, and what typeof says
    // once the value is back in the script. null is the one case where the two disagree: Null
    // kind, "object".
    struct Case {
        const char* expression;
        Value::Kind kind;
        const char* typeOf;
    };
    const Case cases[] = {
        { "undefined", Value::Kind::Undefined, "undefined" },
        { "null", Value::Kind::Null, "object" },
        { "true", Value::Kind::Boolean, "boolean" },
        { "-2.5", Value::Kind::Number, "number" },
        { "Symbol('tag')", Value::Kind::Symbol, "symbol" },
        { "12345678901234567890n", Value::Kind::BigInt, "bigint" },
        { "'text'", Value::Kind::String, "string" },
        { "({a: 1})", Value::Kind::Object, "object" },
        { "[1, 2]", Value::Kind::Object, "object" },
        { "(function f() {})", Value::Kind::Object, "function" },
    };
    // Each value is also kept in the script's own array, so identity is checked against the exact
    // original rather than against a fresh evaluation.
    eval("var kinds = [];");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expression);
        // The expression is pushed and then the last element is read back, so the value that
        // crosses into native code is the same one stored at kinds[kinds.length - 1].
        Value value = eval(std::string("kinds.push(") + c.expression + "); kinds[kinds.length - 1]");
        EXPECT_EQ(value.kind(), c.kind);
        // The same value handed back is the script's own: typeof and identity survive.
        setGlobal("back", std::move(value));
        EXPECT_EQ(evalString("typeof back"), c.typeOf);
        EXPECT_TRUE(evalBool("Object.is(back, kinds[kinds.length - 1])"));
    }
    // Copies through the runtime refer to the same thing.
    Value object = eval("kinds[7]");
    // Index 7 is the ({a: 1}) object from the table. This constructor takes the runtime and makes
    // a second handle to that same object.
    Value copy(rt(), object);
    EXPECT_TRUE(Value::strictEquals(rt(), object, copy));
    // A fresh literal with the same contents is a different object, so strict equality fails.
    EXPECT_FALSE(Value::strictEquals(rt(), object, eval("({a: 1})")));
    // Strings compare by content, however they were built.
    EXPECT_TRUE(Value::strictEquals(rt(), eval("'ab'"), eval("'a' + 'b'")));
    // BigInts compare by value: index 5 came from the same literal.
    EXPECT_TRUE(Value::strictEquals(rt(), eval("kinds[5]"), eval("12345678901234567890n")));
    // Each Symbol() call makes a new symbol, so the one stored at index 4 never equals another one
    // with the same description.
    EXPECT_FALSE(Value::strictEquals(rt(), eval("kinds[4]"), eval("Symbol('tag')")));
    // NaN is never strictly equal to itself, following the script's rules.
    EXPECT_FALSE(Value::strictEquals(rt(), Value(std::nan("")), Value(std::nan(""))));
    // Wrong-kind reads throw: the as* forms a script error.
    EXPECT_THROW(eval("'x'").asObject(rt()), JSError);
    EXPECT_THROW(eval("1").asString(rt()), JSError);
    // asNumber takes no runtime, and is only checked against the general JSIException.
    EXPECT_THROW(eval("'1'").asNumber(), JSIException);
}

TEST_P(ConformanceTest, StringsRoundTripExactly)
{
    // Covers an embedded NUL, two-byte and four-byte UTF-8 sequences, and the empty string. The
    // NUL text is built with an explicit length, so it is not cut short at the zero.
    const std::string texts[] = {
        std::string("nul\0inside", 10),
        "accents: \xC3\xA9\xC3\xA0\xC3\xBC \xC3\x85ngstr\xC3\xB6m", // éàü Ångström
        "astral: \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E", // U+1F600 U+1D11E
        "",
    };
    // Astral characters take two units each in the script. "astral: " has 8 units, the two
    // characters add 2 each, and the space between them adds 1, giving 13.
    const size_t scriptLengths[] = { 10, 21, 13, 0 }; // In UTF-16 code units.
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        String string = String::createFromUtf8(rt(), texts[i]);
        EXPECT_EQ(string.utf8(rt()), texts[i]);
        setGlobal("s", Value(rt(), string));
        // Checking the length in the script shows the text was decoded into UTF-16 rather than
        // passed through as bytes.
        EXPECT_EQ(eval("s.length").getNumber(), double(scriptLengths[i]));
        // Made by the script, read natively.
        EXPECT_EQ(evalString("s.split('').join('')"), texts[i]);
        // As property names both ways.
        PropNameID name = PropNameID::forUtf8(rt(), texts[i]);
        EXPECT_EQ(name.utf8(rt()), texts[i]);
        // A fresh object for each text, so Object.keys(o)[0] can only be that text.
        Object object(rt());
        object.setProperty(rt(), name, 1);
        setGlobal("o", std::move(object));
        EXPECT_EQ(evalString("Object.keys(o)[0]"), texts[i]);
    }
    // Script-made escapes read as the same UTF-8 bytes.
    EXPECT_EQ(evalString("'\\u0000\\u00e9\\ud83d\\ude00'"), std::string("\0\xC3\xA9\xF0\x9F\x98\x80", 7));
    // Malformed UTF-8 is refused with an error, not a crash.
    EXPECT_THROW(String::createFromUtf8(rt(), std::string("\xC3\x28")), JSError);
}

TEST_P(ConformanceTest, ObjectsArraysAndPropertyNames)
{
    Object object(rt());
    object.setProperty(rt(), "b", 2);
    object.setProperty(rt(), "a", "one");
    // The name "10" is set through a String. It is an integer-like key, which the script orders
    // ahead of the others.
    object.setProperty(rt(), String::createFromAscii(rt(), "10"), true);
    EXPECT_TRUE(object.hasProperty(rt(), "a"));
    EXPECT_FALSE(object.hasProperty(rt(), "missing"));
    EXPECT_TRUE(object.getProperty(rt(), "missing").isUndefined());
    EXPECT_EQ(object.getProperty(rt(), "a").getString(rt()).utf8(rt()), "one");

    // Own enumerable string keys in the script's order (integer-like keys first).
    Array names = object.getPropertyNames(rt());
    std::vector<std::string> read;
    for (size_t i = 0; i < names.size(rt()); ++i)
        read.push_back(names.getValueAtIndex(rt(), i).getString(rt()).utf8(rt()));
    // "10" comes first as an index-like key, then "b" and "a" in insertion order, even though "a"
    // sorts earlier.
    EXPECT_EQ(read, (std::vector<std::string> { "10", "b", "a" }));
    // d has an inherited key, a non-enumerable key, a symbol key and one ordinary own key; only
    // "own" may be listed.
    Object derived = eval("var d = Object.create({inherited: 1}); Object.defineProperty(d, 'hidden', {value: 1}); d[Symbol()] = 1; d.own = 1; d").getObject(rt());
    EXPECT_EQ(derived.getPropertyNames(rt()).size(rt()), 1u);

    // A defined property never runs a setter or changes the prototype.
    Object target(rt());
    // Defines an own property literally named __proto__. An assignment would have run the
    // prototype setter instead.
    target.createDataProperty(rt(), PropNameID::forAscii(rt(), "__proto__"), eval("({polluted: true})"));
    setGlobal("target", std::move(target));
    EXPECT_TRUE(evalBool("Object.getPrototypeOf(target) === Object.prototype && target.polluted === undefined && Object.keys(target)[0] === '__proto__'"));

    // nullptr becomes the script's null.
    Array array = Array::createWithElements(rt(), 1, "two", nullptr);
    EXPECT_TRUE(array.isArray(rt()));
    EXPECT_EQ(array.size(rt()), 3u);
    // Writing index 4 of a length-3 array grows it to length 5 and leaves index 3 a hole.
    // JSON.stringify writes that hole as null, like the stored null at index 2.
    array.setValueAtIndex(rt(), 4, true);
    setGlobal("array", std::move(array));
    EXPECT_EQ(evalString("JSON.stringify(array)"), "[1,\"two\",null,null,true]");
    // Having a length property does not make an object an array.
    EXPECT_FALSE(eval("({length: 1})").getObject(rt()).isArray(rt()));

    Function constructor = eval("(function Point(x) { this.x = x; })").getObject(rt()).getFunction(rt());
    // Constructing runs the body with a new this, so x lands on the returned object. Its prototype
    // is Point.prototype, which is why instanceOf holds.
    Object point = constructor.callAsConstructor(rt(), 3).getObject(rt());
    EXPECT_TRUE(point.instanceOf(rt(), constructor));
    EXPECT_EQ(point.getProperty(rt(), "x").getNumber(), 3);
    Function method = eval("(function (y) { return this.x + y; })").getObject(rt()).getFunction(rt());
    // this.x is 3 and y is 4, giving 7.
    EXPECT_EQ(method.callWithThis(rt(), point, 4).getNumber(), 7);
    EXPECT_THROW(eval("({})").getObject(rt()).asFunction(rt()), JSError);
    // Math exists but is a plain object, so reading it as a function fails. The next line fails
    // because the global does not exist and reads as undefined.
    EXPECT_THROW(rt().global().getPropertyAsFunction(rt(), "Math"), JSError);
    EXPECT_THROW(rt().global().getPropertyAsObject(rt(), "undefinedGlobal"), JSError);

    // 13 is the byte count of the JSON text; no terminating zero is passed.
    Value parsed = Value::createFromJsonUtf8(rt(), reinterpret_cast<const uint8_t*>("{\"k\":[1,\"x\"]}"), 13);
    setGlobal("parsed", std::move(parsed));
    EXPECT_EQ(evalString("JSON.stringify(parsed)"), "{\"k\":[1,\"x\"]}");
    EXPECT_THROW(Value::createFromJsonUtf8(rt(), reinterpret_cast<const uint8_t*>("{bad"), 4), JSError);
}

TEST_P(ConformanceTest, ArrayBuffersShareTheNativeBytes)
{
    // A native buffer that sets the flag when destroyed, so the test can tell when the engine lets
    // go of it.
    struct Bytes final : MutableBuffer {
        explicit Bytes(bool* released)
            : released(released)
        {
        }
        ~Bytes() override { *released = true; }
        size_t size() const override { return sizeof(bytes); }
        uint8_t* data() override { return bytes; }
        uint8_t bytes[4] = { 1, 2, 3, 4 };
        bool* released;
    };
    bool released = false;
    {
        auto bytes = std::make_shared<Bytes>(&released);
        ArrayBuffer buffer(rt(), bytes);
        EXPECT_TRUE(buffer.isArrayBuffer(rt()));
        EXPECT_EQ(buffer.size(rt()), 4u);
        setGlobal("buffer", std::move(buffer));
        // A typed array over the buffer reads the native bytes directly: index 2 holds 3.
        EXPECT_EQ(eval("new Uint8Array(buffer)[2]").getNumber(), 3);
        eval("new Uint8Array(buffer)[0] = 9;");
        // A write from the script lands in the very memory the native object owns.
        EXPECT_EQ(bytes->bytes[0], 9);
        // A buffer made by the script can be read natively as well.
        ArrayBuffer made = eval("new Uint8Array([5, 6]).buffer").getObject(rt()).getArrayBuffer(rt());
        EXPECT_EQ(made.size(rt()), 2u);
        EXPECT_EQ(made.data(rt())[1], 6);
        // Drops the script's last reference. Once bytes leaves scope at the closing brace, only
        // the collector can release the buffer.
        eval("buffer = undefined;");
    }
    rt().instrumentation().collectGarbage("test");
    // Array buffers may finalize on the collector's thread; a second collection waits for it.
    rt().instrumentation().collectGarbage("test");
    EXPECT_TRUE(released);
}

TEST_P(ConformanceTest, HostFunctionsHaveNameLengthAndArguments)
{
    // Counts every call, whether it comes from native code or from the script.
    int calls = 0;
    auto add = Function::createFromHostFunction(rt(), PropNameID::forAscii(rt(), "add"), 3, [&](Runtime& runtime, const Value& thisValue, const Value* arguments, size_t count) -> Value {
        ++calls;
        EXPECT_TRUE(thisValue.isObject() || thisValue.isUndefined());
        double sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += arguments[i].isNumber() ? arguments[i].getNumber() : arguments[i].getString(runtime).utf8(runtime).size();
        return sum;
    });
    EXPECT_TRUE(add.isHostFunction(rt()));
    EXPECT_FALSE(eval("(function () {})").getObject(rt()).getFunction(rt()).isHostFunction(rt()));
    // 1 + 2 + 3 = 6.
    EXPECT_EQ(add.call(rt(), 1, 2, "abc").getNumber(), 6);
    setGlobal("add", std::move(add));
    // The name and length come from the PropNameID and the 3 given at creation.
    EXPECT_EQ(evalString("add.name + '/' + add.length + '/' + typeof add"), "add/3/function");
    // Ten arguments are passed even though the declared length is 3. The host function sees all of
    // them and sums 1 to 10, giving 55.
    EXPECT_EQ(eval("add(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)").getNumber(), 55);
    // Called as a method, this is the object literal, which the callback's check accepts.
    EXPECT_EQ(eval("({add}).add(0.5)").getNumber(), 0.5);
    // One direct native call and two script calls.
    EXPECT_EQ(calls, 3);
    // The function that made it is reachable from the script's function.
    Function again = rt().global().getPropertyAsFunction(rt(), "add");
    // Calling the recovered host function with no arguments sums nothing, giving 0.
    EXPECT_EQ(again.getHostFunction(rt())(rt(), Value(), nullptr, 0).getNumber(), 0);
}

TEST_P(ConformanceTest, NativeErrorsAreCatchableInTheScriptWithTheirMessage)
{
    struct Case {
        const char* name;
        std::function<void(Runtime&)> fail;
        const char* message;
    };
    // Each case throws a different kind of native exception. The expected message is what the
    // script's Error must carry; a throw of a plain int gets a fixed text.
    const Case cases[] = {
        { "std::runtime_error", [](Runtime&) { throw std::runtime_error("native failure"); }, "native failure" },
        { "JSINativeException", [](Runtime&) { throw JSINativeException("interface failure"); }, "interface failure" },
        { "JSError made natively", [](Runtime& runtime) { throw JSError(runtime, "made natively"); }, "made natively" },
        { "non-standard", [](Runtime&) { throw 42; }, "Unknown native exception" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied, so the host function owns its own std::function instead of referring to the
        // loop's case.
        auto fail = c.fail;
        setGlobal("fail", Function::createFromHostFunction(rt(), PropNameID::forAscii(rt(), "fail"), 0, [fail](Runtime& runtime, const Value&, const Value*, size_t) -> Value {
            fail(runtime);
            return Value();
        }));
        // The result must start with true, showing each native throw reached the script as an
        // Error instance carrying the message.
        EXPECT_EQ(evalString("try { fail(); 'no error' } catch (e) { (e instanceof Error) + ':' + e.message }"), std::string("true:") + c.message);
    }
}

TEST_P(ConformanceTest, AScriptErrorKeepsItsIdentityThroughNativeCode)
{
    // Script -> host function -> script callback that throws -> back out through the host function.
    setGlobal("callBack", Function::createFromHostFunction(rt(), PropNameID::forAscii(rt(), "callBack"), 1, [](Runtime& runtime, const Value&, const Value* arguments, size_t) -> Value {
        // Calls the script callback and lets whatever it throws pass back out through this native
        // frame.
        return arguments[0].getObject(runtime).getFunction(runtime).call(runtime);
    }));
    // caught === thrown only holds if the original TypeError object came back through the native
    // frame, not a new error made from it.
    EXPECT_TRUE(evalBool("const thrown = new TypeError('mine'); let caught; try { callBack(() => { throw thrown; }); } catch (e) { caught = e; } caught === thrown"));
    // A thrown number stays a number on its way through.
    EXPECT_TRUE(evalBool("try { callBack(() => { throw 42; }); false } catch (e) { e === 42 }"));
}

TEST_P(ConformanceTest, ScriptErrorsCarryMessageStackAndSourceURL)
{
    try {
        eval("function inner() { throw new RangeError('out of range'); }\nfunction outer() { inner(); }\nouter();", "bundle.js");
        FAIL() << "no error";
    } catch (const JSError& error) {
        EXPECT_EQ(error.getMessage(), "out of range");
        EXPECT_THAT(error.getStack(), HasSubstr("inner@bundle.js:1:"));
        EXPECT_THAT(error.getStack(), HasSubstr("outer@bundle.js:2:"));
        // what() is the message, a blank line, then the stack.
        EXPECT_THAT(std::string(error.what()), StartsWith("out of range\n\n"));
        EXPECT_TRUE(error.value().isObject());
    }
    try {
        eval("\n\nlet = = 1;", "broken.js");
        FAIL() << "no error";
    } catch (const JSError& error) {
        EXPECT_THAT(error.getStack(), HasSubstr("broken.js:3"));
    }
    try {
        eval("function thrower() { throw 42; }\nthrower();", "number.js");
        FAIL() << "no error";
    } catch (const JSError& error) {
        // A throw that is not an Error gets its string form as the message, while value() still
        // holds the number.
        EXPECT_EQ(error.getMessage(), "42");
        EXPECT_THAT(error.getStack(), HasSubstr("thrower@number.js:1:"));
        EXPECT_EQ(error.value().getNumber(), 42);
    }
    // Deep recursion is a script error, not a crash.
    EXPECT_THAT(evalString("function down(n) { return down(n + 1) + 1; } try { down(0) } catch (e) { String(e) }"), HasSubstr("too much recursion"));
    // Errors made natively are script errors with a stack.
    JSError made(rt(), "native words");
    EXPECT_EQ(made.getMessage(), "native words");
    EXPECT_TRUE(made.value().isObject());
    // Both the prototype and an instance of a derived error class read the engine name.
    EXPECT_EQ(evalString("Error.prototype.jsEngine + '/' + new TypeError().jsEngine"), "spidermonkey/spidermonkey");
}

TEST_P(ConformanceTest, HostObjectsServeGetSetAndNamesAndAreFinalized)
{
    struct Store final : HostObject {
        explicit Store(bool* destroyed)
            : destroyed(destroyed)
        {
        }
        ~Store() override { *destroyed = true; }
        Value get(Runtime& runtime, const PropNameID& name) override
        {
            std::string key = name.utf8(runtime);
            // A key that throws a native error, to check that it reaches the script as a catchable
            // error.
            if (key == "fail")
                throw std::runtime_error("no such thing");
            auto found = values.find(key);
            // A missing key reads as undefined.
            return found == values.end() ? Value() : Value(found->second);
        }
        void set(Runtime& runtime, const PropNameID& name, const Value& value) override { values[name.utf8(runtime)] = value.asNumber(); }
        std::vector<PropNameID> getPropertyNames(Runtime& runtime) override
        {
            std::vector<PropNameID> names;
            // std::map iterates its keys in sorted order, which fixes the Object.keys order as
            // a,b,c.
            for (auto const& [key, value] : values)
                names.push_back(PropNameID::forUtf8(runtime, key));
            return names;
        }
        std::map<std::string, double> values { { "a", 1 } };
        bool* destroyed;
    };
    bool destroyed = false;
    {
        auto store = std::make_shared<Store>(&destroyed);
        Object object = Object::createFromHostObject(rt(), store);
        EXPECT_TRUE(object.isHostObject(rt()));
        EXPECT_TRUE(object.isHostObject<Store>(rt()));
        // The same shared pointer comes back, so the object wraps this very Store.
        EXPECT_EQ(object.getHostObject<Store>(rt()), store);
        EXPECT_FALSE(Object(rt()).isHostObject(rt()));
        // Once the block ends, the script's global is the only path left to Store.
        setGlobal("store", std::move(object));
    }
    EXPECT_EQ(eval("store.a").getNumber(), 1);
    EXPECT_TRUE(eval("store.missing").isUndefined());
    eval("store.b = 2; store['c'] = 3;");
    // b and c went through set; a was there from construction.
    EXPECT_EQ(evalString("Object.keys(store).join()"), "a,b,c");
    // The in operator finds a key that was set and does not find an unknown one.
    EXPECT_TRUE(evalBool("'b' in store && !('zzz' in store)"));
    EXPECT_EQ(evalString("try { store.fail } catch (e) { e.message }"), "no such thing");
    EXPECT_EQ(evalString("try { store.d = 'x'; 'set' } catch (e) { e.message }"), "Value is a string, expected a number");

    eval("store = undefined;");
    // Dropping the reference alone does not finalize the host object; only the collection on the
    // next line does.
    EXPECT_FALSE(destroyed);
    rt().instrumentation().collectGarbage("test");
    EXPECT_TRUE(destroyed);
}

TEST_P(ConformanceTest, MicrotasksRunInOrderOnlyWhenDrained)
{
    // Promise jobs and queueMicrotask share one queue. p1's job and q2 are queued while the script
    // runs, but p3 is queued only once p1 has run, hence sync,p1,q2,p3.
    eval("var log = []; Promise.resolve().then(() => log.push('p1')).then(() => log.push('p3'));"
         "queueMicrotask(() => log.push('q2')); log.push('sync');");
    // Nothing queued runs until a drain.
    EXPECT_EQ(evalString("log.join()"), "sync");
    EXPECT_TRUE(rt().drainMicrotasks());
    EXPECT_EQ(evalString("log.join()"), "sync,p1,q2,p3");

    // A hint limits how many run; the rest stay queued.
    eval("log = []; for (let i = 0; i < 5; ++i) queueMicrotask(() => log.push(i));");
    // With a hint of 2, two jobs run, and false says more remain.
    EXPECT_FALSE(rt().drainMicrotasks(2));
    EXPECT_EQ(evalString("log.join()"), "0,1");
    // -1 lifts the limit; true means the queue is now empty.
    EXPECT_TRUE(rt().drainMicrotasks(-1));
    EXPECT_EQ(evalString("log.join()"), "0,1,2,3,4");

    // A job that throws is reported once; the jobs after it run on the next drain.
    eval("log = []; queueMicrotask(() => { throw new Error('job failed'); }); queueMicrotask(() => log.push('after'));");
    try {
        // The throwing job stops the drain and comes out as a JSError.
        rt().drainMicrotasks();
        FAIL() << "no error";
    } catch (const JSError& error) {
        EXPECT_EQ(error.getMessage(), "job failed");
    }
    // The job queued after the failing one was still waiting, and runs now.
    EXPECT_TRUE(rt().drainMicrotasks());
    EXPECT_EQ(evalString("log.join()"), "after");
    // A non-function argument is refused with a catchable error.
    EXPECT_THAT(evalString("try { queueMicrotask(1) } catch (e) { e.message }"), HasSubstr("not a function"));
}

TEST_P(ConformanceTest, PreparedScriptsRoundTrip)
{
    auto source = std::make_shared<StringBuffer>("function twice(x) { return 2 * x; } var prepared = twice(21); prepared");
    auto prepared = rt().prepareJavaScript(source, "prepared.js");
    auto& script = dynamic_cast<const SpiderMonkeyPreparedScript&>(*prepared);
    auto bytes = script.bytes();
    // The prepared bytes carry a recognisable header; the plain source text does not.
    EXPECT_TRUE(SpiderMonkeyPreparedScript::isPreparedScript(bytes->data(), bytes->size()));
    EXPECT_FALSE(SpiderMonkeyPreparedScript::isPreparedScript(source->data(), source->size()));
    // twice(21) gives 42.
    EXPECT_EQ(rt().evaluatePreparedJavaScript(prepared).getNumber(), 42);

    // The stored bytes run in a fresh runtime (on a thread of its own, as the engine keeps one
    // runtime per thread), through evaluate like script text.
    std::string stored(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The thread is joined before the test goes on, so the lambda's references to stored and the
    // test stay valid.
    std::thread([&] {
        RuntimeHolder other(GetParam());
        // evaluateJavaScript is handed the prepared bytes as if they were text, and recognises
        // them as a prepared script.
        EXPECT_EQ(other.runtime().evaluateJavaScript(std::make_shared<StringBuffer>(stored), "unit.js").getNumber(), 42);
        // The function defined by the prepared script is now a global in the other runtime.
        EXPECT_EQ(other.eval("twice(5)").getNumber(), 10);
    }).join();
    // This thread already holds the test's runtime, so making a second one throws.
    EXPECT_THROW({ RuntimeHolder second(GetParam()); }, JSINativeException);
    // Errors inside point at the prepared source.
    auto failing = rt().prepareJavaScript(std::make_shared<StringBuffer>("\nnull.x"), "failing.js");
    try {
        rt().evaluatePreparedJavaScript(failing);
        FAIL() << "no error";
    } catch (const JSError& error) {
        EXPECT_THAT(error.getStack(), HasSubstr("failing.js:2"));
    }

    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        const char* message;
    };
    // The stencil begins after the 24 fixed bytes and the build id, padded to a multiple of 8.
    uint32_t buildIdLength = 0;
    // Reads the build id length from bytes 12 to 15, in the host's byte order.
    std::memcpy(&buildIdLength, stored.data() + 12, 4);
    // For example, a build id of 20 bytes gives 24 + 20 = 44, rounded up to 48.
    const size_t stencilOffset = (24 + buildIdLength + 7) / 8 * 8;
    ASSERT_LT(stencilOffset, stored.size());
    // Each case damages one copy in one place: the version at byte 8, the first build id byte at
    // 24, a header cut to 20 bytes, byte 15 (on a little-endian host the top byte of the build id
    // length, so 0x7F makes the length run past the end), the digest at byte 16, stencil bytes,
    // the final terminating zero (which is why size() - 2 is the last stencil byte), and the
    // padding byte just before the stencil.
    const Damage damages[] = {
        { "version", [](std::string& b) { b[8] = 7; }, "format version 7 is not supported" },
        { "build id", [](std::string& b) { b[24] = 'X'; }, "was made by engine build 'Xephra-stencil/" },
        { "cut header", [](std::string& b) { b.resize(20); }, "header is cut short" },
        { "build id past the end", [](std::string& b) { b[15] = char(0x7F); }, "header is cut short" },
        { "cut stencil", [](std::string& b) { b.resize(b.size() / 2); }, "prepared.js: its bytes are damaged" },
        { "digest", [](std::string& b) { b[16] ^= 1; }, "prepared.js: its bytes are damaged" },
        { "first stencil byte", [&](std::string& b) { b[stencilOffset] ^= 0x40; }, "prepared.js: its bytes are damaged" },
        { "last stencil byte", [](std::string& b) { b[b.size() - 2] ^= 1; }, "prepared.js: its bytes are damaged" },
        { "terminating zero", [](std::string& b) { b.back() = 'x'; }, "prepared.js: its bytes are damaged" },
        { "padding", [&](std::string& b) { b[stencilOffset - 1] = 1; }, "header is damaged" },
    };
    for (auto const& d : damages) {
        SCOPED_TRACE(d.name);
        // A fresh copy for each case, so the damages never add up.
        std::string damaged = stored;
        d.apply(damaged);
        try {
            // Evaluate must detect the prepared form from its header, and refuse it with the
            // case's message.
            rt().evaluateJavaScript(std::make_shared<StringBuffer>(damaged), "prepared.js");
            FAIL() << "no error";
        } catch (const JSIException& error) {
            EXPECT_THAT(std::string(error.what()), HasSubstr(d.message));
        }
    }
    // Preparing parses the text, so a syntax error surfaces there rather than at evaluation.
    EXPECT_THROW(rt().prepareJavaScript(std::make_shared<StringBuffer>("let = = 1"), "syntax.js"), JSError);
}

// A prepared script keeps inner functions lazy: they compile from the source text the prepared
// form carries, in a runtime that never saw the text, long after the script ran, with their
// source positions and text intact; and the prepared form stays close to the text's size.
TEST_P(ConformanceTest, PreparedScriptsKeepInnerFunctionsLazy)
{
    std::string text = "function outer(n) {\n"
                       "  function inner(x) {\n"
                       "    if (x < 0) throw new RangeError('negative ' + x);\n"
                       "    return x * n;\n"
                       "  }\n"
                       "  return inner;\n"
                       "}\n"
                       "var made = outer(3);\n";
    // Many small modules, as bundlers lay them out: a text large enough for the size to tell.
    for (int i = 0; i < 1000; ++i) {
        std::string id = std::to_string(i);
        // Each module has two inner functions that the run never calls, so they stay lazy.
        text += "var m" + id + " = function (module) {\n"
                               "  var table = { name: 'module-"
            + id + "', values: [" + id + ", 3, 5, 7, 11, 13], flags: { ready: true } };\n"
                                         "  function compute(limit) {\n"
                                         "    var total = 0;\n"
                                         "    for (var i = 0; i < limit; i++) total += table.values[i % table.values.length] * (i + 1);\n"
                                         "    return total;\n"
                                         "  }\n"
                                         "  function describe(prefix) { return prefix + ':' + table.name + ':' + compute(3) + (table.flags.ready ? '!' : '?'); }\n"
                                         "  module.compute = compute;\n"
                                         "  module.describe = describe;\n"
                                         "};\n";
    }
    auto prepared = rt().prepareJavaScript(std::make_shared<StringBuffer>(text), "lazy.js");
    auto bytes = dynamic_cast<const SpiderMonkeyPreparedScript&>(*prepared).bytes();
    // The prepared form must stay under 2.5 times the text's size.
    EXPECT_LT(double(bytes->size()), 2.5 * double(text.size()));

    std::string stored(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::thread([&] {
        RuntimeHolder other(GetParam());
        // stored is moved into the buffer; nothing reads it afterwards.
        other.runtime().evaluateJavaScript(std::make_shared<StringBuffer>(std::move(stored)), "lazy.js");
        // Collecting before any call checks that lazy functions survive a collection and still
        // compile from the carried source.
        other.runtime().instrumentation().collectGarbage("before the first call");
        // made is inner with n = 3, so 14 * 3 = 42.
        EXPECT_EQ(other.eval("made(14)").getNumber(), 42);
        // compute(3) runs over values [999, 3, 5, ...]: 999·1 + 3·2 + 5·3 = 1020. ready is true,
        // so "!" follows.
        EXPECT_EQ(other.eval("var o = {}; m999(o); o.describe('m')").getString(other.runtime()).utf8(other.runtime()), "m:module-999:1020!");
        // toString gives back the original text; its second line is inner's header.
        EXPECT_EQ(other.eval("outer.toString().split('\\n')[1]").getString(other.runtime()).utf8(other.runtime()), "  function inner(x) {");
        try {
            other.eval("made(-1)", "caller.js");
            ADD_FAILURE() << "no error";
        } catch (const JSError& error) {
            EXPECT_EQ(error.getMessage(), "negative -1");
            EXPECT_THAT(error.getStack(), StartsWith("inner@lazy.js:3:22\n"));
            // The calling frame is in caller.js, at the call of made.
            EXPECT_THAT(error.getStack(), HasSubstr("@caller.js:1:5"));
        }
    }).join();
}

TEST_P(ConformanceTest, BigIntsAndSymbols)
{
    BigInt big = BigInt::fromInt64(rt(), -5);
    EXPECT_TRUE(big.isInt64(rt()));
    EXPECT_FALSE(big.isUint64(rt()));
    EXPECT_EQ(big.asInt64(rt()), -5);
    // -5 in base 2.
    EXPECT_EQ(big.toString(rt(), 2).utf8(rt()), "-101");
    BigInt huge = eval("2n ** 70n + 3n").getBigInt(rt());
    EXPECT_FALSE(huge.isUint64(rt()));
    // 2^70 is a multiple of 2^64, so truncating to 64 bits leaves 3.
    EXPECT_EQ(huge.truncate(rt()), 3u);
    // The value does not fit in 64 bits, so the exact read throws.
    EXPECT_THROW(huge.asUint64(rt()), JSError);
    // The largest uint64 round-trips exactly.
    EXPECT_EQ(BigInt::fromUint64(rt(), UINT64_MAX).toString(rt()).utf8(rt()), "18446744073709551615");

    Symbol symbol = eval("Symbol('described')").getSymbol(rt());
    // The symbol's description shows in its string form.
    EXPECT_EQ(symbol.toString(rt()), "Symbol(described)");
    PropNameID byString = PropNameID::forString(rt(), String::createFromAscii(rt(), "k"));
    // compare matches the names' text, whether the PropNameID was made from a String or from
    // ASCII.
    EXPECT_TRUE(PropNameID::compare(rt(), byString, PropNameID::forAscii(rt(), "k")));
    EXPECT_FALSE(PropNameID::compare(rt(), byString, PropNameID::forAscii(rt(), "j")));
    Object object(rt());
    // A symbol-keyed property, found through getOwnPropertySymbols rather than Object.keys.
    object.setProperty(rt(), PropNameID::forSymbol(rt(), symbol), 5);
    setGlobal("withSymbol", std::move(object));
    EXPECT_EQ(eval("withSymbol[Object.getOwnPropertySymbols(withSymbol)[0]]").getNumber(), 5);
}

// A runtime that records every unhandled rejection it reports.
class RejectionRecorder {
public:
    struct Report {
        std::string reason;
        std::string stack;
    };

    // m_reports is built first, so the callback's reference into it is valid as soon as the
    // runtime exists.
    RejectionRecorder()
        : m_holder(RuntimeKind::Plain, configRecordingInto(m_reports))
    {
    }

    // Reasons only, for comparing against a case's expected list.
    std::vector<std::string> reasons() const
    {
        std::vector<std::string> result;
        for (const Report& report : m_reports)
            result.push_back(report.reason);
        return result;
    }
    const std::vector<Report>& reports() const { return m_reports; }
    void eval(const std::string& code) { m_holder.eval(code, "rejections.js"); }
    // A hint of -1 drains without limit.
    bool drain(int maxMicrotasksHint = -1) { return m_holder.runtime().drainMicrotasks(maxMicrotasksHint); }

private:
    static SpiderMonkeyRuntimeConfig configRecordingInto(std::vector<Report>& reports)
    {
        SpiderMonkeyRuntimeConfig config;
        // The lambda holds a reference into the recorder's own vector, so every report lands there
        // for as long as the runtime lives.
        config.onUnhandledRejection = [&reports](const std::string& reason, const std::string& stack) { reports.push_back({ reason, stack }); };
        return config;
    }

    std::vector<Report> m_reports; // Declared before the runtime, which reports into it.
    RuntimeHolder m_holder;
};

TEST(UnhandledRejections, AreReportedWithReasonAndStackWhenNothingHandlesThemBeforeTheDrainEnds)
{
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> reasons;
        const char* stackHas; // In the first report's stack; null: not checked.
    };
    // derivedPromise: then() handles the first promise, but the promise it returns rejects with 3
    // and nothing handles it. throwingToString: a reason that cannot be turned into text gets a
    // fixed text. The last three cases are handled in time (by catch, by a job of the same drain,
    // or by await), so nothing is reported.
    const Case cases[] = {
        { "error", "function fail() { Promise.reject(new Error('boom')); }\nfail();", { "Error: boom" }, "fail@rejections.js:1" },
        { "rejectedWithText", "function refuse() { return new Promise((resolve, reject) => reject('plain text')); }\nrefuse();", { "plain text" }, "refuse@rejections.js:1" },
        { "asyncFunction", "async function load() { throw new TypeError('in async'); }\nload();", { "TypeError: in async" }, "load@rejections.js:1" },
        { "derivedPromise", "Promise.reject(3).then(() => {});", { "3" }, nullptr },
        { "symbol", "Promise.reject(Symbol('s'));", { "Symbol(s)" }, nullptr },
        { "throwingToString", "Promise.reject({ toString() { throw 1; } });", { "Unknown script value thrown" }, nullptr },
        { "inOrder", "Promise.reject(new RangeError('first')); Promise.reject('second');", { "RangeError: first", "second" }, "rejections.js:1" },
        { "handledAtOnce", "Promise.reject(1).catch(() => {});", {}, nullptr },
        { "handledByALaterJob", "var p = Promise.reject(2); Promise.resolve().then(() => p.catch(() => {}));", {}, nullptr },
        { "handledByAwait", "async function f() { try { await Promise.reject(4); } catch (e) {} } f();", {}, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, so reports never mix.
        RejectionRecorder recorder;
        recorder.eval(c.script);
        // No job throws, so the queue empties and the drain returns true.
        EXPECT_TRUE(recorder.drain());
        EXPECT_EQ(recorder.reasons(), c.reasons);
        // The stack is checked only when a case names one and a report exists; a missing report
        // fails just the reasons check.
        if (c.stackHas && !recorder.reports().empty()) {
            EXPECT_THAT(recorder.reports().front().stack, HasSubstr(c.stackHas));
        }
    }
}

TEST(UnhandledRejections, AreReportedOnceAndOnlyWhenTheQueueHasDrained)
{
    RejectionRecorder recorder;
    // One rejection plus three empty jobs, so the queue is still non-empty after a single job.
    recorder.eval("var late = Promise.reject('late'); for (let i = 0; i < 3; ++i) queueMicrotask(() => {});");
    // A hint of 1 leaves jobs queued, so the rejection must not be reported yet.
    EXPECT_FALSE(recorder.drain(1));
    EXPECT_TRUE(recorder.reports().empty()) << "reported before the queue was empty";
    EXPECT_TRUE(recorder.drain());
    // Reported once the queue has emptied, with its reason.
    EXPECT_EQ(recorder.reasons(), std::vector<std::string> { "late" });

    // Handling it now, or draining again, reports nothing more.
    recorder.eval("late.catch(() => {});");
    // Attaching a handler late and draining twice more adds no report; a rejection already
    // reported is not reported again.
    EXPECT_TRUE(recorder.drain());
    EXPECT_TRUE(recorder.drain());
    EXPECT_EQ(recorder.reports().size(), 1u);
}

} // namespace
} // namespace zephra::jsi

/*
 * Tests the dynamic/script conversions on both a plain and a decorated runtime. Tables of script
 * inputs are checked against expected JSON, and refused values against their messages. Dynamic
 * inputs are checked through script expressions, and the JSON route for large data must build the
 * same values as the direct route. Two pthread helpers run a body on a thread with a fixed usable
 * stack, so very deep nesting shows that the conversions do not recurse per level.
 */
#include "ZephraCommon/jsi/jsi/JSIDynamic.h"
#include "ZephraCommon/jsi/spidermonkey/RuntimeTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>

namespace zephra::jsi {
namespace {

using testing::HasSubstr;

using JSIDynamicTest = RuntimeTest;
// Every TEST_P in this suite runs once per runtime kind, and runtimeKindName names each instance.
INSTANTIATE_TEST_SUITE_P(Runtime, JSIDynamicTest, testing::Values(RuntimeKind::Plain, RuntimeKind::Decorated), runtimeKindName);

// Compares exactly, kinds included: an int 1 is not a double 1.0 here.
void expectSameDynamic(const dynamic& actual, const dynamic& expected)
{
    // Comparing the JSON text first gives a readable message when the values differ.
    EXPECT_EQ(toJson(actual), toJson(expected));
    EXPECT_EQ(actual, expected);
}

TEST_P(JSIDynamicTest, ScriptToDynamicFollowsTheTable)
{
    struct Case {
        const char* script;
        const char* json; // Doubles are written with a fraction.
    };
    // Worth noting: a hole reads as null; integer-like keys such as "5" come first in script
    // property order; inherited and non-enumerable properties are dropped; a Date has no own
    // enumerable properties; and an object reached twice without a cycle is simply converted
    // twice.
    const Case cases[] = {
        { "undefined", "null" },
        { "null", "null" },
        { "[true, false]", "[true,false]" },
        { "[1, -0.5, 1e300]", "[1.0,-0.5,1e+300]" },
        { "'caf\\u00e9 \\ud83d\\ude00'", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"" },
        { "({a: 1, b: [true, null], c: 'x'})", "{\"a\":1.0,\"b\":[true,null],\"c\":\"x\"}" },
        { "({a: undefined, b: function () {}, c: 1})", "{\"b\":null,\"c\":1.0}" },
        { "[1, undefined]", "[1.0,null]" },
        { "[, 2]", "[null,2.0]" },
        { "({z: 1, a: 2, 5: 3})", "{\"5\":3.0,\"z\":1.0,\"a\":2.0}" },
        { "Object.create({inherited: 1}, {own: {value: 2, enumerable: true}, hidden: {value: 3}})", "{\"own\":2.0}" },
        { "new Date(0)", "{}" },
        { "(() => { const shared = {k: 1}; return [shared, {s: shared}]; })()", "[{\"k\":1.0},{\"s\":{\"k\":1.0}}]" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.script);
        // The parentheses make object literals parse as expressions rather than blocks.
        Value value = eval(std::string("(") + c.script + ")");
        expectSameDynamic(dynamicFromScriptValue(rt(), value), parseJson(c.json));
    }
}

TEST_P(JSIDynamicTest, ValuesWithoutADynamicFormAreRefusedWithTheirText)
{
    struct Case {
        const char* script;
        const char* message;
    };
    // In the second cycle case the chain runs top(1), a(2), a[0](3), a[0][0](4), {back}(5), a(6),
    // a[0](7), a[0][0](8). The check at depth 8 meets a[0][0] again at depth 4 and throws. The
    // last case exceeds the 2^22 limit.
    const Case cases[] = {
        { "(function f() {})", "JS Functions are not convertible to dynamic" },
        { "[function f() {}]", "JS Functions are not convertible to dynamic" },
        { "Symbol('s')", "JS Symbols are not convertible to dynamic" },
        { "({nested: [Symbol('s')]})", "JS Symbols are not convertible to dynamic" },
        { "10n", "JS BigInts are not convertible to dynamic" },
        { "({big: 10n})", "JS BigInts are not convertible to dynamic" },
        { "(() => { const a = {}; a.self = a; return a; })()", "contain themselves" },
        { "(() => { const a = [[[]]]; a[0][0].push({back: a}); return {top: a}; })()", "contain themselves" },
        { "(() => { const a = []; a.length = 4e9; return a; })()", "JS Array of length 4000000000 is too long" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.script);
        Value value = eval(c.script);
        // A missing error and a wrong message are both failures. An exception other than JSError
        // escapes the test and fails it as well.
        try {
            dynamicFromScriptValue(rt(), value);
            ADD_FAILURE() << "no error";
        } catch (const JSError& error) {
            EXPECT_THAT(error.getMessage(), HasSubstr(c.message));
        }
    }
}

TEST_P(JSIDynamicTest, DynamicToScriptFollowsTheTable)
{
    dynamic object = dynamic::object();
    object.insert("a", 1);
    object.insert("b", dynamic::array(true, nullptr));
    object.insert("c", "x");
    // 2^53 + 1 has no double form and rounds to 2^53, so the script side sees 9007199254740992.
    object.insert("big", int64_t(9007199254740993));
    // The length is given because the text holds a NUL: 6 bytes for "nul\0, ", 2 for é, 2 for ", "
    // and 4 for the emoji, 14 in all.
    object.insert("text", std::string("nul\0, \xC3\xA9, \xF0\x9F\x98\x80", 14));
    setGlobal("converted", scriptValueFromDynamic(rt(), object));
    EXPECT_TRUE(evalBool("converted.a === 1 && converted.b.length === 2 && converted.b[0] === true && converted.b[1] === null && converted.c === 'x'"));
    EXPECT_TRUE(evalBool("converted.big === 9007199254740992"));
    EXPECT_TRUE(evalBool("converted.text === 'nul\\0, \\u00e9, \\ud83d\\ude00'"));
    EXPECT_EQ(evalString("Object.keys(converted).join()"), "a,b,c,big,text");

    // Back again: every number a double.
    dynamic back = dynamicFromScriptValue(rt(), rt().global().getProperty(rt(), "converted"));
    // Script numbers have one kind, so the int 1 comes back as a double.
    EXPECT_TRUE(back["a"].isDouble());
    EXPECT_EQ(back["big"].getDouble(), 9007199254740992.0);
    EXPECT_EQ(back["text"], object["text"]);
}

// Large data may be built through the engine's JSON reader and small data directly: each value
// comes out the same either way, as a small one alone and as the first of many.
TEST_P(JSIDynamicTest, LargeAndSmallDataConvertAlike)
{
    // describe exposes everything the two routes could differ in: -0, string escapes, array
    // lengths, prototypes, own key order, and any property that is not a writable, enumerable,
    // configurable data property (marked "(odd)").
    eval(R"(function describe(v) {
        if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
        if (typeof v === 'string') return JSON.stringify(v);
        if (v === null || typeof v !== 'object') return typeof v + ':' + String(v);
        if (Array.isArray(v)) return '[' + v.length + ':' + v.map(describe).join(',') + ']';
        if (Object.getPrototypeOf(v) !== Object.prototype) return 'foreign prototype';
        return '{' + Object.getOwnPropertyNames(v).map((k) => {
            const d = Object.getOwnPropertyDescriptor(v, k);
            return JSON.stringify(k) + (d.writable && d.enumerable && d.configurable ? ':' : '(odd):') + describe(d.value);
        }).join(',') + '}';
    })");
    dynamic ordered = dynamic::object();
    // Script order puts the integer keys "1" and "2" first in ascending order, then the rest in
    // insertion order, as the expected text shows.
    for (const char* key : { "b", "2", "a", "1", "__proto__", "" })
        ordered.insert(key, key);
    dynamic deep = dynamic::array();
    // 600 wraps around an empty array give 601 nested arrays.
    for (int i = 0; i < 600; ++i)
        deep = dynamic::array(std::move(deep));
    struct Case {
        const char* name;
        dynamic value;
        const char* described; // In the small form.
    };
    // INT64 extremes print as their nearest doubles. NaN and Infinity have no exact JSON form, so
    // a large array holding them is built directly.
    const Case cases[] = {
        { "negativeZero", -0.0, "-0" },
        { "int64PastDoubles", int64_t(9007199254740993), "9007199254740992" },
        { "int64Extremes", dynamic::array(INT64_MIN, INT64_MAX), "[2:-9223372036854776000,9223372036854776000]" },
        { "doubleExtremes", dynamic::array(1.7976931348623157e308, 5e-324, 0.1), "[3:1.7976931348623157e+308,5e-324,0.1]" },
        { "keyOrderAndProto", ordered, R"({"1":"1","2":"2","b":"b","a":"a","__proto__":"__proto__","":""})" },
        { "text", std::string("nul\0 tab\t \xC3\xA9 \xF0\x9F\x98\x80", 17), R"("nul\u0000 tab\t é 😀")" },
        { "empties", dynamic::array(dynamic::array(), dynamic::object(), nullptr, true), "[4:[0:],{},object:null,boolean:true]" },
        { "notANumber", dynamic::array(std::nan(""), INFINITY), "[2:NaN,Infinity]" },
        { "deep", deep, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // large has 401 elements, so it counts past 256 values at its root and takes the JSON
        // route when its text is exact. Most small forms stay under 256, but the deep case's 601
        // one-element levels pass 256 even alone.
        dynamic large = dynamic::array(c.value);
        for (int i = 0; i < 400; ++i)
            large.push_back(dynamic::object("filler", i));
        setGlobal("small", scriptValueFromDynamic(rt(), dynamic::array(c.value)));
        setGlobal("large", scriptValueFromDynamic(rt(), large));
        std::string small = evalString("describe(small[0])");
        if (c.described) {
            EXPECT_EQ(small, c.described);
        }
        EXPECT_EQ(evalString("describe(large[0])"), small);
        // Filler i is at index i + 1, so index 400 holds 399. This confirms the filler itself
        // converted.
        EXPECT_EQ(evalString("large.length + ':' + describe(large[400])"), R"(401:{"filler":399})");
    }
}

TEST_P(JSIDynamicTest, ObjectsFromDynamicGetOwnDataPropertiesOnly)
{
    // A "__proto__" key is data: it never sets the prototype, and setters on Object.prototype
    // never run for the keys.
    eval("var setterRan = false; Object.defineProperty(Object.prototype, 'trap', {set() { setterRan = true; }, configurable: true});");
    dynamic polluted = dynamic::object();
    polluted.insert("__proto__", dynamic::object("polluted", true));
    polluted.insert("trap", 1);
    // A plain assignment of "trap" would run the setter defined above; a data property definition
    // does not.
    setGlobal("o", scriptValueFromDynamic(rt(), polluted));
    EXPECT_TRUE(evalBool("Object.getPrototypeOf(o) === Object.prototype && o.polluted === undefined && !setterRan"));
    // Here o.__proto__ reads the own data property, which shadows the accessor on
    // Object.prototype.
    EXPECT_TRUE(evalBool("Object.getOwnPropertyNames(o).join() === '__proto__,trap' && o.trap === 1 && o.__proto__.polluted === true"));
    // Converting back keeps "__proto__" as an ordinary key.
    expectSameDynamic(dynamicFromScriptValue(rt(), rt().global().getProperty(rt(), "o")), parseJson("{\"__proto__\":{\"polluted\":true},\"trap\":1.0}"));
}

TEST_P(JSIDynamicTest, HostObjectsConvertLikeObjects)
{
    struct Fixed final : HostObject {
        Value get(Runtime& runtime, const PropNameID& name) override { return name.utf8(runtime) == "x" ? Value(1) : Value(); }
        // "absent" is listed but its get returns undefined, so the conversion leaves it out.
        std::vector<PropNameID> getPropertyNames(Runtime& runtime) override { return PropNameID::names(runtime, "x", "absent"); }
    };
    auto fixed = std::make_shared<Fixed>();
    Value value = Object::createFromHostObject(rt(), fixed);
    expectSameDynamic(dynamicFromScriptValue(rt(), value), parseJson("{\"x\":1.0}"));
}

// What a new thread's stack already holds when its function starts: glibc keeps static TLS there,
// which is large under a sanitizer.
size_t threadStackOverhead()
{
    // The measurement runs once per process and is reused for every thread made afterwards.
    static const size_t overhead = [] {
        size_t measured = 0;
        pthread_t thread;
        auto probe = [](void* result) -> void* {
            pthread_attr_t attributes;
            void* low = nullptr;
            size_t size = 0;
            pthread_getattr_np(pthread_self(), &attributes);
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
            int local = 0;
            *static_cast<size_t*>(result) = reinterpret_cast<uintptr_t>(low) + size - reinterpret_cast<uintptr_t>(&local);
            return nullptr;
        };
        pthread_create(&thread, nullptr, probe, &measured);
        pthread_join(thread, nullptr);
        return measured;
    }();
    return overhead;
}

// Runs body on a thread with stackSize bytes of usable stack, rethrowing what it throws.
void runOnThreadWithStack(size_t stackSize, std::function<void()> body)
{
    struct Context {
        std::function<void()> body;
        std::exception_ptr failure;
    } context { std::move(body), nullptr };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Adding the measured overhead leaves about stackSize bytes for the body itself.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize + threadStackOverhead()), 0);
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        auto* context = static_cast<Context*>(argument);
        // An exception escaping a thread function would end the process, so it is kept and
        // rethrown on the calling thread.
        try {
            context->body();
        } catch (...) {
            context->failure = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, &context), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    if (context.failure)
        std::rethrow_exception(context.failure);
}

TEST_P(JSIDynamicTest, DeeplyNestedArraysConvertOnASmallStack)
{
    static constexpr size_t kDepth = 100000;
    RuntimeKind kind = GetParam();
    // The runtime is created on the small-stack thread, so the engine and both conversions run
    // there.
    runOnThreadWithStack(512 * 1024, [kind] {
        RuntimeHolder holder(kind);
        Runtime& runtime = holder.runtime();

        // dynamic -> script: [[[...[1]...]]]
        dynamic nested = dynamic::array(1);
        // A conversion that recursed once per level would need 100000 frames within 512 KiB, about
        // 5 bytes each.
        for (size_t i = 1; i < kDepth; ++i)
            nested = dynamic::array(std::move(nested));
        runtime.global().setProperty(runtime, "nested", scriptValueFromDynamic(runtime, nested));
        // depth * 10 + leaf packs both results into one number: 100000 * 10 + 1 = 1000001.
        EXPECT_EQ(holder.eval("let depth = 0, at = nested; while (Array.isArray(at)) { at = at[0]; ++depth; } depth * 10 + at").getNumber(), kDepth * 10.0 + 1);

        // script -> dynamic
        Value made = holder.eval("let made = ['leaf']; for (let i = 1; i < 100000; ++i) made = [made]; made");
        // The cycle check walks the holder chain only at depths 2, 4, … 65536, about 131000
        // ancestor visits in total for these 100000 levels.
        dynamic back = dynamicFromScriptValue(runtime, made);
        size_t depth = 0;
        const dynamic* at = &back;
        while (at->isArray()) {
            // Every level must hold exactly one element, or the walk below would skip part of the
            // data.
            ASSERT_EQ(at->size(), 1u);
            at = &(*at)[0];
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);
        EXPECT_EQ(at->getString(), "leaf");
    });
}

} // namespace
} // namespace zephra::jsi

/*
 * Tests the constexpr signature parser of ZPRMethodSignature.h. The static_asserts prove that
 * ZPRSignatureParameterCount is a constant expression. The table-driven tests compare the parsed
 * selector and per-parameter entries with expected values, and check on every text that the count
 * function agrees with the full parse. Further tests cover how type names are normalised for
 * converter look-up and how the script name is cut from a signature.
 */
#include "Zephra/Base/NativeModules/ZPRMethodSignature.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// The parser is usable at compile time, which is how declarations are checked.
static_assert(ZPRSignatureParameterCount("createTimer : (double)callbackID duration : (double)duration") == 2);
// With no colon, the first readIdentifier takes the whole name, readCharacter(':') fails and the
// count returns 0.
static_assert(ZPRSignatureParameterCount("getColorScheme") == 0);
// The "::" inside the parentheses are not counted, because skipParenthesised consumes the whole
// "(JS::NativeAlertManager::Args &)" before the next colon is looked for.
static_assert(ZPRSignatureParameterCount("show:(JS::NativeAlertManager::Args &)args callback:(ZPRResponseSenderBlock)cb") == 2);

TEST(ZPRMethodSignature, SelectorsAndParameters)
{
    using N = ZPRNullability;
    // Arguments compare through the defaulted operator== of ZPRMethodArgument, in its field order
    // of unused, type and nullability.
    struct Case {
        const char* text;
        const char* selector;
        std::vector<ZPRMethodArgument> arguments;
    };
    // A parameter with no parentheses becomes "id" and Nullable, but "id<SomeProtocol>" stays "id"
    // with Unspecified nullability. Empty selector parts give "::". For "a:(" the type reads as
    // empty, and for "a:(NSArray<" the empty inner type leaves "NSArray" unchanged. In both cases
    // readQualifiedIdentifier comes back empty at the end of the text, which stops the loop.
    const Case cases[] = {
        { "getColorScheme", "getColorScheme", {} },
        { "deleteTimer : (double)timerID", "deleteTimer:", { { false, "double", N::Unspecified } } },
        { "createTimer:(double)callbackID duration:(double)duration jsSchedulingTime:(double)jsSchedulingTime repeats:(BOOL)repeats",
            "createTimer:duration:jsSchedulingTime:repeats:",
            { { false, "double", N::Unspecified }, { false, "double", N::Unspecified }, { false, "double", N::Unspecified },
                { false, "BOOL", N::Unspecified } } },
        { "  createTimer  :  (double) callbackID   duration :(double)duration  ", "createTimer:duration:",
            { { false, "double", N::Unspecified }, { false, "double", N::Unspecified } } },
        { "update:(nonnull NSNumber *)tag props:(NSDictionary *)props", "update:props:",
            { { false, "NSNumber", N::Nonnull }, { false, "NSDictionary", N::Unspecified } } },
        { "a:(NSString * _Nullable)x b:(NSString *__nonnull)y", "a:b:", { { false, "NSString", N::Nullable }, { false, "NSString", N::Nonnull } } },
        { "a:(__attribute__((__unused__)) BOOL)flag", "a:", { { true, "BOOL", N::Unspecified } } },
        { "a:(nullable __unused NSString *)text", "a:", { { true, "NSString", N::Nullable } } },
        { "a:(NSString * [[maybe_unused]] _Nonnull)text", "a:", { { true, "NSString", N::Nonnull } } },
        { "a:(nonnull NSString * __attribute__((unused)))text", "a:", { { true, "NSString", N::Nonnull } } },
        { "a:untyped b:(id<SomeProtocol>)p", "a:b:", { { false, "id", N::Nullable }, { false, "id", N::Unspecified } } },
        { ":(double)x :(double)y", "::", { { false, "double", N::Unspecified }, { false, "double", N::Unspecified } } },
        { "show:(JS::NativeAlertManager::Args &)args", "show:", { { false, "JS::NativeAlertManager::Args", N::Unspecified } } },
        { "resolve:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject", "resolve:reject:",
            { { false, "ZPRPromiseResolveBlock", N::Unspecified }, { false, "ZPRPromiseRejectBlock", N::Unspecified } } },
        // Broken texts end the parse without reading past the end.
        { "a:(", "a:", { { false, "", N::Unspecified } } },
        { "a:(NSArray<", "a:", { { false, "NSArray", N::Unspecified } } },
        { "", "", {} },
    };
    // SCOPED_TRACE labels each failure with its text. The last check also runs on the broken
    // texts, where the count from skipParenthesised must still equal the parsed argument count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZPRParsedSignature parsed = ZPRParseMethodSignature(c.text);
        EXPECT_EQ(parsed.selector, c.selector);
        EXPECT_EQ(parsed.arguments, c.arguments);
        EXPECT_EQ(ZPRSignatureParameterCount(c.text), parsed.arguments.size());
    }
}

TEST(ZPRMethodSignature, TypeNamesNormaliseForConverterLookUp)
{
    struct Case {
        const char* type;
        const char* normalised;
    };
    // Collection names lose "NS" and take the element name as a prefix, so the nested case becomes
    // "NSStringArray" plus "Array". For a dictionary the key type is read and then replaced by the
    // value type, and an "id" value leaves the name unchanged. Extra protocol names after "id<"
    // are read and dropped. An already normalised name passes through unchanged.
    const Case cases[] = {
        { "NSNumber *", "NSNumber" },
        { "NSArray<NSString *> *", "NSStringArray" },
        { "NSArray<NSDictionary *> *", "NSDictionaryArray" },
        { "NSArray<NSArray<NSString *> *> *", "NSStringArrayArray" },
        { "NSArray<id> *", "NSArray" },
        { "NSSet<NSNumber *> *", "NSNumberSet" },
        { "NSDictionary<NSString *, id> *", "NSDictionary" },
        { "NSDictionary<NSString *, NSNumber *> *", "NSNumberDictionary" },
        { "id<ZPRBridgeModule, Other>", "id" },
        { "JS::NativeAlertManager::Args &", "JS::NativeAlertManager::Args" },
        { "NSStringArray", "NSStringArray" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ZPRNormalizeTypeName(c.type), c.normalised);
    }
}

// A text without a colon makes find return npos, so substr keeps the whole text. Tabs and newlines
// are trimmed as well as spaces.
TEST(ZPRMethodSignature, ScriptNameIsTheTextBeforeTheFirstColonTrimmed)
{
    EXPECT_EQ(ZPRScriptNameOfSignature("createTimer : (double)callbackID duration : ..."), "createTimer");
    EXPECT_EQ(ZPRScriptNameOfSignature("getColorScheme"), "getColorScheme");
    EXPECT_EQ(ZPRScriptNameOfSignature("\n  addListener\t:(NSString *)eventName"), "addListener");
}

} // namespace
} // namespace zephra

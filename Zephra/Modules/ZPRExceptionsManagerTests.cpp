/*
 * Drives ZPRExceptionsManager through its exported-method table, the same way script calls reach
 * it. The tests check that dropped reports neither log nor raise, and that fatal reports produce
 * the expected name, reason, log line and extra data. A fatal handler installed for each test
 * throws FatalRaised instead of ending the process, and call() catches it, so a fatal report comes
 * back as an Exception. The last test exercises ZPRStackFramesFromReport directly.
 */
#include "Zephra/Modules/ZPRExceptionsManager.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRModuleMethod.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// What the fatal handler saw, thrown out of ZPRFatal so that the test goes on.
struct FatalRaised {
    Exception exception;
};

dynamic parse(const char* json) { return parseJson(json); }

class ZPRExceptionsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is set before each test and cleared after it, so a fatal report unwinds out
        // of the module method instead of ending the test program.
        ZPRSetFatalHandler([](const Exception& exception) { throw FatalRaised { exception }; });
    }
    void TearDown() override { ZPRSetFatalHandler(nullptr); }

    // Calls the exported method by its script name; the fatal exception it raised, if any.
    std::optional<Exception> call(const std::string& name, const dynamic& arguments)
    {
        // A method object is built for each export until the script name matches. An unknown name
        // records a test failure rather than quietly looking like a dropped report.
        const ZPRModuleClass& moduleClass = ZPRModuleClassOf<ZPRExceptionsManager>();
        for (const ZPRExportedMethod& exported : moduleClass.exportedMethods) {
            ZPRModuleMethod method(exported, moduleClass);
            if (method.JSMethodName() != name)
                continue;
            try {
                method.invoke(host, manager, arguments);
            } catch (const FatalRaised& raised) {
                // The exception is returned only when the fatal handler ran. A normal return gives
                // nullopt below.
                return raised.exception;
            }
            return std::nullopt;
        }
        ADD_FAILURE() << "no exported method " << name;
        return std::nullopt;
    }

    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    ZPRExceptionsManager manager;
};

TEST_F(ZPRExceptionsManagerTest, ExportsItsMethodsUnderItsName)
{
    const ZPRModuleClass& moduleClass = ZPRModuleClassOf<ZPRExceptionsManager>();
    // This name is what the module class reports, and it is checked here alongside the method
    // list.
    EXPECT_EQ(ZPRModuleNameOfClass(moduleClass), "ExceptionsManager");
    std::vector<std::pair<std::string, ZPRFunctionType>> methods;
    for (const ZPRExportedMethod& exported : moduleClass.exportedMethods) {
        ZPRModuleMethod method(exported, moduleClass);
        methods.emplace_back(method.JSMethodName(), method.functionType());
    }
    using enum ZPRFunctionType;
    const std::vector<std::pair<std::string, ZPRFunctionType>> expected = { { "reportSoftException", Async },
        { "reportFatalException", Async }, { "updateExceptionMessage", Async }, { "reportUnhandledException", Async },
        { "dismissRedbox", Async }, { "reportException", Async } };
    // Both order and function type must match exactly, so adding, removing or reordering an export
    // means changing this list.
    EXPECT_EQ(methods, expected);
}

struct DroppedCase {
    const char* name;
    const char* method;
    const char* arguments;
};

TEST_F(ZPRExceptionsManagerTest, SoftReportsUpdatesAndDismissalsAreDroppedSilently)
{
    // Each case is one way a report must be dropped: a soft report with data and one without, an
    // update, a dismissal, a structured report with isFatal false, and one with no isFatal at all.
    const DroppedCase cases[] = {
        { "soft", "reportSoftException", R"(["boom", [{"methodName": "f", "lineNumber": 1, "column": 2}], 7])" },
        { "softWithNothing", "reportSoftException", "[null, null, 0]" },
        { "update", "updateExceptionMessage", R"(["new text", [], 7])" },
        { "dismiss", "dismissRedbox", "[]" },
        { "reportNotFatal", "reportException", R"([{"message": "soft", "isFatal": false, "extraData": {"a": 1}}])" },
        { "reportWithoutFlag", "reportException", R"([{"message": "soft", "stack": []}])" },
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZPRCapturedLog log;
        EXPECT_EQ(call(c.method, parse(c.arguments)), std::nullopt);
        // Dropping must also be silent. Any captured log entry fails the case and prints the first
        // entry's message.
        EXPECT_TRUE(log.entries().empty()) << log.entries().front().message;
    }
}

struct FatalCase {
    const char* name;
    const char* method;
    const char* arguments;
    const char* description;
    const char* reason;
    // The user info's ZPRJSExtraDataKey, or null when there must be none.
    const char* extraData;
};

TEST_F(ZPRExceptionsManagerTest, FatalReportsEndInTheFatalPathWithMessageAndStack)
{
    // The description appears both in the user info and in the fatal log. The reason adds ",
    // stack:" plus one method@file:line:column line per frame. In these cases "/app/seg-3.js"
    // prints as "seg-3.js", "main.jsbundle" and a null file print no file, and a null stack prints
    // no stack part at all.
    const FatalCase cases[] = {
        { "fatal", "reportFatalException", R"(["boom", [{"methodName": "render", "file": "/app/seg-3.js", "lineNumber": 10, "column": 4}], 3])",
            "Unhandled JS Exception: boom", "Unhandled JS Exception: boom, stack:\nrender@seg-3.js:10:4\n", nullptr },
        { "fatalNoStack", "reportFatalException", R"(["boom", null, 3])", "Unhandled JS Exception: boom",
            "Unhandled JS Exception: boom", nullptr },
        { "fatalNoMessage", "reportFatalException", R"([null, [], 3])", "Unhandled JS Exception: ",
            "Unhandled JS Exception: , stack:\n", nullptr },
        { "unhandled", "reportUnhandledException", R"(["boom", [{"methodName": "render", "file": "main.jsbundle", "lineNumber": 10, "column": 4}]])",
            "Unhandled JS Exception: boom", "Unhandled JS Exception: boom, stack:\nrender@10:4\n", nullptr },
        { "reportFatalWithExtraData", "reportException",
            R"([{"message": "bad", "id": 5, "isFatal": true, "extraData": {"k": [1, "two"]},
                 "stack": [{"methodName": "a", "file": null, "lineNumber": 1, "column": 2, "collapse": true}]}])",
            "Unhandled JS Exception: bad", "Unhandled JS Exception: bad, stack:\na@1:2\n", R"({"k":[1,"two"]})" },
        { "reportFatalBareExtraData", "reportException", R"([{"message": "bad", "isFatal": true, "extraData": "note"}])",
            "Unhandled JS Exception: bad", "Unhandled JS Exception: bad, stack:\n", R"("note")" },
        { "reportFatalNullExtraData", "reportException", R"([{"message": "bad", "isFatal": true, "extraData": null}])",
            "Unhandled JS Exception: bad", "Unhandled JS Exception: bad, stack:\n", nullptr },
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZPRCapturedLog log;
        std::optional<Exception> raised = call(c.method, parse(c.arguments));
        ASSERT_TRUE(raised.has_value());
        // The exception name is the description with "ZPRFatalException: " in front.
        EXPECT_EQ(raised->name(), std::string("ZPRFatalException: ") + c.description);
        EXPECT_EQ(raised->reason(), c.reason);
        EXPECT_TRUE(log.contains(ZPRLogLevelFatal, c.description));
        // Extra data is stored as JSON text, so it is compared as a string rather than as parsed
        // JSON.
        const dynamic* extraData = raised->userInfo().get_ptr(ZPRJSExtraDataKey);
        if (c.extraData)
            EXPECT_EQ(extraData ? *extraData : dynamic(), dynamic(c.extraData));
        else
            EXPECT_EQ(extraData, nullptr);
    }
}

// A 200-character message gives a 224-character description. The reason keeps the first 175
// characters plus "..." before the stack suffix, while ZPRUntruncatedMessageKey holds the full
// description with the suffix.
TEST_F(ZPRExceptionsManagerTest, LongMessageIsCutInTheReasonAndKeptWholeUnderTheUntruncatedKey)
{
    std::string message(200, 'm');
    std::optional<Exception> raised = call("reportFatalException", dynamic::array(message, dynamic::array(), 1));
    ASSERT_TRUE(raised.has_value());
    std::string description = "Unhandled JS Exception: " + message;
    EXPECT_EQ(raised->reason(), description.substr(0, 175) + "..." + ", stack:\n");
    EXPECT_EQ(raised->userInfo().getDefault(ZPRUntruncatedMessageKey), dynamic(description + ", stack:\n"));
}

// Frame 0 loses its null "file" and the unknown "other", frame 1 loses its null "collapse", and
// the string element becomes an empty object. A stack that is not a list gives no frames.
TEST(ZPRStackFramesFromReport, KeepsOnlyPresentNonNullEntriesConverted)
{
    dynamic stack = parseJson(R"([
        {"methodName": "a", "file": null, "lineNumber": 3, "column": 4.5, "collapse": false, "other": 1},
        {"file": "x.js", "collapse": null},
        "not a frame"
    ])");
    std::vector<dynamic> frames = ZPRStackFramesFromReport(stack);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], parseJson(R"({"column": 4.5, "lineNumber": 3, "methodName": "a", "collapse": false})"));
    EXPECT_EQ(frames[1], parseJson(R"({"file": "x.js"})"));
    EXPECT_EQ(frames[2], dynamic::object());
    EXPECT_TRUE(ZPRStackFramesFromReport(dynamic("no list")).empty());
}

} // namespace
} // namespace zephra

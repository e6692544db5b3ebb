/*
 * Tests ZPRModuleMethod against two probe modules whose exported declarations vary in spacing,
 * generics, nullability markers, attributes and script names. The tests cover each method's script
 * name, kind and parsed selector, how script arguments convert into native parameter types, moving
 * versus copying the argument array, results sent back through callback and promise blocks,
 * refused calls, and declared types that cannot be prepared. ZPRRecordingModuleHost stands in for
 * the bridge and records every callback, and ZPRCapturedLog collects the errors the tests look
 * for. The last two tests prepare a typed call object one parameter at a time, then every exported
 * method of every registered module class.
 */
#include "Zephra/Base/NativeModules/ZPRModuleMethod.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Conversions/ZPRCxxConvert.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

// Records what its methods received.
class ZPRArgumentsProbe : public ZPRBridgeModule {
public:
    // Error messages name the module by this, as in "Probe.update was called with 1 arguments but
    // expects 2".
    static std::string_view moduleName() { return "Probe"; }
    static std::vector<ZPRExportedMethod> exportedMethods()
    {
        // The declarations differ in spacing around colons, generic and nullability markers and a
        // parameter attribute; the first test expects each of them to still give a plain selector
        // such as "list:flag:".
        return {
            ZPRExport<&ZPRArgumentsProbe::update, "update:(nonnull NSNumber *)tag props:(NSDictionary<NSString *, id> *)props">(),
            ZPRExport<&ZPRArgumentsProbe::list, "list : (NSArray<NSDictionary *> *)items flag : (__attribute__((__unused__)) BOOL)flag">(),
            ZPRExportAs<"measure", &ZPRArgumentsProbe::measureLayout, "measureLayout:(int)width height:(float)height">(),
            ZPRExport<&ZPRArgumentsProbe::callMeBack, "callMeBack:(ZPRResponseSenderBlock)callback error:(ZPRResponseErrorBlock)error">(),
            ZPRExport<&ZPRArgumentsProbe::promise, "promise:(double)mode resolve:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject">(),
            ZPRExportSync<&ZPRArgumentsProbe::echo, "echo:(id)value">(),
            ZPRExportSync<&ZPRArgumentsProbe::syncPromise, "syncPromise:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject">(),
            ZPRExport<&ZPRArgumentsProbe::alert, "alert:(JS::NativeAlertManager::Args &)args">(),
            ZPRExport<&ZPRArgumentsProbe::colour, "colour:(UIColor *)color inset:(UIEdgeInsets)inset align:(YGAlign)align">(),
            ZPRExport<&ZPRArgumentsProbe::keep, "keep:(id)any object:(NSDictionary *)object list:(NSArray *)list text:(NSString *)text">(),
        };
    }

    void update(double tag, dynamic props)
    {
        lastTag = tag;
        lastProps = std::move(props);
    }
    void list(std::optional<std::vector<dynamic>> items, bool flag)
    {
        lastItems = std::move(items);
        lastFlag = flag;
    }
    void measureLayout(int32_t width, float height)
    {
        lastWidth = width;
        lastHeight = height;
    }
    // Sends the callback twice, once with values and once empty, then the error block; the host
    // records all three, so one call yields three callbacks.
    void callMeBack(ZPRResponseSenderBlock callback, ZPRResponseErrorBlock error)
    {
        callback({ 1, "two" });
        callback({});
        error(Error::withDescription("Net", 42, "offline"));
    }
    // mode picks the outcome: 0 resolves with no value, 1 resolves with null, 2 rejects with
    // nothing given, and any other value rejects with a code, a message and an error.
    void promise(double mode, ZPRPromiseResolveBlock resolve, ZPRPromiseRejectBlock reject)
    {
        if (mode == 0)
            resolve(std::nullopt);
        else if (mode == 1)
            resolve(dynamic(nullptr));
        else if (mode == 2)
            reject(std::nullopt, std::nullopt, std::nullopt);
        else
            reject("E_CODE", "message", Error::withDescription("Domain", 7, "described"));
    }
    // The synchronous result goes back as the return value of invoke, which the callbacks test
    // compares at its end.
    dynamic echo(dynamic value) { return value; }
    void syncPromise(ZPRPromiseResolveBlock, ZPRPromiseRejectBlock) { }
    void alert(const JS::NativeAlertManager::Args& args) { lastAlert = args.value(); }
    void colour(std::optional<ZPRColor> color, UIEdgeInsets inset, YGAlign align)
    {
        lastColor = color;
        lastInset = inset;
        lastAlign = align;
    }

    void keep(dynamic any, dynamic object, dynamic list, std::string text)
    {
        lastKept = dynamic::array(std::move(any), std::move(object), std::move(list));
        lastText = std::move(text);
    }

    // -1 marks that update was not reached; the refused-calls test resets it and expects it
    // unchanged.
    double lastTag = -1;
    dynamic lastProps;
    std::optional<std::vector<dynamic>> lastItems;
    bool lastFlag = false;
    int32_t lastWidth = 0;
    float lastHeight = 0;
    dynamic lastAlert;
    std::optional<ZPRColor> lastColor;
    UIEdgeInsets lastInset;
    dynamic lastKept;
    std::string lastText;
    YGAlign lastAlign = YGAlign::Auto;
};

// Declares parameter types that have no usable conversion.
class ZPRBrokenProbe : public ZPRBridgeModule {
public:
    // An empty name; the expected message in its test still reads "BrokenProbe.unknown".
    static std::string_view moduleName() { return ""; }
    static std::vector<ZPRExportedMethod> exportedMethods()
    {
        return {
            ZPRExport<&ZPRBrokenProbe::unknown, "unknown:(NSFrobnicator *)thing">(),
            ZPRExport<&ZPRBrokenProbe::unsupported, "unsupported:(NSString *)text">(),
        };
    }
    // NSFrobnicator has no registered conversion, so preparing reports it as an unknown type.
    void unknown(dynamic) { }
    // NSString has a conversion, but not into CGPoint, so preparing reports it as unsupported
    // instead.
    void unsupported(CGPoint) { }
};

class ZPRModuleMethodTest : public ::testing::Test {
protected:
    // Builds a new ZPRModuleMethod for each exported method until one's script name matches, so
    // every lookup starts unparsed and unprepared; returns null when none matches.
    std::shared_ptr<ZPRModuleMethod> method(const char* name)
    {
        const ZPRModuleClass& moduleClass = ZPRModuleClassOf<ZPRArgumentsProbe>();
        for (const ZPRExportedMethod& exported : moduleClass.exportedMethods) {
            auto method = std::make_shared<ZPRModuleMethod>(exported, moduleClass);
            if (std::string_view(method->JSMethodName()) == name)
                return method;
        }
        return nullptr;
    }
    // arguments is an lvalue and cannot bind to the dynamic&& override, so this resolves to the
    // inherited invoke overload, the copying path.
    dynamic call(const char* name, dynamic arguments) { return method(name)->invoke(host, probe, arguments); }

    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    ZPRArgumentsProbe probe;
    ZPRCapturedLog log;
};

TEST_F(ZPRModuleMethodTest, NamesKindsAndSelectors)
{
    struct Case {
        const char* script;
        ZPRFunctionType type;
        const char* selector;
    };
    // The kind follows the declaration: update, list and measure are Async, promise blocks make
    // Promise even under ZPRExportSync, and only echo is Sync.
    const Case cases[] = {
        { "update", ZPRFunctionType::Async, "update:props:" },
        { "list", ZPRFunctionType::Async, "list:flag:" },
        { "measure", ZPRFunctionType::Async, "measureLayout:height:" },
        { "promise", ZPRFunctionType::Promise, "promise:resolve:reject:" },
        { "echo", ZPRFunctionType::Sync, "echo:" },
        { "syncPromise", ZPRFunctionType::Promise, "syncPromise:reject:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto m = method(c.script);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->functionType(), c.type);
        EXPECT_EQ(m->selector(), c.selector);
    }
    // methodName() pairs the native class name with the selector, not with the script name
    // "measure".
    EXPECT_EQ(method("measure")->methodName(), "-[ZPRArgumentsProbe measureLayout:height:]");
    EXPECT_NE(method("echo")->description().find("exports -[ZPRArgumentsProbe echo:] as echo(); type: sync>"), std::string::npos);
}

TEST_F(ZPRModuleMethodTest, ArgumentsConvertByDeclaredTypeIntoTheParameterType)
{
    // The nonnull NSNumber declaration turns 7 into the double tag; the dictionary arrives as an
    // object.
    call("update", dynamic::array(7, dynamic::object("a", 1)));
    EXPECT_EQ(probe.lastTag, 7);
    EXPECT_EQ(probe.lastProps, dynamic::object("a", 1));
    // The text "yes" given for the BOOL flag arrives as true.
    call("list", dynamic::array(dynamic::array(dynamic::object()), "yes"));
    EXPECT_EQ(probe.lastItems, std::vector<dynamic> { dynamic::object() });
    EXPECT_TRUE(probe.lastFlag);
    // 2.5 is exact in float, so the height compares equal; 1e300 is far beyond the int32_t range
    // of the width.
    call("measure", dynamic::array(1e300, 2.5));
    EXPECT_EQ(probe.lastWidth, INT32_MAX) << "saturated, not undefined";
    EXPECT_EQ(probe.lastHeight, 2.5f);
    call("alert", dynamic::array(dynamic::object("title", "t")));
    EXPECT_EQ(probe.lastAlert, dynamic::object("title", "t"));
    // A number, a single number and a text feed UIColor, UIEdgeInsets and YGAlign: 4 is spread to
    // all four inset edges and "center" becomes YGAlign::Center.
    call("colour", dynamic::array(0xFF00FF00, 4, "center"));
    EXPECT_EQ(probe.lastColor->resolvedColor({}), (ZPRRGBA { 0, 1, 0, 1 }));
    EXPECT_EQ(probe.lastInset, (UIEdgeInsets { 4, 4, 4, 4 }));
    EXPECT_EQ(probe.lastAlign, YGAlign::Center);

    // A wrong kind goes through the conversion's own rule.
    call("update", dynamic::array("x", dynamic::array()));
    // "x" for the number gives 0, and an array for the dictionary gives null with an error logged;
    // the call still reaches the probe.
    EXPECT_EQ(probe.lastTag, 0);
    EXPECT_TRUE(probe.lastProps.isNull());
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "cannot be converted to NSDictionary"));
}

// A call given its arguments to keep moves their texts, arrays and objects into the parameters;
// either way, each parameter gets what its conversion makes of the value.
TEST_F(ZPRModuleMethodTest, TakenArgumentsMoveAndConvertAsCopiedOnes)
{
    const std::string text(64, 't'); // Long enough to live on the heap, where a move keeps the buffer.
    struct Case {
        const char* name;
        dynamic arguments;
        dynamic kept;
        std::string text;
    };
    // In otherKinds, null stays null for id, an array given for the dictionary and an object given
    // for the array both become null, and 5 for the text becomes an empty string with a logged
    // error.
    const Case cases[] = {
        { "matchingKinds", dynamic::array("any", dynamic::object("a", text), dynamic::array(1, text), text),
            dynamic::array("any", dynamic::object("a", text), dynamic::array(1, text)), text },
        { "otherKinds", dynamic::array(nullptr, dynamic::array(1), dynamic::object("a", 1), 5), dynamic::array(nullptr, nullptr, nullptr), "" },
    };
    auto keep = method("keep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so the moving call below can consume it without touching the case
        // table.
        dynamic arguments = c.arguments;
        keep->invoke(host, probe, arguments);
        EXPECT_EQ(arguments, c.arguments) << "a copied call leaves the caller's arguments alone";
        EXPECT_EQ(probe.lastKept, c.kept);
        EXPECT_EQ(probe.lastText, c.text);

        // Cleared so the moving call's results cannot be mistaken for those of the copying one.
        probe.lastKept = nullptr;
        probe.lastText.clear();
        // The same method object serves both calls, so its reused call object must keep nothing
        // from the copied call.
        keep->invoke(host, probe, std::move(arguments));
        EXPECT_EQ(probe.lastKept, c.kept);
        EXPECT_EQ(probe.lastText, c.text);
    }
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "cannot be converted to NSString"));

    dynamic arguments = dynamic::array(text, dynamic::object("a", text), dynamic::array(text), text);
    // Records the address of each text buffer before the move; equal addresses afterwards show
    // that the strings, nested ones included, were moved rather than copied, down to the
    // std::string parameter.
    const char* buffers[] = { arguments[0].getString().data(), arguments[1]["a"].getString().data(), arguments[2][0].getString().data(),
        arguments[3].getString().data() };
    keep->invoke(host, probe, std::move(arguments));
    EXPECT_EQ(probe.lastKept[0].getString().data(), buffers[0]);
    EXPECT_EQ(probe.lastKept[1]["a"].getString().data(), buffers[1]);
    EXPECT_EQ(probe.lastKept[2][0].getString().data(), buffers[2]);
    EXPECT_EQ(probe.lastText.data(), buffers[3]);
}

TEST_F(ZPRModuleMethodTest, CallbacksAndPromisesSendTheirResultsToTheScript)
{
    // Callback ids 10 and 11 go to the sender block and the error block.
    call("callMeBack", dynamic::array(10, 11));
    // Each promise call passes resolve and reject ids after the mode, so the recorded id shows
    // which block fired.
    call("promise", dynamic::array(0, 20, 21));
    call("promise", dynamic::array(1, 22, 23));
    call("promise", dynamic::array(2, 24, 25));
    call("promise", dynamic::array(3, 26, 27));
    auto callbacks = host->callbacks();
    // Three come from callMeBack and one from each of the four promise calls.
    ASSERT_EQ(callbacks.size(), 7u);
    EXPECT_EQ(callbacks[0].id, 10);
    EXPECT_EQ(toJson(callbacks[0].arguments), R"([1,"two"])");
    EXPECT_EQ(toJson(callbacks[1].arguments), "[]");
    // The error block's callback carries one error object built from the Error's domain, code and
    // description.
    EXPECT_EQ(callbacks[2].id, 11);
    const dynamic& fromError = callbacks[2].arguments[0];
    EXPECT_EQ(fromError["code"], dynamic("ENET42"));
    EXPECT_EQ(fromError["message"], dynamic("offline"));
    EXPECT_EQ(fromError["domain"], dynamic("Net"));

    EXPECT_EQ(callbacks[3].id, 20);
    EXPECT_EQ(toJson(callbacks[3].arguments), "[]") << "resolved with nothing";
    EXPECT_EQ(toJson(callbacks[4].arguments), "[null]");
    // Mode 2 rejects, so reject id 25 fires with an error made of defaults, including a non-empty
    // native stack.
    EXPECT_EQ(callbacks[5].id, 25);
    const dynamic& unspecified = callbacks[5].arguments[0];
    EXPECT_EQ(unspecified["code"], dynamic("EUNSPECIFIED"));
    EXPECT_EQ(unspecified["message"], dynamic("Unknown error from a native module"));
    EXPECT_EQ(unspecified["domain"], dynamic("ZPRErrorDomain"));
    EXPECT_TRUE(unspecified["userInfo"].isNull());
    EXPECT_TRUE(unspecified["nativeStackIOS"].isArray() && !unspecified["nativeStackIOS"].empty());
    // Given a code, a message and an error, the explicit code and message are used, the domain
    // comes from the error, and its description lands in userInfo under kLocalizedDescriptionKey.
    const dynamic& rejected = callbacks[6].arguments[0];
    EXPECT_EQ(rejected["code"], dynamic("E_CODE"));
    EXPECT_EQ(rejected["message"], dynamic("message"));
    EXPECT_EQ(rejected["domain"], dynamic("Domain"));
    EXPECT_EQ(rejected["userInfo"][std::string(kLocalizedDescriptionKey)], dynamic("described"));

    // echo is synchronous, so its result is the return value of invoke, not a callback.
    EXPECT_EQ(call("echo", dynamic::array(nullptr)), dynamic(nullptr)) << "a synchronous nil is null";
    EXPECT_EQ(call("echo", dynamic::array(dynamic::array(1))), dynamic::array(1));
}

TEST_F(ZPRModuleMethodTest, RefusedCalls)
{
    struct Case {
        const char* name;
        const char* method;
        dynamic arguments;
        const char* message;
    };
    // The argument count must equal the declared parameter count exactly, a non-array counts as 0
    // arguments, and a callback id must be a non-negative whole number: -1, 1.5 and "2" are each
    // refused by argument index.
    const Case cases[] = {
        { "tooFew", "update", dynamic::array(1), "Probe.update was called with 1 arguments but expects 2; the call is refused." },
        { "tooMany", "update", dynamic::array(1, dynamic::object(), 3), "Probe.update was called with 3 arguments but expects 2" },
        { "notAnArray", "update", dynamic::object(), "Probe.update was called with 0 arguments" },
        { "negativeCallbackId", "callMeBack", dynamic::array(-1, 2), "Argument 0 of Probe.callMeBack is refused" },
        { "fractionalCallbackId", "promise", dynamic::array(0, 1.5, 2), "Argument 1 of Probe.promise is refused" },
        { "textCallbackId", "promise", dynamic::array(0, 1, "2"), "Argument 2 of Probe.promise is refused" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.lastTag = -1;
        call(c.method, c.arguments);
        // For the update cases, lastTag still at -1 shows the refused call never reached the
        // probe.
        EXPECT_TRUE(log.contains(ZPRLogLevelError, c.message));
        EXPECT_EQ(probe.lastTag, -1);
    }
    // The refused callMeBack and promise calls send nothing back, not even through their reject
    // blocks.
    EXPECT_TRUE(host->callbacks().empty());
    // A call after a refused one gets no leftovers.
    call("update", dynamic::array(3, nullptr));
    // Props are given as null here, so a null lastProps shows no earlier argument was carried
    // over.
    EXPECT_EQ(probe.lastTag, 3);
    EXPECT_TRUE(probe.lastProps.isNull());
}

TEST_F(ZPRModuleMethodTest, TypesWithoutAConversionAreReportedWhenPrepared)
{
    const ZPRModuleClass& broken = ZPRModuleClassOf<ZPRBrokenProbe>();
    // Construction alone reports nothing; the errors appear on prepare().
    ZPRModuleMethod unknown(broken.exportedMethods[0], broken);
    ZPRModuleMethod unsupported(broken.exportedMethods[1], broken);
    EXPECT_FALSE(unknown.prepare());
    EXPECT_FALSE(unsupported.prepare());
    EXPECT_TRUE(log.contains(ZPRLogLevelError,
        "Unknown argument type 'NSFrobnicator' in method -[ZPRBrokenProbe unknown:]. Extend ZPRConvert to support this type."));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "Unsupported argument type 'NSString' in method -[ZPRBrokenProbe unsupported:]."));
    ZPRBrokenProbe module;
    // A method whose preparation failed refuses calls, logging an error instead of reaching the
    // module.
    unknown.invoke(host, module, dynamic::array(1));
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "BrokenProbe.unknown cannot be called"));
}

// A parameter's handler comes from its declared type name: a registered conversion, a callback or
// promise block, or a typed argument structure, each only for a parameter that can hold it.
TEST(ZPRMethodCall, PreparesEachParameterFromItsDeclaredTypeName)
{
    struct Parameters : ZPRBridgeModule {
        void take(double, ZPRResponseSenderBlock, ZPRPromiseRejectBlock, const JS::NativeAlertManager::Args&, std::optional<std::string>) { }
    };
    struct Case {
        const char* name;
        size_t index;
        const char* typeName;
        ZPRPrepareResult expected;
    };
    const Case cases[] = {
        { "number", 0, "double", ZPRPrepareResult::Ready },
        { "blockForNumber", 0, "ZPRResponseSenderBlock", ZPRPrepareResult::Unsupported },
        { "senderBlock", 1, "ZPRResponseSenderBlock", ZPRPrepareResult::Ready },
        { "otherBlock", 1, "ZPRResponseErrorBlock", ZPRPrepareResult::Unsupported },
        { "rejectBlock", 2, "ZPRPromiseRejectBlock", ZPRPrepareResult::Ready },
        { "resolveForReject", 2, "ZPRPromiseResolveBlock", ZPRPrepareResult::Unsupported },
        { "structure", 3, "JS::NativeAlertManager::Args", ZPRPrepareResult::Ready },
        { "conversionForStructure", 3, "NSString", ZPRPrepareResult::Unsupported },
        { "text", 4, "NSString", ZPRPrepareResult::Ready },
        { "structureForText", 4, "JS::NativeAlertManager::Args", ZPRPrepareResult::Unsupported },
        { "unknownStructure", 4, "JS::NativeNowhere::Args", ZPRPrepareResult::Unknown },
        { "unknownName", 4, "NSFrobnicator", ZPRPrepareResult::Unknown },
        { "pastTheEnd", 5, "double", ZPRPrepareResult::Unsupported },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new call object per case, so a slot prepared in one case cannot affect the next.
        ZPRTypedMethodCall<&Parameters::take> call;
        // Ready only when the declared name has a handler that fits the parameter's C++ type: a
        // block type must match exactly, a structure only fits its own parameter, and index 5,
        // past the five parameters, is Unsupported; a name with no handler at all, structure or
        // not, is Unknown.
        EXPECT_EQ(call.prepareArgument(c.index, c.typeName), c.expected);
        // Only a Ready result marks the slot as prepared.
        EXPECT_EQ(call.isPrepared(c.index), c.expected == ZPRPrepareResult::Ready);
    }
}

TEST(ZPRModuleMethods, EveryMethodOfEveryRegisteredModulePrepares)
{
    // The modules registered in this process; a module class that registers itself is covered.
    ZPRCapturedLog log;
    for (const ZPRModuleClass* moduleClass : ZPRCopyModuleClasses()) {
        // Walks up the superclass chain, preparing inherited exports against the registered class.
        for (const ZPRModuleClass* c = moduleClass; c; c = c->superclass) {
            for (const ZPRExportedMethod& exported : c->exportedMethods) {
                ZPRModuleMethod method(exported, *moduleClass);
                EXPECT_TRUE(method.prepare()) << method.methodName();
            }
        }
    }
    // The probe is prepared here as well, so its varied declarations must also prepare without any
    // logged error.
    const ZPRModuleClass& probe = ZPRModuleClassOf<ZPRArgumentsProbe>();
    for (const ZPRExportedMethod& exported : probe.exportedMethods) {
        ZPRModuleMethod method(exported, probe);
        EXPECT_TRUE(method.prepare()) << method.methodName();
    }
    // The count covers both loops: a failed preparation logs an error, so zero means every method
    // prepared without one.
    EXPECT_EQ(log.count(ZPRLogLevelError), 0u);
}

} // namespace
} // namespace zephra

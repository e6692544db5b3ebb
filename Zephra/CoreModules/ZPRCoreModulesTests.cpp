/*
 * Checks that registering the core module classes lists each exactly once under its script name,
 * and that building a record for each yields no script methods for the dispatcher and exactly the
 * three timer methods for timing.
 */
#include "Zephra/CoreModules/ZPRCoreModules.h"

#include "Zephra/Base/NativeModules/ZPRBridgeMethod.h"
#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/CoreModules/ZPRTiming.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zephra {
namespace {

template <typename T>
std::vector<std::string> scriptMethodNames(const std::shared_ptr<ZPRRecordingModuleHost>& host)
{
    // Builds a record of T against the recording host and collects its exported methods' script
    // names in record order.
    ZPRModuleData record(ZPRModuleClassOf<T>(), host, ZPRBridgeModuleDecorator::forBridge(host));
    std::vector<std::string> names;
    for (const auto& method : record.methods())
        names.push_back(method->JSMethodName());
    return names;
}

TEST(ZPRCoreModules, RegistersTheDispatcherAndTimingUnderTheirScriptNames)
{
    ZPRRegisterCoreModuleClasses();
    std::vector<std::string> registered;
    for (const ZPRModuleClass* moduleClass : ZPRCopyModuleClasses())
        registered.push_back(ZPRModuleNameOfClass(*moduleClass));
    for (const char* name : { "EventDispatcher", "Timing" }) {
        SCOPED_TRACE(name);
        // A count of exactly 1 also fails when registration added the name twice.
        EXPECT_EQ(std::count(registered.begin(), registered.end(), name), 1);
    }

    auto host = std::make_shared<ZPRRecordingModuleHost>();
    EXPECT_TRUE(scriptMethodNames<ZPREventDispatcher>(host).empty()) << "the dispatcher exports nothing to the script";
    EXPECT_EQ(scriptMethodNames<ZPRTiming>(host), (std::vector<std::string> { "createTimer", "deleteTimer", "setSendIdleEvents" }));
}

}
}

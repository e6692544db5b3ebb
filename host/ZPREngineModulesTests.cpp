#include "host/ZPREngineModules.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRModuleMethod.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace zephra {
namespace {

// Every exported method of every engine module parses its signature and finds a conversion for
// each parameter type; a typo in a signature or a type without a converter fails here, long
// before a script calls the method.
TEST(EngineModules, EveryMethodOfEveryModulePrepares)
{
    std::mutex lock;
    std::vector<std::string> logged;
    ZPRSetLogFunction([&](ZPRLogLevel level, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>, const std::string& message) {
        std::lock_guard guard(lock);
        if (level >= ZPRLogLevelWarning)
            logged.push_back(message);
    });

    ZPRRegisterEngineModuleClasses();
    ZPRRegisterEngineModuleClasses();
    auto classes = ZPRCopyModuleClasses();
    ASSERT_FALSE(classes.empty());

    std::set<std::string> names;
    size_t methods = 0;
    for (const ZPRModuleClass* moduleClass : classes) {
        std::string name = ZPRModuleNameOfClass(*moduleClass);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "registered twice";
        for (const ZPRModuleClass* walk = moduleClass; walk; walk = walk->superclass) {
            for (const ZPRExportedMethod& exported : walk->exportedMethods) {
                ZPRModuleMethod method(exported, *moduleClass);
                EXPECT_TRUE(method.prepare()) << method.description();
                ++methods;
            }
        }
    }
    EXPECT_GT(methods, 0u);
    ZPRSetLogFunction({});
    std::lock_guard guard(lock);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

} // namespace
} // namespace zephra

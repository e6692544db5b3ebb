// The call queue the script hands over, as JSON text (the shape it reaches native code in).
// Parsing either gives calls that match the queue or fails with std::invalid_argument.

#include "ZephraCommon/cxxzephra/MethodCall.h"
#include "dynamic/dynamic.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zephra::dynamic queue;
    try {
        queue = zephra::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const zephra::JsonParseError&) {
        return 0;
    }
    // The copy is taken before queue is moved into parseMethodCalls, so the checks below compare
    // the calls with the queue as it arrived, not with what the move leaves behind.
    zephra::dynamic original = queue;
    std::vector<zephra::MethodCall> calls;
    try {
        calls = zephra::parseMethodCalls(std::move(queue));
    } catch (const std::invalid_argument&) {
        return 0;
    }
    // An accepted null queue must give no calls; any other accepted queue must be an array whose
    // first three parts are module ids, method ids and argument lists.
    if (original.isNull()) {
        FUZZ_CHECK(calls.empty(), "a null queue gave calls");
        return 0;
    }
    FUZZ_CHECK(original.isArray() && original.size() >= 3, "a queue that is no array of three parts was accepted");
    const zephra::dynamic& moduleIds = original[0];
    const zephra::dynamic& methodIds = original[1];
    const zephra::dynamic& arguments = original[2];
    // Calls line up with the queue by index: call i takes element i of each of the three parts.
    FUZZ_CHECK(calls.size() == moduleIds.size(), "the number of calls is not the number of module ids");
    for (size_t i = 0; i < calls.size(); ++i) {
        const zephra::MethodCall& call = calls[i];
        FUZZ_CHECK(call.arguments.isArray(), "a call's arguments are not an array");
        FUZZ_CHECK(call.arguments == arguments[i], "a call's arguments differ from the queue's");
        FUZZ_CHECK(zephra::unsignedIdFromDynamic(moduleIds[i]) == call.moduleId, "a module id differs from the queue's");
        FUZZ_CHECK(zephra::unsignedIdFromDynamic(methodIds[i]) == call.methodId, "a method id differs from the queue's");
        // A fourth part is the first call id, and the ids count up from it: with 10 there, the
        // call at index 2 must carry 12; with no fourth part every call id is -1.
        if (original.size() > 3)
            FUZZ_CHECK(int64_t(call.callId) == int64_t(*zephra::unsignedIdFromDynamic(original[3])) + int64_t(i), "a call id is not the first id plus the call's index");
        else
            FUZZ_CHECK(call.callId == -1, "a queue without call ids gave a call id");
    }
    return 0;
}

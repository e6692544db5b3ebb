/*
 * Turns the script's call queue, a dynamic array of parallel id and argument arrays, into a list
 * of MethodCall values. Any fault in the queue throws std::invalid_argument with the "Malformed
 * calls from JS: " prefix. The id helpers accept only whole numbers in range, whether the value
 * arrives as an int or a double. describeIdValue renders the refused value for the message.
 */
#include "ZephraCommon/cxxzephra/MethodCall.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace zephra {

namespace {

constexpr const char* kMalformed = "Malformed calls from JS: ";

// Declared noreturn so that idAt needs no return after calling it.
[[noreturn]] void malformed(const std::string& what)
{
    throw std::invalid_argument(kMalformed + what);
}

uint32_t idAt(const dynamic& ids, size_t index, const char* field)
{
    // Callers pass only indices below the size of ids, which parseMethodCalls has already checked.
    const dynamic& value = ids[index];
    if (auto id = unsignedIdFromDynamic(value))
        return *id;
    malformed(std::string(field) + " at index " + std::to_string(index) + " isn't an unsigned 32-bit integer but " + describeIdValue(value));
}

} // namespace

std::optional<uint32_t> unsignedIdFromNumber(double number)
{
    // NaN fails every comparison, so it never passes; -0 is 0.
    if (!(number >= 0 && number <= double(std::numeric_limits<uint32_t>::max())) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

std::optional<uint32_t> unsignedIdFromDynamic(const dynamic& value)
{
    if (value.isInt()) {
        int64_t integer = value.getInt();
        // Negative ints and ints above 4294967295 are refused rather than wrapped.
        if (integer < 0 || integer > int64_t(std::numeric_limits<uint32_t>::max()))
            return std::nullopt;
        return static_cast<uint32_t>(integer);
    }
    if (value.isDouble())
        return unsignedIdFromNumber(value.getDouble());
    return std::nullopt;
}

std::string describeIdValue(const dynamic& value)
{
    if (value.isInt())
        return std::to_string(value.getInt());
    if (!value.isDouble())
        return value.typeName();
    double number = value.getDouble();
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number > 0 ? "Infinity" : "-Infinity";
    char text[32];
    // The shortest form that reads back the same, as the script prints numbers.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, number);
        if (std::strtod(text, nullptr) == number)
            break;
    }
    return text;
}

std::vector<MethodCall> parseMethodCalls(dynamic&& queue)
{
    // 1. Null: no calls.
    if (queue.isNull())
        return {};

    // 2. The queue itself.
    if (!queue.isArray())
        malformed(std::string("input isn't array but ") + queue.typeName());
    // Elements after the fourth are not read.
    if (queue.size() < 3)
        malformed("size == " + std::to_string(queue.size()));

    // 3. The three parallel fields.
    dynamic& moduleIds = queue[0];
    dynamic& methodIds = queue[1];
    dynamic& arguments = queue[2];
    if (!moduleIds.isArray() || !methodIds.isArray() || !arguments.isArray())
        malformed("not all fields are arrays.\n\n" + toJson(queue));
    if (moduleIds.size() != methodIds.size() || moduleIds.size() != arguments.size())
        malformed("field sizes are different.\n\n" + toJson(queue));
    size_t count = moduleIds.size();

    // 4. The call id of the first call. Every call's id (first + index) must stay a non-negative
    // 32-bit integer, so the last one is checked too.
    int32_t firstCallId = -1;
    if (queue.size() > 3) {
        const dynamic& callId = queue[3];
        // Non-numbers get a message naming the kind alone, unlike the range message below.
        if (!callId.isNumber())
            malformed(std::string("invalid callId") + callId.typeName());
        std::optional<uint32_t> id = unsignedIdFromDynamic(callId);
        constexpr uint32_t kMaxCallId = uint32_t(std::numeric_limits<int32_t>::max());
        // kMaxCallId - *id cannot wrap once *id <= kMaxCallId holds; for id 2147483647 and 2
        // calls, 1 > 0 refuses the queue. An empty queue accepts any id in range.
        if (!id || *id > kMaxCallId || (count > 0 && count - 1 > kMaxCallId - *id))
            malformed("invalid callId " + describeIdValue(callId) + " for " + std::to_string(count) + " calls");
        firstCallId = static_cast<int32_t>(*id);
    }

    // 5. The calls.
    std::vector<MethodCall> calls;
    calls.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The arguments are checked before the ids, so call i reports a bad argument list ahead of
        // a bad id.
        dynamic& callArguments = arguments[i];
        if (!callArguments.isArray())
            malformed(std::string("method arguments isn't array but ") + callArguments.typeName());
        uint32_t moduleId = idAt(moduleIds, i, "moduleId");
        uint32_t methodId = idAt(methodIds, i, "methodId");
        // Cannot overflow, because step 4 bounded the last call id.
        int32_t callId = firstCallId == -1 ? -1 : firstCallId + static_cast<int32_t>(i);
        // The argument arrays are moved out of the queue, which is consumed.
        calls.push_back(MethodCall { moduleId, methodId, std::move(callArguments), callId });
    }
    return calls;
}

} // namespace zephra

#pragma once

// The script's call queue, parsed. A queue is [module ids, method ids, argument arrays] with an
// optional fourth element, the call id of the first call; call i is (module ids[i], method ids[i],
// arguments[i]) and gets call id + i, or -1 when the queue carries none. Null means no calls.

#include "dynamic/dynamic.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

struct MethodCall {
    uint32_t moduleId;
    uint32_t methodId;
    dynamic arguments; // An array.
    int32_t callId; // -1 when the queue carries none.

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// Every failure is std::invalid_argument "Malformed calls from JS: " + what is wrong. Ids must be
// whole numbers: module and method ids in 0 ... 2^32 - 1, call ids in 0 ... 2^31 - 1 for every call
// of the queue; fractions, negatives, NaN, infinities and other kinds are refused.
std::vector<MethodCall> parseMethodCalls(dynamic&& queue);

// The id a number names when it is a whole number in 0 ... 2^32 - 1; none otherwise.
std::optional<uint32_t> unsignedIdFromNumber(double number);
std::optional<uint32_t> unsignedIdFromDynamic(const dynamic& value);

// A value for an error text: a number as the script would print it ("1.5", "-1", "NaN",
// "Infinity"), anything else as its kind's name.
std::string describeIdValue(const dynamic& value);

} // namespace zephra

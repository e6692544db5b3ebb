// JSON text into dynamic. Any bytes either read as a value or fail with JsonParseError; a value
// that was read writes out as text that reads back as the same value (a non-finite double, which
// JSON cannot hold, comes back as null).

#include "dynamic/dynamic.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using zephra::dynamic;

// Whether written is what original becomes after a trip through JSON text. Walks with an explicit
// stack, as the values may nest as deep as the input allows.
bool sameAfterRoundTrip(const dynamic& original, const dynamic& written)
{
    std::vector<std::pair<const dynamic*, const dynamic*>> pending { { &original, &written } };
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (a->isDouble() && !std::isfinite(a->getDouble())) {
            if (!b->isNull())
                return false;
            continue;
        }
        if (a->type() != b->type())
            return false;
        if (a->isArray()) {
            const auto& left = a->getArray();
            const auto& right = b->getArray();
            if (left.size() != right.size())
                return false;
            for (size_t i = 0; i < left.size(); ++i)
                pending.push_back({ &left[i], &right[i] });
        } else if (a->isObject()) {
            const auto& left = a->getObject().entries();
            const auto& right = b->getObject().entries();
            if (left.size() != right.size())
                return false;
            auto l = left.begin();
            auto r = right.begin();
            for (; l != left.end(); ++l, ++r) {
                if (l->first != r->first)
                    return false;
                pending.push_back({ &l->second, &r->second });
            }
        } else if (a->isDouble()) {
            // Bitwise, so that -0.0 must stay -0.0.
            if (std::signbit(a->getDouble()) != std::signbit(b->getDouble()) || a->getDouble() != b->getDouble())
                return false;
        } else if (!(*a == *b)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    dynamic value;
    try {
        value = zephra::parseJson(text);
    } catch (const zephra::JsonParseError&) {
        return 0;
    }
    std::string compact = zephra::toJson(value);
    dynamic reread = zephra::parseJson(compact);
    FUZZ_CHECK(sameAfterRoundTrip(value, reread), "compact JSON does not read back as the value written");
    FUZZ_CHECK(zephra::toJson(reread) == compact, "writing the value read back gives other text");
    // Indented text grows with the square of the depth, so only small inputs take that trip.
    if (size <= 4096) {
        dynamic pretty = zephra::parseJson(zephra::toPrettyJson(value));
        FUZZ_CHECK(sameAfterRoundTrip(value, pretty), "indented JSON does not read back as the value written");
    }
    return 0;
}

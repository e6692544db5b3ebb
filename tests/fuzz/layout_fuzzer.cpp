// The layout document and its layout: any text either is refused with a message or lays out
// (ending, within the fuzzer's time limit); a layout that overflows the float range is found by
// findNonFiniteFrame, as the tool refuses it, and any other gives frames that are all finite numbers.

#include "tests/fuzz/FuzzCheck.h"
#include "tools/zephra-layout/LayoutDocument.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<zephra::LayoutDocument> document = zephra::parseLayoutDocument(text, error);
    if (!document) {
        FUZZ_CHECK(!error.empty(), "a document was refused without a message");
        return 0;
    }
    document->root->calculateLayout(document->width, document->height, document->direction);
    if (zephra::findNonFiniteFrame(*document->root))
        return 0;
    nlohmann::json frames = zephra::layoutToJson(*document->root);

    std::vector<const nlohmann::json*> pending { &frames };
    while (!pending.empty()) {
        const nlohmann::json& node = *pending.back();
        pending.pop_back();
        for (const char* edge : { "left", "top", "width", "height" }) {
            const nlohmann::json& value = node.at(edge);
            FUZZ_CHECK(value.is_number() && std::isfinite(value.get<double>()), "a frame is not a finite number");
        }
        if (node.contains("children")) {
            for (const nlohmann::json& child : node.at("children"))
                pending.push_back(&child);
        }
    }
    return 0;
}

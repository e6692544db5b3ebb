// The key-value store's value texts: merging one JSON object text into another, the UTF-16
// length that decides whether a value is kept inline, and the encoding a value file is read in.
// The input is a stored text and an update, split at the first NUL byte. A merge of two objects
// succeeds and gives an object; merging the same update again changes nothing; anything that is
// not an object on either side is refused.

#include "storage/JsonMerge.h"
#include "storage/StorageText.h"
#include "tests/fuzz/FuzzCheck.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using zephra::Result;

namespace {

bool isObjectText(std::string_view text)
{
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    return !value.is_discarded() && value.is_object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string_view stored = input.substr(0, split);
    std::string_view update = split == std::string_view::npos ? std::string_view("{}") : input.substr(split + 1);

    FUZZ_CHECK(zephra::utf16Length(input) <= input.size(), "more UTF-16 units than bytes");
    zephra::DetectedEncoding encoding = zephra::detectEncoding(input);
    FUZZ_CHECK(encoding.kind != zephra::DetectedEncoding::Kind::Other || encoding.encoding != 0,
        "another encoding was found without its number");

    Result<std::string> merged = zephra::mergeJsonObjectTexts(stored, update);
    bool bothObjects = isObjectText(stored) && isObjectText(update);
    FUZZ_CHECK(bool(merged) == bothObjects, "a merge of two objects failed, or of something else succeeded");
    if (!merged)
        return 0;
    FUZZ_CHECK(isObjectText(*merged), "a merge gave no JSON object");
    Result<std::string> again = zephra::mergeJsonObjectTexts(*merged, update);
    FUZZ_CHECK(again && *again == *merged, "merging the same update twice changed the value");
    return 0;
}

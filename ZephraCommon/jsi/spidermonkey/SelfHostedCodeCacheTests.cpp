/*
 * Checks that parseSelfHostedCodeCache hands back the payload only for an unaltered file made by
 * makeSelfHostedCodeCache for the same key. One file holding a 1000-byte payload is built once.
 * Each case alters a copy of it or swaps the key, and the parse either returns a view of the last
 * 1000 bytes or fails with the exact error text the case names.
 */
#include "ZephraCommon/jsi/spidermonkey/SelfHostedCodeCache.h"

#include <gtest/gtest.h>

#include <functional>

namespace zephra::jsi {
namespace {

const std::string kKey = "build-id:0123abcd 102.15.1";

// bytes with the byte at offset (counted from the end when negative) set to value, or flipped
// by flip.
std::string changed(std::string bytes, long offset, uint8_t value, uint8_t flip = 0)
{
    // A negative offset counts back from the end: on a 1000-byte string, -500 gives index 500.
    // at() throws std::out_of_range for an index past the end.
    size_t at = offset < 0 ? bytes.size() - size_t(-offset) : size_t(offset);
    uint8_t& byte = reinterpret_cast<uint8_t&>(bytes.at(at));
    // A nonzero flip XORs the byte and ignores value, so flip 4 turns 0x61 into 0x65.
    byte = flip ? uint8_t(byte ^ flip) : value;
    return bytes;
}

std::string wholeFile()
{
    std::string payload;
    // Byte i is i * 37 truncated to 8 bits, so neighbouring bytes differ and the last one can be
    // checked by value.
    for (int i = 0; i < 1000; ++i)
        payload.push_back(char(i * 37));
    return makeSelfHostedCodeCache(kKey, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

TEST(SelfHostedCodeCacheFile, OnlyAWholeFileForTheSameLibraryIsUsed)
{
    const std::string whole = wholeFile();
    struct Case {
        const char* name;
        std::function<std::string(std::string)> change;
        std::string key;
        const char* error; // Empty when the payload comes back.
    };
    const Case cases[] = {
        { "whole", [](std::string b) { return b; }, kKey, "" },
        { "otherLibrary", [](std::string b) { return b; }, "build-id:ffff 102.15.1", "stale (made for engine library build-id:0123abcd 102.15.1)" },
        { "otherFormat", [](std::string b) { return changed(b, 8, 9); }, kKey, "stale (format version 9)" },
        { "cutInThePayload", [](std::string b) { return b.substr(0, b.size() - 1); }, kKey, "cut short" },
        { "cutInTheHeader", [](std::string b) { return b.substr(0, 20); }, kKey, "cut short" },
        { "longer", [](std::string b) { return b + "x"; }, kKey, "damaged (its lengths do not match its size)" },
        { "keyLengthPastTheEnd", [](std::string b) { return changed(b, 15, 0x7F); }, kKey, "cut short" },
        { "payloadLengthHuge", [](std::string b) { return changed(b, 23, 0x7F); }, kKey, "cut short" },
        { "payloadByte", [](std::string b) { return changed(b, -500, 0, 4); }, kKey, "damaged (its digest does not match)" },
        { "keyByte", [](std::string b) { return changed(b, 33, 0, 4); }, kKey, "damaged (its digest does not match)" },
        { "digest", [](std::string b) { return changed(b, 24, 0, 1); }, kKey, "damaged (its digest does not match)" },
        { "magic", [](std::string b) { return changed(b, 0, 'z'); }, kKey, "not a cache file" },
        { "empty", [](std::string) { return std::string(); }, kKey, "not a cache file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.change(whole);
        // Preset so that a failure that never wrote error would not match the expected text.
        std::string error = "sentinel";
        auto payload = parseSelfHostedCodeCache(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), c.key, error);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(payload) << error;
            ASSERT_EQ(payload->size(), 1000u);
            // The payload must point into the parsed bytes, at their last 1000, rather than into a
            // copy.
            EXPECT_EQ(payload->data(), reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 1000) << "a view into the bytes";
            EXPECT_EQ((*payload)[999], uint8_t(999 * 37));
        } else {
            EXPECT_FALSE(payload);
            EXPECT_EQ(error, c.error);
        }
    }
}

} // namespace
} // namespace zephra::jsi

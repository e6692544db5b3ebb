/*
 * Tests bundle classification and the bytecode bundle layout. bundleHeader must zero-fill input
 * shorter than twelve bytes, and only the first little-endian word decides the kind.
 * bytecodeBundleUnits must read back exactly the units makeBytecodeBundle wrote. A damaged bundle
 * must throw std::out_of_range rather than return a partial list.
 */
#include "ZephraCommon/cxxzephra/BundleHeader.h"
#include "ZephraCommon/cxxzephra/BytecodeBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

// Each int is converted to uint8_t, so the values are meant to lie within 0 to 255.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

TEST(BundleHeader, KindFromFirstWord)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> start;
        BundleKind kind;
    };
    const Case cases[] = {
        { "ramBundle", bytes({ 0xC7, 0x91, 0x2E, 0x5A, 1, 2, 3 }), BundleKind::IndexedRAMBundle },
        { "bytecodeBundle", bytes({ 0xC3, 0xC3, 0xE7, 0xFF }), BundleKind::BytecodeBundle },
        { "ramMagicBigEndian", bytes({ 0x5A, 0x2E, 0x91, 0xC7 }), BundleKind::PlainScript },
        { "scriptText", bytes({ 'v', 'a', 'r', ' ', 'x' }), BundleKind::PlainScript },
        { "preparedScriptImage", bytes({ 0xC0, 'Z', 'P', 'R', 'S', 'T', 'N', 'C' }), BundleKind::PlainScript },
        { "shorterThanAWord", bytes({ 0xC7, 0x91, 0x2E }), BundleKind::PlainScript },
        { "empty", {}, BundleKind::PlainScript },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleHeader header = bundleHeader(c.start.data(), c.start.size());
        EXPECT_EQ(bundleKindFromHeader(header), c.kind);
        // Every byte past the input, up to twelve, must be zero; for "empty" that covers the whole
        // header.
        for (size_t i = c.start.size(); i < header.size(); ++i)
            EXPECT_EQ(header[i], 0) << "zero-filled at " << i;
    }
}

TEST(BytecodeBundle, UnitsAreWordAligned)
{
    // The header takes 8 bytes. "12345" has its word at 8 and data from 12, and 5 rounds up to 8,
    // so the next word is at 20. "abc" rounds up to 4, giving 28. The empty unit's data starts at
    // 32, which equals the size.
    std::string bundle = makeBytecodeBundle({ "12345", "abc", "" });
    auto data = reinterpret_cast<const uint8_t*>(bundle.data());
    EXPECT_EQ(bundleKindFromHeader(bundleHeader(data, bundle.size())), BundleKind::BytecodeBundle);
    std::vector<BytecodeUnit> units = bytecodeBundleUnits(data, bundle.size());
    // Length words at 8, 20 and 28; data at 12, 24 and 32.
    EXPECT_EQ(units, (std::vector<BytecodeUnit> { { 12, 5 }, { 24, 3 }, { 32, 0 } }));
    EXPECT_EQ(bundle.substr(12, 5), "12345");
    EXPECT_EQ(bundle.substr(24, 3), "abc");
    EXPECT_EQ(bundle.size(), 32u);

    // With size 8 the loop starts at offset 8, which is not below 8, so it runs zero times.
    EXPECT_TRUE(bytecodeBundleUnits(data, 8).empty()) << "a bare header holds no unit";
}

TEST(BytecodeBundle, DamagedBundlesAreRefusedWhole)
{
    std::string good = makeBytecodeBundle({ "12345", "abc" });
    struct Case {
        const char* name;
        std::string bundle;
    };
    std::string hugeLength = good;
    // This overwrites the second unit's length word with the largest 32-bit length.
    hugeLength.replace(20, 4, "\xFF\xFF\xFF\xFF");
    // In the good bundle of 28 bytes: "lastUnitCut" leaves 26 bytes, so length 3 exceeds the 2
    // left after 24. "lengthWordCut" leaves only 2 bytes for the word at 28, so the unit would
    // start at 32, past 30.
    const Case cases[] = {
        { "lastUnitCut", good.substr(0, good.size() - 2) },
        { "lengthWordCut", good + std::string("\x01\x00", 2) },
        { "lengthPastEnd", hugeLength },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(bytecodeBundleUnits(reinterpret_cast<const uint8_t*>(c.bundle.data()), c.bundle.size()),
            std::out_of_range);
    }
}

} // namespace
} // namespace zephra

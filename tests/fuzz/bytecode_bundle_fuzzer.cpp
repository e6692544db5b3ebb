// Bytecode bundles: the unit table and each unit's prepared-script header. The walk either fails
// with std::out_of_range or gives units that lie inside the bundle, in order and apart; a bundle
// made again from those units walks to the same units. A unit's header either reads with its
// parts inside the unit or is refused with a reason.

#include "ZephraCommon/cxxzephra/BundleHeader.h"
#include "ZephraCommon/cxxzephra/BytecodeBundle.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)zephra::bundleKindFromHeader(zephra::bundleHeader(data, size));

    std::vector<zephra::BytecodeUnit> units;
    try {
        units = zephra::bytecodeBundleUnits(data, size);
    } catch (const std::out_of_range&) {
        return 0;
    }
    std::vector<std::string_view> contents;
    size_t end = zephra::kBytecodeBundleFirstUnit;
    for (const zephra::BytecodeUnit& unit : units) {
        FUZZ_CHECK(unit.offset >= end + 4, "a unit overlaps its length word or the one before it");
        FUZZ_CHECK(unit.offset <= size && unit.length <= size - unit.offset, "a unit runs past the end of the bundle");
        end = unit.offset + unit.length;
        contents.emplace_back(reinterpret_cast<const char*>(data) + unit.offset, unit.length);

        const uint8_t* unitBytes = data + unit.offset;
        std::string error;
        std::optional<zephra::jsi::SpiderMonkeyPreparedScript::Header> header
            = zephra::jsi::SpiderMonkeyPreparedScript::readHeader(unitBytes, unit.length, error);
        if (header) {
            FUZZ_CHECK(header->stencilOffset <= unit.length, "a prepared script's stencil starts past its unit");
            FUZZ_CHECK(header->buildId.size() < header->stencilOffset, "a prepared script's build id overlaps its stencil");
        } else {
            FUZZ_CHECK(!error.empty(), "a prepared script header was refused without a reason");
        }
    }

    std::string remade = zephra::makeBytecodeBundle(contents);
    std::vector<zephra::BytecodeUnit> again = zephra::bytecodeBundleUnits(reinterpret_cast<const uint8_t*>(remade.data()), remade.size());
    FUZZ_CHECK(again.size() == units.size(), "a remade bundle has another number of units");
    for (size_t i = 0; i < again.size(); ++i) {
        std::string_view unit(remade.data() + again[i].offset, again[i].length);
        FUZZ_CHECK(unit == contents[i], "a remade bundle's unit differs");
    }
    return 0;
}

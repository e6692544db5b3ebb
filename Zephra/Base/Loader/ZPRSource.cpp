/*
 * Builds loader sources, copying a bytecode bundle's bytes when their address is not a multiple of
 * 4 and otherwise keeping the given buffer.
 */
#include "Zephra/Base/Loader/ZPRSource.h"

#include "ZephraCommon/cxxzephra/BundleHeader.h"

namespace zephra {

std::shared_ptr<const ZPRSource> ZPRMakeSource(URL url, Data data, uint64_t length)
{
    BundleHeader header = bundleHeader(data.bytes(), data.size());
    // An address such as 0x1001 leaves 1, so a bytecode bundle there is copied.
    bool aligned = reinterpret_cast<uintptr_t>(data.bytes()) % 4 == 0;
    if (bundleKindFromHeader(header) == BundleKind::BytecodeBundle && !aligned)
        data = Data(data.bytes(), data.size()); // A fresh buffer from the allocator, which aligns it.
    return std::make_shared<const ZPRSource>(std::move(url), std::move(data), length, ZPRSourceFilesChangedCountNotFromServer);
}

} // namespace zephra

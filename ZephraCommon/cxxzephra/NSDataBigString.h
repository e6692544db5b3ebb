#pragma once

// A big string over a platform Data, such as a script read whole by the loader or one unit of a
// bytecode bundle. The bytes are used in place when the data already ends in a zero byte; then that
// byte counts in size() (it is the data's own). Otherwise the data is copied once with a zero byte
// appended, which size() does not count. Empty data gives an empty string.
//
// Threading: immutable; any thread.

#include "ZephraCommon/cxxzephra/JSBigString.h"
#include "platform/foundation/Data.h"

namespace zephra {

class NSDataBigString final : public JSBigString {
public:
    explicit NSDataBigString(Data data);

    bool sevenBitOnly() const override { return false; }
    const char* data() const override;
    size_t size() const override { return m_length; }

private:
    Data m_data; // Ends in a zero byte, or is empty.
    size_t m_length;
};

} // namespace zephra

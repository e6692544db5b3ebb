/*
 * Builds the zero-terminated view described in NSDataBigString.h, copying only when the last byte
 * is not already zero.
 */
#include "ZephraCommon/cxxzephra/NSDataBigString.h"

#include <vector>

namespace zephra {

NSDataBigString::NSDataBigString(Data data)
    : m_length(data.size())
{
    if (data.isEmpty())
        return;
    // A final zero byte lets the data be used in place, and size() keeps counting it.
    if (data.bytes()[data.size() - 1] == 0) {
        m_data = std::move(data);
        return;
    }
    std::vector<uint8_t> terminated;
    terminated.reserve(data.size() + 1);
    terminated.assign(data.bytes(), data.bytes() + data.size());
    terminated.push_back(0);
    m_data = Data(std::move(terminated));
}

const char* NSDataBigString::data() const
{
    // Empty data is kept as it is, so a terminated string must come from elsewhere.
    static const char kEmpty[] = "";
    return m_data.isEmpty() ? kEmpty : reinterpret_cast<const char*>(m_data.bytes());
}

} // namespace zephra

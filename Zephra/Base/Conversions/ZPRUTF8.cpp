#include "Zephra/Base/Conversions/ZPRUTF8.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zephra {

namespace {

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when it is not one.
size_t validSequenceLength(const unsigned char* p, size_t remaining)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t length;
    uint32_t minimum;
    uint32_t code;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (remaining < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The length of the longest valid UTF-8 prefix of text.
size_t validPrefixLength(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        size_t length = validSequenceLength(bytes + i, text.size() - i);
        if (!length)
            break;
        i += length;
    }
    return i;
}

} // namespace

bool ZPRIsValidUTF8(std::string_view text)
{
    return validPrefixLength(text) == text.size();
}

bool ZPRRepairUTF8(std::string& text)
{
    size_t i = validPrefixLength(text);
    if (i == text.size())
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string repaired(text, 0, i);
    while (i < text.size()) {
        size_t length = validSequenceLength(bytes + i, text.size() - i);
        if (length) {
            repaired.append(text, i, length);
            i += length;
        } else {
            repaired += "\xEF\xBF\xBD";
            ++i;
        }
    }
    text = std::move(repaired);
    return true;
}

namespace {

// The containers a walk has still to visit: the first few wait in place, so the walk over a
// small value (a call's arguments) allocates nothing.
class PendingValues {
public:
    void push(dynamic* value)
    {
        if (m_count < m_inline.size())
            m_inline[m_count] = value;
        else
            m_overflow.push_back(value);
        ++m_count;
    }
    dynamic* pop()
    {
        --m_count;
        if (m_count < m_inline.size())
            return m_inline[m_count];
        dynamic* value = m_overflow.back();
        m_overflow.pop_back();
        return value;
    }
    bool empty() const { return m_count == 0; }

private:
    std::array<dynamic*, 16> m_inline;
    std::vector<dynamic*> m_overflow;
    size_t m_count = 0;
};

// Repairs a string in place, or queues a container for the walk.
void visit(dynamic& value, PendingValues& pending)
{
    switch (value.type()) {
    case dynamic::Type::String:
        ZPRRepairUTF8(value.getString());
        break;
    case dynamic::Type::Array:
    case dynamic::Type::Object:
        pending.push(&value);
        break;
    default:
        break;
    }
}

// Repairs every string (values and keys) of a value in place, without recursion.
void repairStrings(dynamic& root)
{
    PendingValues pending;
    visit(root, pending);
    while (!pending.empty()) {
        dynamic* value = pending.pop();
        if (value->isArray()) {
            for (dynamic& element : value->getArray())
                visit(element, pending);
            continue;
        }
        bool keysValid = true;
        for (const auto& [key, entry] : value->items())
            keysValid = keysValid && validPrefixLength(key) == key.size();
        if (!keysValid) {
            dynamic repaired = dynamic::object();
            for (const auto& [key, entry] : value->items()) {
                std::string fixed = key;
                ZPRRepairUTF8(fixed);
                repaired.insert(std::move(fixed), entry);
            }
            *value = std::move(repaired);
        }
        for (auto& entry : value->getObject().entries())
            visit(entry.second, pending);
    }
}

} // namespace

dynamic ZPRDynamicToValue(dynamic value)
{
    repairStrings(value);
    return value;
}

dynamic ZPRValueToDynamic(const dynamic& value)
{
    dynamic copy = value;
    repairStrings(copy);
    return copy;
}

} // namespace zephra

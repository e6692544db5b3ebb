#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

// An immutable run of bytes. Copies and slices share the same storage, so passing Data around
// never copies the bytes; the storage lives as long as any Data that points into it.
// Threading: a plain value; the bytes are never written after construction, so any number of
// threads may read them at once.
class Data {
public:
    Data() = default;
    // Adopts the bytes without copying.
    explicit Data(std::vector<uint8_t> bytes);
    explicit Data(std::string bytes);
    // Copies size bytes from bytes.
    Data(const void* bytes, size_t size);
    // Wraps size bytes at bytes, kept valid by owner (a mapping, a buffer of another type).
    Data(std::shared_ptr<const void> owner, const void* bytes, size_t size);

    // The whole content of the file at path, or the error that stopped reading it.
    static Result<Data> contentsOfFile(const std::string& path);

    size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Valid for size() bytes while this Data (or one sharing its storage) lives; may be nullptr
    // when empty.
    const uint8_t* bytes() const { return m_bytes.get(); }
    std::span<const uint8_t> span() const { return { bytes(), m_size }; }
    std::string_view stringView() const { return { reinterpret_cast<const char*>(bytes()), m_size }; }
    std::string toString() const { return std::string(stringView()); }

    // The bytes [offset, offset + length), sharing this storage; nullopt when the range does not
    // lie within the data.
    std::optional<Data> subdata(size_t offset, size_t length) const;

    friend bool operator==(const Data& a, const Data& b) { return a.stringView() == b.stringView(); }

private:
    std::shared_ptr<const uint8_t> m_bytes; // Points into storage owned by the control block.
    size_t m_size = 0;
};

} // namespace zephra

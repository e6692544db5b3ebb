#pragma once

// Script text on its way to the runtime. A big string is immutable, never copied (it moves by
// unique_ptr), and its bytes always end in a zero byte, so an engine that wants a C string can read
// it in place. The kinds differ only in where the bytes live: an owned std::string, an
// owned buffer filled by the caller, a read-only mapping of a file, or a platform Data
// (NSDataBigString.h).
//
// Threading: a big string is made on one thread and may then be read from any thread; the file
// kind maps itself on first read, once, whichever thread reads first.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace zephra {

class JSBigString {
public:
    JSBigString() = default;
    JSBigString(const JSBigString&) = delete;
    JSBigString& operator=(const JSBigString&) = delete;
    virtual ~JSBigString() = default;

    // True when every byte is known to be below 0x80.
    virtual bool sevenBitOnly() const = 0;
    // The bytes, followed by a zero byte that size() does not count (NSDataBigString may instead
    // end in one that it counts).
    virtual const char* data() const = 0;
    virtual size_t size() const = 0;

    // The same as data(), for code that treats a big string like a std::string.
    const char* c_str() const { return data(); }
};

// Whether the maker of a big string vouches that every byte of it is below 0x80.
enum class SevenBitText { No,
    Yes };

// Owns a std::string; the caller says whether it is 7-bit text.
class JSBigStdString final : public JSBigString {
public:
    explicit JSBigStdString(std::string text, SevenBitText sevenBit = SevenBitText::No)
        : m_text(std::move(text))
        , m_sevenBitOnly(sevenBit == SevenBitText::Yes)
    {
    }

    bool sevenBitOnly() const override { return m_sevenBitOnly; }
    const char* data() const override { return m_text.c_str(); }
    size_t size() const override { return m_text.size(); }

private:
    std::string m_text;
    bool m_sevenBitOnly;
};

// Owns size + 1 bytes whose last one is zero; whoever makes it fills the first size bytes through
// mutableData() before handing it on.
class JSBigBufferString final : public JSBigString {
public:
    explicit JSBigBufferString(size_t size);

    bool sevenBitOnly() const override { return true; }
    const char* data() const override { return m_buffer.get(); }
    size_t size() const override { return m_size; }

    char* mutableData() { return m_buffer.get(); }

private:
    std::unique_ptr<char[]> m_buffer;
    size_t m_size;
};

// A range of a file, mapped read-only and private on first read. The mapping always ends in a
// zero byte after the range, also when the range stops inside the file or on a page boundary (see
// map()). The file must not shrink while it is mapped.
class JSBigFileString final : public JSBigString {
public:
    // Duplicates fd (the caller keeps its own descriptor). Throws std::system_error when it cannot
    // be duplicated or examined, and std::out_of_range when the range runs past the end of the file.
    JSBigFileString(int fd, size_t size, off_t offset = 0);
    ~JSBigFileString() override;

    // The whole file at path. Throws std::system_error when it cannot be opened or examined.
    static std::unique_ptr<const JSBigFileString> fromPath(const std::string& path);

    bool sevenBitOnly() const override { return true; }
    const char* data() const override;
    size_t size() const override { return m_mappedLength - m_pageOffset; }

private:
    void map() const;

    int m_fd;
    size_t m_mappedLength; // The requested size plus the offset within the first page.
    off_t m_mapOffset; // Page-aligned start of the mapping in the file.
    size_t m_pageOffset; // Where the range starts within the first mapped page.

    mutable std::once_flag m_mapOnce;
    mutable char* m_mapping = nullptr; // Written once under m_mapOnce.
    mutable size_t m_mappingLength = 0; // Likewise.
};

} // namespace zephra

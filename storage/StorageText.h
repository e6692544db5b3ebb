#pragma once

// Text rules of the store's files: lengths counted in UTF-16 code units (the unit the script's
// strings are measured in), the file name of a key's value file, and what a value file's bytes
// decode as.
//
// Threading: pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zephra {

// The number of UTF-16 code units the UTF-8 text takes: one per character, two for characters past
// U+FFFF. Bytes that are not valid UTF-8 count one unit each.
size_t utf16Length(std::string_view utf8);

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits: a key's value file name.
std::string md5Hex(std::string_view bytes);

// Platform numbers of the text encodings a value file can be found in.
inline constexpr unsigned long kUTF8StringEncoding = 4;
inline constexpr unsigned long kUTF16StringEncoding = 10;
inline constexpr unsigned long kUTF32StringEncoding = 0x8c000100;

// What a value file's bytes are: valid UTF-8 (the only encoding the store writes), another encoding
// recognised by its byte-order mark (its number), or bytes that decode as nothing.
struct DetectedEncoding {
    enum class Kind { UTF8,
        Other,
        Undecodable };
    Kind kind;
    unsigned long encoding = 0;
};
DetectedEncoding detectEncoding(std::string_view bytes);

} // namespace zephra

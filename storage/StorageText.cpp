/*
 * Walks UTF-8 one sequence at a time, counts UTF-16 code units, hashes bytes with OpenSSL's MD5
 * into lower-case hex, and classifies a value file's bytes. utf8SequenceLength is the one decoder
 * the others share. isValidUTF8 stops at the first place it returns 0, while utf16Length counts
 * that byte as one unit and moves on. detectEncoding tests byte-order marks before falling back to
 * the UTF-8 check.
 */
#include "storage/StorageText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace zephra {

namespace {

// The length of the UTF-8 sequence starting at text[index], or 0 when none starts there.
size_t utf8SequenceLength(std::string_view text, size_t index)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // The index is checked against the size first, so a sequence cut off at the end of the text
    // yields 0 rather than reading past it.
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    uint8_t lead = byte(index);
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out: as leads they could only spell overlong forms of ASCII, so they
    // fall through to the final 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(index + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(index + 1) || !continuation(index + 2))
            return 0;
        uint8_t second = byte(index + 1);
        // Overlong forms and UTF-16 surrogates are not UTF-8.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(index + 1) || !continuation(index + 2) || !continuation(index + 3))
            return 0;
        uint8_t second = byte(index + 1);
        // F0 with a second byte below 0x90 is overlong, and F4 with 0x90 or more lies past
        // U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

bool isValidUTF8(std::string_view text)
{
    for (size_t index = 0; index < text.size();) {
        size_t length = utf8SequenceLength(text, index);
        if (!length)
            return false;
        index += length;
    }
    return true;
}

} // namespace

size_t utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t index = 0; index < utf8.size();) {
        size_t length = utf8SequenceLength(utf8, index);
        if (!length) {
            ++units;
            ++index;
            continue;
        }
        // A four-byte sequence is a character past U+FFFF, which takes a surrogate pair: F0 9F 98
        // 80 adds 2, while C3 A9 adds 1.
        units += length == 4 ? 2 : 1;
        index += length;
    }
    return units;
}

std::string md5Hex(std::string_view bytes)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int digestLength = 0;
    // Any failing step throws, so a returned text always holds the whole digest; MD5's 16 bytes
    // give 32 digits.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1
        || EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) != 1)
        throw std::runtime_error("MD5 is not available from OpenSSL");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        text.push_back(kDigits[digest[i] >> 4]);
        text.push_back(kDigits[digest[i] & 0xF]);
    }
    return text;
}

DetectedEncoding detectEncoding(std::string_view bytes)
{
    auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    // The four-byte marks first: the little-endian UTF-32 mark begins with the UTF-16 one.
    if (startsWith("\xFF\xFE\x00\x00"sv) || startsWith("\x00\x00\xFE\xFF"sv))
        return { DetectedEncoding::Kind::Other, kUTF32StringEncoding };
    if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv))
        return { DetectedEncoding::Kind::Other, kUTF16StringEncoding };
    // Empty bytes pass the check, so they count as UTF-8.
    if (isValidUTF8(bytes))
        return { DetectedEncoding::Kind::UTF8, kUTF8StringEncoding };
    return { DetectedEncoding::Kind::Undecodable, 0 };
}

} // namespace zephra

// Text transforms: full Unicode case mapping through ICU (root locale), so "ß" upper-cases to "SS"
// and capital sigma lower-cases to the word-final form where it ends a word.

#include "Libraries/Text/ZPRTextAttributes.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <string>

namespace zephra {

namespace {

icu::UnicodeString unicodeFromUTF8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8FromUnicode(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The first letter upper-case (title case), the rest lower-case.
icu::UnicodeString capitalizedWord(icu::UnicodeString word)
{
    // U_TITLECASE_WHOLE_STRING treats the word as one unit, as the caller already split it.
    return word.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING);
}

// Words split at single spaces; an empty word or one that starts with a digit ("3rd") is only
// lower-cased, every other word capitalised.
std::string capitalized(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (true) {
        size_t end = text.find(' ', start);
        std::string_view word = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        icu::UnicodeString unicodeWord = unicodeFromUTF8(word);
        if (unicodeWord.isEmpty() || u_isdigit(unicodeWord.char32At(0)))
            out += utf8FromUnicode(unicodeWord.toLower(icu::Locale::getRoot()));
        else
            out += utf8FromUnicode(capitalizedWord(unicodeWord));
        if (end == std::string_view::npos)
            break;
        out += ' ';
        start = end + 1;
    }
    return out;
}

} // namespace

std::string ZPRTextAttributes::applyTextAttributesToText(std::string_view text) const
{
    switch (textTransform) {
    case ZPRTextTransform::Undefined:
    case ZPRTextTransform::None:
        break;
    case ZPRTextTransform::Uppercase: {
        icu::UnicodeString unicode = unicodeFromUTF8(text);
        return utf8FromUnicode(unicode.toUpper(icu::Locale::getRoot()));
    }
    case ZPRTextTransform::Lowercase: {
        icu::UnicodeString unicode = unicodeFromUTF8(text);
        return utf8FromUnicode(unicode.toLower(icu::Locale::getRoot()));
    }
    case ZPRTextTransform::Capitalize:
        return capitalized(text);
    }
    return std::string(text);
}

} // namespace zephra

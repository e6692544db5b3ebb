#pragma once

// The native signature text of an exported method, parsed into its selector and one entry per
// parameter (type name, nullability, unused attribute). Everything here is constexpr: the same
// parser checks at compile time that a declaration's text has as many parameters as its member
// function, and prepares the method at run time.
//
// The grammar, with white space allowed between all tokens:
//   signature := { [identifier] ":" [ "(" type-part ")" ] parameter-name }  [identifier]
//   type-part := [nullable|nonnull] [unused] type [_Nullable|__nullable|_Nonnull|__nonnull] [unused] ...
//   type      := name [ "<" type [ "," type ]* ">" ] [ "*" | "&" ]
// A parameter without a parenthesised type is "id", nullable. NSArray<T>, NSSet<T> and
// NSDictionary<K, V> with an element type other than id are named after it: NSArray<NSString *>
// is "NSStringArray", NSDictionary<NSString *, NSNumber *> is "NSNumberDictionary".
//
// Threading: pure functions.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

enum class ZPRNullability : int { Unspecified = 0,
    Nullable = 1,
    Nonnull = 2 };

struct ZPRMethodArgument {
    bool unused = false;
    std::string type;
    ZPRNullability nullability = ZPRNullability::Unspecified;

    constexpr bool operator==(const ZPRMethodArgument&) const = default;
};

struct ZPRParsedSignature {
    std::string selector;
    std::vector<ZPRMethodArgument> arguments;
};

namespace detail {

constexpr bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr bool isIdentifierPart(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

class SignatureReader {
public:
    constexpr explicit SignatureReader(std::string_view text)
        : m_text(text)
    {
    }

    constexpr bool atEnd() const { return m_position >= m_text.size(); }
    constexpr char peek() const { return atEnd() ? '\0' : m_text[m_position]; }

    constexpr void skipSpace()
    {
        while (!atEnd() && isSpace(m_text[m_position]))
            ++m_position;
    }

    constexpr bool readCharacter(char c)
    {
        skipSpace();
        if (peek() != c)
            return false;
        ++m_position;
        return true;
    }

    // A keyword that is not the start of a longer identifier.
    constexpr bool readWord(std::string_view word)
    {
        skipSpace();
        if (m_text.substr(m_position, word.size()) != word)
            return false;
        size_t end = m_position + word.size();
        if (isIdentifierPart(word.back()) && end < m_text.size() && isIdentifierPart(m_text[end]))
            return false;
        m_position = end;
        return true;
    }

    constexpr std::string_view readIdentifier()
    {
        skipSpace();
        size_t start = m_position;
        if (!isIdentifierStart(peek()))
            return {};
        while (!atEnd() && isIdentifierPart(m_text[m_position]))
            ++m_position;
        return m_text.substr(start, m_position - start);
    }

    // An identifier with "::" allowed between its parts, as it stands in the text.
    constexpr std::string_view readQualifiedIdentifierText()
    {
        skipSpace();
        size_t start = m_position;
        if (readIdentifier().empty())
            return {};
        while (m_text.substr(m_position, 2) == "::" && m_position + 2 < m_text.size() && isIdentifierStart(m_text[m_position + 2])) {
            m_position += 2;
            readIdentifier();
        }
        return m_text.substr(start, m_position - start);
    }

    // Skips a parenthesised part, nested parentheses included; stops at the end of the text.
    constexpr void skipParenthesised()
    {
        if (!readCharacter('('))
            return;
        int depth = 1;
        while (!atEnd() && depth > 0) {
            char c = m_text[m_position++];
            depth += c == '(' ? 1 : c == ')' ? -1
                                             : 0;
        }
    }

    // An identifier with "::" allowed between its parts.
    constexpr std::string readQualifiedIdentifier()
    {
        std::string name(readIdentifier());
        if (name.empty())
            return name;
        while (m_text.substr(m_position, 2) == "::" && m_position + 2 < m_text.size() && isIdentifierStart(m_text[m_position + 2])) {
            m_position += 2;
            name += "::";
            name += readIdentifier();
        }
        return name;
    }

    constexpr std::string readType()
    {
        std::string name = readQualifiedIdentifier();
        if (readCharacter('<')) {
            std::string inner = readType();
            bool collection = name == "NSArray" || name == "NSSet" || name == "NSDictionary";
            if (name == "NSDictionary") {
                readCharacter(',');
                inner = readType();
            }
            // Further protocol or parameter names are read and dropped.
            while (readCharacter(','))
                readType();
            if (collection && !inner.empty() && inner != "id")
                name = inner + name.substr(2);
            readCharacter('>');
        }
        if (!readCharacter('*'))
            readCharacter('&');
        return name;
    }

    constexpr ZPRNullability readPrefixNullability()
    {
        if (readWord("nullable"))
            return ZPRNullability::Nullable;
        if (readWord("nonnull"))
            return ZPRNullability::Nonnull;
        return ZPRNullability::Unspecified;
    }

    constexpr ZPRNullability readPostfixNullability()
    {
        if (readWord("_Nullable") || readWord("__nullable"))
            return ZPRNullability::Nullable;
        if (readWord("_Nonnull") || readWord("__nonnull"))
            return ZPRNullability::Nonnull;
        return ZPRNullability::Unspecified;
    }

    constexpr bool readUnused()
    {
        return readWord("__attribute__((unused))") || readWord("__attribute__((__unused__))") || readWord("__unused")
            || readWord("[[maybe_unused]]");
    }

    constexpr ZPRMethodArgument readParameterType()
    {
        ZPRMethodArgument argument;
        if (!readCharacter('(')) {
            argument.type = "id";
            argument.nullability = ZPRNullability::Nullable;
            return argument;
        }
        argument.nullability = readPrefixNullability();
        bool prefixNullability = argument.nullability != ZPRNullability::Unspecified;
        argument.unused = readUnused();
        bool unusedBeforeType = argument.unused;
        argument.type = readType();
        if (!prefixNullability) {
            argument.nullability = readPostfixNullability();
            if (!unusedBeforeType) {
                argument.unused = readUnused();
                if (argument.unused && argument.nullability == ZPRNullability::Unspecified)
                    argument.nullability = readPostfixNullability();
            }
        } else if (!unusedBeforeType) {
            argument.unused = readUnused();
        }
        readCharacter(')');
        return argument;
    }

private:
    std::string_view m_text;
    size_t m_position = 0;
};

} // namespace detail

constexpr ZPRParsedSignature ZPRParseMethodSignature(std::string_view text)
{
    ZPRParsedSignature result;
    detail::SignatureReader reader(text);
    while (true) {
        std::string_view part = reader.readIdentifier();
        if (!reader.readCharacter(':')) {
            result.selector += part;
            break;
        }
        result.selector += part;
        result.selector += ':';
        result.arguments.push_back(reader.readParameterType());
        if (reader.readQualifiedIdentifier().empty() && reader.atEnd())
            break;
    }
    return result;
}

// A type name in the normal form the parser gives ("NSArray<NSString *> *" is "NSStringArray").
constexpr std::string ZPRNormalizeTypeName(std::string_view type)
{
    detail::SignatureReader reader(type);
    return reader.readType();
}

// The script-visible name a signature gives: the text before its first ":", trimmed.
constexpr std::string_view ZPRScriptNameOfSignature(std::string_view text)
{
    text = text.substr(0, text.find(':'));
    while (!text.empty() && detail::isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && detail::isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The number of parameters a signature names, found without building any text, so that it stays
// a constant expression in every build (declarations are checked with it at compile time). For
// well-formed signatures it agrees with ZPRParseMethodSignature().
constexpr size_t ZPRSignatureParameterCount(std::string_view text)
{
    detail::SignatureReader reader(text);
    size_t count = 0;
    while (true) {
        reader.readIdentifier();
        if (!reader.readCharacter(':'))
            return count;
        ++count;
        reader.skipParenthesised();
        if (reader.readQualifiedIdentifierText().empty() && reader.atEnd())
            return count;
    }
}

} // namespace zephra

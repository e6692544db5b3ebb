/*
 * Helpers for HTTP text, and a header list whose name lookups ignore ASCII case. ZPRHTTPHeaders
 * keeps its fields as name/value pairs in a vector and finds a name with a linear scan using
 * equalsIgnoringASCIICase, so set and add reuse an existing field instead of adding a second one.
 * parseContentType splits a Content-Type value using trimSpacesAndTabs and asciiLowercase, and
 * redactedURLText cuts the user information out of a URL's text.
 */
#include "Libraries/Network/URLRequest.h"

#include <algorithm>
#include <cctype>

namespace zephra {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // The size check comes first, so std::equal never reads past the end of b. Each char is cast
    // to unsigned char because std::tolower is undefined for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string asciiLowercase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::optional<std::string> ZPRHTTPHeaders::value(std::string_view name) const
{
    // The first matching field wins. Through set and add, a name is stored at most once in any
    // case.
    for (const auto& [fieldName, fieldValue] : m_fields) {
        if (equalsIgnoringASCIICase(fieldName, name))
            return fieldValue;
    }
    return std::nullopt;
}

void ZPRHTTPHeaders::set(std::string_view name, std::string value)
{
    // A match is replaced in place, so the field keeps its position and the case its name was
    // first given in. Only an unknown name is appended.
    for (auto& field : m_fields) {
        if (equalsIgnoringASCIICase(field.first, name)) {
            field.second = std::move(value);
            return;
        }
    }
    m_fields.emplace_back(std::string(name), std::move(value));
}

void ZPRHTTPHeaders::add(std::string_view name, std::string_view value)
{
    for (auto& field : m_fields) {
        if (equalsIgnoringASCIICase(field.first, name)) {
            // An empty value is an empty list element: it adds nothing to the list.
            if (!field.second.empty() && !value.empty())
                field.second += ", ";
            field.second += value;
            return;
        }
    }
    m_fields.emplace_back(std::string(name), std::string(value));
}

void ZPRHTTPHeaders::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](const auto& field) { return equalsIgnoringASCIICase(field.first, name); });
}

dynamic ZPRHTTPHeaders::toDynamic() const
{
    dynamic object = dynamic::object();
    for (const auto& [name, value] : m_fields)
        object[name] = value;
    return object;
}

std::pair<std::optional<std::string>, std::optional<std::string>> parseContentType(std::string_view value)
{
    // Example: "Text/HTML; Charset=\"UTF-8\"" gives "text/html" and "utf-8". An empty type gives
    // nullopt, and a value with no ";" has no parameters.
    size_t semicolon = value.find(';');
    std::string_view type = trimSpacesAndTabs(value.substr(0, semicolon));
    std::optional<std::string> mimeType;
    if (!type.empty())
        mimeType = asciiLowercase(type);
    std::optional<std::string> charset;
    // Each pass drops the text up to and including the ";" just found, then reads the next
    // parameter. A parameter without "=" or with another name is skipped, and a later charset
    // replaces an earlier one.
    while (semicolon != std::string_view::npos) {
        value.remove_prefix(semicolon + 1);
        semicolon = value.find(';');
        std::string_view parameter = trimSpacesAndTabs(value.substr(0, semicolon));
        size_t equals = parameter.find('=');
        if (equals == std::string_view::npos || !equalsIgnoringASCIICase(trimSpacesAndTabs(parameter.substr(0, equals)), "charset"))
            continue;
        std::string_view name = trimSpacesAndTabs(parameter.substr(equals + 1));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (!name.empty())
            charset = asciiLowercase(name);
    }
    return { mimeType, charset };
}

std::string redactedURLText(const URL& url)
{
    if (!url.user() && !url.password())
        return url.absoluteString();
    const std::string& text = url.absoluteString();
    size_t start = text.find("//");
    size_t at = start == std::string::npos ? start : text.find('@', start);
    if (at == std::string::npos)
        return text;
    return text.substr(0, start + 2) + text.substr(at + 1);
}

} // namespace zephra

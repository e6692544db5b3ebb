#include "platform/foundation/URL.h"

#include "platform/foundation/CurlURLLibrary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

namespace zephra {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(unsigned char c)
{
    return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isGeneralDelimiter(unsigned char c)
{
    return std::string_view(":/?#[]@").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isAllowed(unsigned char c, URLComponent component)
{
    if (isUnreserved(c))
        return true;
    switch (component) {
    case URLComponent::User:
    case URLComponent::Password:
        return isSubDelimiter(c);
    case URLComponent::Host:
        return isSubDelimiter(c) || c == ':' || c == '[' || c == ']';
    case URLComponent::Path:
        return isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
    case URLComponent::PathSegment:
        return isSubDelimiter(c) || c == ':' || c == '@';
    case URLComponent::Query:
    case URLComponent::Fragment:
        return isSubDelimiter(c) || c == ':' || c == '@' || c == '/' || c == '?';
    case URLComponent::QueryItem:
        return (isSubDelimiter(c) && c != '&' && c != '=' && c != '+') || c == ':' || c == '@' || c == '/' || c == '?';
    case URLComponent::Any:
        return isSubDelimiter(c) || c == ':' || c == '@' || c == '/' || c == '?' || c == '[' || c == ']';
    }
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether every character of text may stand in a URL: unreserved characters, delimiters, complete
// %XX escapes, and at most one "#".
bool isValidURLText(std::string_view text)
{
    bool seenFragment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (text.size() - i < 3)
                return false;
            if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return false;
            i += 2;
        } else if (c == '#') {
            if (seenFragment)
                return false;
            seenFragment = true;
        } else if (!isUnreserved(c) && !isSubDelimiter(c) && !isGeneralDelimiter(c)) {
            return false;
        }
    }
    return true;
}

// The lower-cased scheme of text (RFC 3986: a letter, then letters, digits, "+", "-" or ".",
// ending at ":"), or nullopt when text does not start with one.
std::optional<std::string> schemeOf(std::string_view text)
{
    size_t end = 0;
    while (end < text.size() && text[end] != ':') {
        char c = text[end];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (end == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return std::nullopt;
        ++end;
    }
    if (end == 0 || end == text.size())
        return std::nullopt;
    std::string scheme(text.substr(0, end));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

struct CurlURLDeleter {
    void operator()(CURLU* handle) const { curlURLLibrary()->cleanup(handle); }
};
using CurlURLHandle = std::unique_ptr<CURLU, CurlURLDeleter>;

// A new handle of libcurl's URL API; null when libcurl cannot be loaded.
CurlURLHandle makeCurlURLHandle()
{
    const CurlURLLibrary* curl = curlURLLibrary();
    return CurlURLHandle(curl ? curl->url() : nullptr);
}

// Any scheme, not only those libcurl can fetch.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> part(CURLU* handle, CURLUPart which)
{
    char* text = nullptr;
    if (curlURLLibrary()->get(handle, which, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string result(text);
    curlURLLibrary()->free(text);
    return result;
}

} // namespace

std::string percentEncode(std::string_view text, URLComponent component)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (isAllowed(byte, component)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (text.size() - i < 3)
            return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::optional<URL> URL::parse(std::string_view text)
{
    std::optional<URL> url = parseOnce(text);
    if (!url || !url->m_hasAuthority)
        return url;
    // libcurl decodes a percent-encoded host but does not then read it as a host written plainly
    // would be ("%33" becomes "3", which written plainly is the address 0.0.0.3). One more pass over
    // the decoded text gives the form whose text parses to itself.
    std::string_view authority = text.substr(text.find("//") + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('%') == std::string_view::npos)
        return url;
    return parseOnce(url->m_absoluteString);
}

std::optional<URL> URL::parseOnce(std::string_view text)
{
    if (!isValidURLText(text))
        return std::nullopt;
    auto scheme = schemeOf(text);
    if (!scheme)
        return std::nullopt;
    std::string_view rest = text.substr(scheme->size() + 1);
    if (*scheme == "file")
        return parseFileURL(rest);
    // No authority ("mailto:a@b"), or an empty one ("app:///path"), which libcurl does not take.
    if (rest.substr(0, 2) != "//" || rest.substr(0, 3) == "///")
        return parseWithoutAuthority(rest, std::move(*scheme));

    // libcurl parses up to the query; the query and fragment are kept as written, because libcurl
    // drops an empty one ("?" or "#" with nothing after it) from the URL text while still reporting
    // an empty query, and RFC 3986 (section 6.2.3) keeps "http://h/?" apart from "http://h/".
    URL url;
    std::string terminated(url.takeQueryAndFragment(text));
    CurlURLHandle handle = makeCurlURLHandle();
    if (!handle)
        return std::nullopt;
    if (curlURLLibrary()->set(handle.get(), CURLUPART_URL, terminated.c_str(), kParseFlags) != CURLUE_OK)
        return std::nullopt;

    auto absolute = part(handle.get(), CURLUPART_URL);
    // libcurl decodes a percent-encoded host ("h%EE") into raw bytes, which no URL text may hold.
    if (!absolute || !isValidURLText(*absolute))
        return std::nullopt;
    url.m_absoluteString = std::move(*absolute);
    if (url.m_query)
        url.m_absoluteString += "?" + *url.m_query;
    if (url.m_fragment)
        url.m_absoluteString += "#" + *url.m_fragment;
    url.m_scheme = part(handle.get(), CURLUPART_SCHEME).value_or(*scheme);
    url.m_user = part(handle.get(), CURLUPART_USER);
    url.m_password = part(handle.get(), CURLUPART_PASSWORD);
    url.m_host = part(handle.get(), CURLUPART_HOST);
    if (auto port = part(handle.get(), CURLUPART_PORT)) {
        uint16_t value = 0;
        auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (error != std::errc() || end != port->data() + port->size())
            return std::nullopt;
        url.m_port = value;
    }
    url.m_path = part(handle.get(), CURLUPART_PATH).value_or("");
    url.m_hasAuthority = true;
    return url;
}

// The query and fragment of rest go into the URL; the remaining text, before them, is returned.
std::string_view URL::takeQueryAndFragment(std::string_view rest)
{
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    return rest;
}

std::optional<URL> URL::parseWithoutAuthority(std::string_view rest, std::string scheme)
{
    URL url;
    url.m_absoluteString = scheme + ":" + std::string(rest);
    url.m_scheme = std::move(scheme);
    std::string_view path = url.takeQueryAndFragment(rest);
    if (path.substr(0, 2) == "//")
        path.remove_prefix(2);
    url.m_path = std::string(path);
    return url;
}

// File URLs are split here rather than by libcurl, whose versions differ on them (some print the
// root as "(nil)" or drop the query). The host may only be empty or "localhost", which is dropped.
std::optional<URL> URL::parseFileURL(std::string_view rest)
{
    URL url;
    url.m_scheme = "file";
    url.m_hasAuthority = true;
    std::string_view path = url.takeQueryAndFragment(rest);
    if (path.substr(0, 2) == "//") {
        path.remove_prefix(2);
        size_t slash = std::min(path.find('/'), path.size());
        std::string host(path.substr(0, slash));
        for (char& c : host)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        path.remove_prefix(slash);
    }
    if (path.empty())
        path = "/";
    else if (path.front() != '/')
        return std::nullopt;
    url.m_path = std::string(path);
    url.m_absoluteString = "file://" + url.m_path;
    if (url.m_query)
        url.m_absoluteString += "?" + *url.m_query;
    if (url.m_fragment)
        url.m_absoluteString += "#" + *url.m_fragment;
    return url;
}

URL URL::fileURLWithPath(std::string_view path)
{
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        std::error_code error;
        auto current = std::filesystem::current_path(error);
        absolute = error ? std::string("/") : current.string();
        if (absolute.back() != '/')
            absolute += '/';
    }
    absolute += path;
    // Always a URL: the encoded path is absolute and holds only characters a URL may.
    return *parseFileURL("//" + percentEncode(absolute, URLComponent::Path));
}

std::optional<URL> URL::resolve(std::string_view reference) const
{
    if (!isValidURLText(reference))
        return std::nullopt;
    if (schemeOf(reference))
        return parse(reference);
    // An empty reference is this URL without its fragment, and a fragment alone replaces the
    // fragment (RFC 3986 section 5.2.2); done here because not every libcurl resolves these.
    if (reference.empty())
        return withFragment(std::nullopt);
    if (reference.front() == '#')
        return withFragment(reference.substr(1));
    if (!m_hasAuthority)
        return std::nullopt;

    // libcurl resolves the path; the reference's own query and fragment are then added as written,
    // since libcurl drops empty ones ("g?" and "g#" keep their delimiter, RFC 3986 section 5.2.2).
    URL written;
    std::string_view path = written.takeQueryAndFragment(reference);
    std::string absolute;
    if (path.empty()) {
        // A query alone replaces the query and keeps the path.
        absolute = m_absoluteString.substr(0, std::min(m_absoluteString.find_first_of("?#"), m_absoluteString.size()));
    } else {
        CurlURLHandle handle = makeCurlURLHandle();
        if (!handle || curlURLLibrary()->set(handle.get(), CURLUPART_URL, m_absoluteString.c_str(), kParseFlags) != CURLUE_OK)
            return std::nullopt;
        std::string terminated(path);
        if (curlURLLibrary()->set(handle.get(), CURLUPART_URL, terminated.c_str(), kParseFlags) != CURLUE_OK)
            return std::nullopt;
        auto resolved = part(handle.get(), CURLUPART_URL);
        if (!resolved)
            return std::nullopt;
        absolute = std::move(*resolved);
    }
    if (written.m_query)
        absolute += "?" + *written.m_query;
    if (written.m_fragment)
        absolute += "#" + *written.m_fragment;
    return parse(absolute);
}

URL URL::withFragment(std::optional<std::string_view> fragment) const
{
    URL url = *this;
    if (auto hash = url.m_absoluteString.find('#'); hash != std::string::npos)
        url.m_absoluteString.resize(hash);
    url.m_fragment.reset();
    if (fragment) {
        url.m_fragment = std::string(*fragment);
        url.m_absoluteString += '#';
        url.m_absoluteString += *fragment;
    }
    return url;
}

std::optional<std::string> URL::filePath() const
{
    if (!isFileURL())
        return std::nullopt;
    return percentDecode(m_path).value_or(m_path);
}

} // namespace zephra

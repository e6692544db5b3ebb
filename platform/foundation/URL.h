#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zephra {

// The parts of a URL that percentEncode() can encode text for; each allows (leaves unencoded) the
// characters that may stand literally in that part.
enum class URLComponent {
    User, // Unreserved characters and sub-delimiters.
    Password, // Same as User.
    Host, // Adds ":" and the brackets of IPv6 literals.
    Path, // Unreserved, sub-delimiters, ":", "@" and "/".
    PathSegment, // Path without "/".
    Query, // Path plus "?".
    QueryItem, // Query without "&", "=" and "+", for one name or value of a form query.
    Fragment, // Same as Query.
    Any, // The union of all of the above.
};

// text with every byte that component does not allow written as %XX (upper-case hex). Non-ASCII
// characters become the escapes of their UTF-8 bytes; "%" is always encoded.
std::string percentEncode(std::string_view text, URLComponent component);
// text with every %XX escape replaced by its byte; nullopt when a "%" is not followed by two hex
// digits. The result is bytes: it is not checked to be UTF-8 (file paths need not be).
std::optional<std::string> percentDecode(std::string_view text);

// An absolute URL, parsed and normalised by libcurl's URL parser (scheme and dot segments
// normalised, "/" added as the path of an authority without one). URLs without "//" after the
// scheme ("mailto:a@b", "data:...", "about:blank") are kept as scheme, path, query and fragment.
//
// Text is accepted only when every character may stand in a URL (RFC 3986): spaces, control
// characters, non-ASCII bytes, "%" not followed by two hex digits, or a second "#" make it
// invalid; percentEncode() the text first to accept such input.
//
// A plain value, immutable once made; any thread.
class URL {
public:
    // nullopt when text is not an absolute URL (no scheme) or is invalid.
    static std::optional<URL> parse(std::string_view text);
    // text resolved against base when it is a relative reference (RFC 3986 section 5), else
    // parsed as an absolute URL.
    static std::optional<URL> parse(std::string_view text, const URL& base) { return base.resolve(text); }
    // The "file" URL of a file system path, made absolute against the current directory when it is
    // relative (an empty path names the current directory). Characters a path may not hold
    // literally are percent-encoded.
    static URL fileURLWithPath(std::string_view path);

    // reference resolved against this URL; nullopt when reference is invalid, or relative to a
    // URL without "//" (only a fragment can be resolved against those).
    std::optional<URL> resolve(std::string_view reference) const;

    const std::string& absoluteString() const { return m_absoluteString; }
    // Lower case.
    const std::string& scheme() const { return m_scheme; }
    // The parts below are as they stand in the URL text, percent-encoded; absent when the URL
    // has no such part.
    const std::optional<std::string>& user() const { return m_user; }
    const std::optional<std::string>& password() const { return m_password; }
    const std::optional<std::string>& host() const { return m_host; }
    std::optional<uint16_t> port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    bool isFileURL() const { return m_scheme == "file"; }
    // The decoded file system path of a file URL (kept with any trailing "/"); nullopt for other
    // schemes.
    std::optional<std::string> filePath() const;

    friend bool operator==(const URL& a, const URL& b) { return a.m_absoluteString == b.m_absoluteString; }

private:
    URL() = default;
    static std::optional<URL> parseOnce(std::string_view text);
    static std::optional<URL> parseWithoutAuthority(std::string_view rest, std::string scheme);
    static std::optional<URL> parseFileURL(std::string_view rest);
    std::string_view takeQueryAndFragment(std::string_view rest);
    URL withFragment(std::optional<std::string_view> fragment) const;

    std::string m_absoluteString;
    std::string m_scheme;
    std::optional<std::string> m_user;
    std::optional<std::string> m_password;
    std::optional<std::string> m_host;
    std::optional<uint16_t> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
    bool m_hasAuthority = false; // Written with "//" after the scheme.
};

} // namespace zephra

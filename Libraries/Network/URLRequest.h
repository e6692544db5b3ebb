#pragma once

// A request as the URL request handlers carry it out, and the head of the response they report.
// Header names keep the case they were given in; lookups ignore case, as HTTP does.
//
// Threading: plain values.

#include "dynamic/dynamic.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephra {

// Header fields in the order they were set, each name once.
class ZPRHTTPHeaders {
public:
    // The value of the field named name (any case), or nullopt.
    std::optional<std::string> value(std::string_view name) const;
    // Replaces the field (any case), or appends it.
    void set(std::string_view name, std::string value);
    // Appends to an existing field as ", value" (as HTTP joins repeated fields), or adds it. Empty
    // values join as nothing, so no list ends or starts with a comma.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    bool empty() const { return m_fields.empty(); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return m_fields; }
    // An object of name to value, for the script.
    dynamic toDynamic() const;

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);
// The text without the spaces and tabs at its ends (the optional white space around HTTP values).
std::string_view trimSpacesAndTabs(std::string_view text);
// The text with ASCII letters in lower case.
std::string asciiLowercase(std::string_view text);

struct URLRequest {
    std::optional<URL> url;
    std::string method = "GET";
    ZPRHTTPHeaders headers;
    Data body;
    double timeoutSeconds = 0; // 0: no time-out of our own.
    // Whether the shared cookie store's cookies go with the request and its responses' cookies are
    // kept (the script's "withCredentials").
    bool handlesCookies = false;
    // Values attached by the module for handlers ("trackingName").
    dynamic properties = dynamic::object();
};

struct URLResponse {
    std::optional<URL> url;
    std::optional<std::string> mimeType;
    int64_t expectedContentLength = -1; // -1: unknown.
    std::optional<std::string> textEncodingName; // The IANA charset name, lower case.
    // Set for HTTP responses only.
    std::optional<int> statusCode;
    ZPRHTTPHeaders headers;

    bool isHTTP() const { return statusCode.has_value(); }
};

// Splits a Content-Type value into its MIME type (lower case) and charset (lower case, unquoted).
std::pair<std::optional<std::string>, std::optional<std::string>> parseContentType(std::string_view value);

// The URL's text for logs: user and password left out.
std::string redactedURLText(const URL&);

} // namespace zephra

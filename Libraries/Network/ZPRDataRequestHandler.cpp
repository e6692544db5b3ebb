#include "Libraries/Network/ZPRDataRequestHandler.h"

#include "Libraries/Network/ZPRWholeContentLoad.h"

namespace zephra {

namespace {

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

} // namespace

std::optional<Data> ZPRDecodeBase64(std::string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    uint32_t accumulator = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int value = base64Value(c);
        if (value < 0 || padding)
            return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(accumulator >> bits));
        }
    }
    return Data(std::move(bytes));
}

std::string ZPREncodeBase64(const Data& data)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    const uint8_t* bytes = data.bytes();
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(group >> shift) & 63];
    }
    if (size_t left = data.size() - i) {
        uint32_t group = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

Result<Data> ZPRDataRequestHandler::decodeDataURL(std::string_view text)
{
    auto invalid = [] { return Error::withDescription(std::string(kURLErrorDomain), kURLErrorBadURL, "The data URL is malformed."); };
    if (text.size() < 5 || !equalsIgnoringASCIICase(text.substr(0, 5), "data:"))
        return invalid();
    text.remove_prefix(5);
    size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return invalid();
    std::string_view header = text.substr(0, comma);
    std::optional<std::string> content = percentDecode(text.substr(comma + 1));
    if (!content)
        return invalid();
    bool isBase64 = header.size() >= 7 && equalsIgnoringASCIICase(header.substr(header.size() - 7), ";base64");
    if (!isBase64)
        return Data(std::move(*content));
    std::optional<Data> decoded = ZPRDecodeBase64(*content);
    if (!decoded)
        return invalid();
    return *decoded;
}

bool ZPRDataRequestHandler::canHandleRequest(const URLRequest& request)
{
    return request.url && request.url->scheme() == "data";
}

ZPRRequestToken ZPRDataRequestHandler::sendRequest(const URLRequest& request, std::weak_ptr<ZPRURLRequestDelegate> delegate)
{
    return ZPRLoadWholeContent(std::move(delegate), [url = *request.url](const ZPRResponder& respond) {
        URLResponse response;
        response.url = url;
        const std::string& text = url.absoluteString();
        size_t semicolon = text.find(';');
        size_t comma = text.find(',');
        if (semicolon != std::string::npos && semicolon < comma)
            response.mimeType = text.substr(5, semicolon - 5);
        respond(response);
        return decodeDataURL(text);
    });
}

void ZPRDataRequestHandler::cancelRequest(const ZPRRequestToken& token)
{
    ZPRCancelWholeContentLoad(token);
}

} // namespace zephra

/*
 * Serves data: URLs through ZPRLoadWholeContent: the loading closure reports a response, then
 * returns the content decoded by ZPRDecodeDataURL.
 */
#include "Libraries/Network/ZPRDataRequestHandler.h"

#include "Libraries/Network/ZPRWholeContentLoad.h"

namespace zephra {

Result<Data> ZPRDataRequestHandler::decodeDataURL(std::string_view text)
{
    return ZPRDecodeDataURL(text);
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
        // The offset 5 skips "data:". A ";" after the first "," belongs to the content, so
        // "data:text/plain;charset=utf-8,hi" gives "text/plain", while "data:,a;b" gives no type.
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

#include "Libraries/Network/ZPRDataRequestHandler.h"

#include "platform/dispatch/GlobalQueue.h"

#include <atomic>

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
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    ZPRRequestToken token = cancelled;
    globalQueue()->async([url = *request.url, delegate, cancelled, token] {
        auto report = [&](auto&& call) {
            auto target = delegate.lock();
            if (target && !cancelled->load())
                call(*target);
        };
        URLResponse response;
        response.url = url;
        const std::string& text = url.absoluteString();
        size_t semicolon = text.find(';');
        size_t comma = text.find(',');
        if (semicolon != std::string::npos && semicolon < comma)
            response.mimeType = text.substr(5, semicolon - 5);
        report([&](ZPRURLRequestDelegate& target) { target.didReceiveResponse(token, response); });
        Result<Data> content = decodeDataURL(text);
        if (content && !content->isEmpty())
            report([&](ZPRURLRequestDelegate& target) { target.didReceiveData(token, *content); });
        std::optional<Error> error;
        if (!content)
            error = content.error();
        report([&](ZPRURLRequestDelegate& target) { target.didComplete(token, error); });
    });
    return token;
}

void ZPRDataRequestHandler::cancelRequest(const ZPRRequestToken& token)
{
    static_cast<std::atomic<bool>*>(token.get())->store(true);
}

} // namespace zephra

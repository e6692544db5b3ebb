/*
 * Runs a caller's loader on the global queue and hands its outcome to a weakly held delegate in a
 * fixed order: the response through the responder callback, then the whole content as one data
 * report, then the completion with the error if the load failed. The token is a shared atomic flag
 * that cancelling sets, and each report checks it, and that the delegate is still alive, right
 * before calling.
 */
#include "Libraries/Network/ZPRWholeContentLoad.h"

#include "platform/dispatch/GlobalQueue.h"

#include <atomic>

namespace zephra {

ZPRRequestToken ZPRLoadWholeContent(std::weak_ptr<ZPRURLRequestDelegate> delegate, ZPRWholeContentLoader load)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    ZPRRequestToken token = cancelled;
    globalQueue()->async([delegate = std::move(delegate), load = std::move(load), cancelled, token] {
        auto report = [&](auto&& call) {
            auto target = delegate.lock();
            if (target && !cancelled->load())
                call(*target);
        };
        Result<Data> content = load([&](const URLResponse& response) {
            report([&](ZPRURLRequestDelegate& target) { target.didReceiveResponse(token, response); });
        });
        // Empty content skips the data report, but the completion is still reported.
        if (content && !content->isEmpty())
            report([&](ZPRURLRequestDelegate& target) { target.didReceiveData(token, *content); });
        std::optional<Error> error;
        if (!content)
            error = content.error();
        report([&](ZPRURLRequestDelegate& target) { target.didComplete(token, error); });
    });
    return token;
}

void ZPRCancelWholeContentLoad(const ZPRRequestToken& token)
{
    // Only stops the reports; a loader that is already running is not interrupted.
    static_cast<std::atomic<bool>*>(token.get())->store(true);
}

} // namespace zephra

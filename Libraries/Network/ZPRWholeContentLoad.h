#pragma once

// A request whose content is read in one piece, as data and file URLs are: on the global
// concurrent queue, the loader reports the response (unless it fails first) and returns the
// content or the error that ends the request; the delegate then hears the content as one chunk
// and the completion. Nothing more is reported once the token is cancelled.
//
// Threading: any thread; the loader and the reports run on the global concurrent queue.

#include "Libraries/Network/ZPRURLRequestHandler.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>

namespace zephra {

using ZPRResponder = std::function<void(const URLResponse&)>;
using ZPRWholeContentLoader = std::function<Result<Data>(const ZPRResponder& respond)>;

// Starts the load; the token it returns is the request's.
ZPRRequestToken ZPRLoadWholeContent(std::weak_ptr<ZPRURLRequestDelegate> delegate, ZPRWholeContentLoader load);
// Stops the reports of a load started by ZPRLoadWholeContent.
void ZPRCancelWholeContentLoad(const ZPRRequestToken& token);

} // namespace zephra

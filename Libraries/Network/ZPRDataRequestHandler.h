#pragma once

// Carries out "data:" URL requests (RFC 2397): the response's MIME type is what precedes the first
// ";" of the URL's content (none without a ";"), its length unknown; the decoded content follows
// as one chunk.
//
// Threading: any thread; each request is read on the global concurrent queue. Owner: its module
// record, or a test.

#include "Libraries/Network/ZPRDataURL.h"
#include "Libraries/Network/ZPRURLRequestHandler.h"
#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"

#include <string_view>

namespace zephra {

class ZPRDataRequestHandler final : public ZPRBridgeModule, public ZPRURLRequestHandler {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }

    bool canHandleRequest(const URLRequest&) override;
    ZPRRequestToken sendRequest(const URLRequest&, std::weak_ptr<ZPRURLRequestDelegate>) override;
    void cancelRequest(const ZPRRequestToken&) override;

    // The content of a data URL's text ("data:[type][;base64],content"), or the error that stops
    // reading it.
    static Result<Data> decodeDataURL(std::string_view text);
};

} // namespace zephra

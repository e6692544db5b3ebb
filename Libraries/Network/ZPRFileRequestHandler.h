#pragma once

// Carries out "file:" URL requests: the response has the file's size and the MIME type of its
// extension; the content follows as one chunk. Image assets of the application bundle (a "png" or
// "jpg" file under its resource folder) are left to the image loader.
//
// Threading: any thread; each request is read on the global concurrent queue. Owner: its module
// record, or a test.

#include "Libraries/Network/ZPRURLRequestHandler.h"
#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"

#include <string>
#include <string_view>

namespace zephra {

class ZPRFileRequestHandler final : public ZPRBridgeModule, public ZPRURLRequestHandler {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }

    bool canHandleRequest(const URLRequest&) override;
    ZPRRequestToken sendRequest(const URLRequest&, std::weak_ptr<ZPRURLRequestDelegate>) override;
    void cancelRequest(const ZPRRequestToken&) override;

    // The MIME type of a file name's extension, or nullopt for one not known.
    static std::optional<std::string> mimeTypeForPath(std::string_view path);
};

} // namespace zephra

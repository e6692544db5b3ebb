#pragma once

// The process-wide set of objects that reload when asked (the bridge facade registers itself), and
// the bundle address a reload will use. Triggering a reload posts
// "ZPRTriggerReloadCommandNotification" and then asks every listener still alive to reload.
//
// Threading: any thread. Listeners are held weakly and called outside the set's lock, so one may
// register another, or trigger a reload, from inside didReceiveReloadCommand.

#include "platform/foundation/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zephra {

inline constexpr std::string_view ZPRTriggerReloadCommandNotification = "ZPRTriggerReloadCommandNotification";
inline constexpr std::string_view ZPRTriggerReloadCommandReasonKey = "reason";
inline constexpr std::string_view ZPRTriggerReloadCommandBundleURLKey = "bundleURL";

class ZPRReloadListener {
public:
    virtual ~ZPRReloadListener() = default;
    virtual void didReceiveReloadCommand() = 0;
};

void ZPRRegisterReloadListener(const std::shared_ptr<ZPRReloadListener>& listener);
// The user info carries "reason" (std::string, or an empty std::any when there is none) and
// "bundleURL" (URL, or an empty std::any).
void ZPRTriggerReload(std::optional<std::string> reason);
void ZPRSetReloadBundleURL(std::optional<URL> url);

} // namespace zephra

#pragma once

// What view managers need of the module that owns the views of their bridge (the UI manager): the
// queue that shadow views live on, which is also the queue view manager methods run on, and the
// registry of native ids. View managers find it among their bridge's modules under the name
// "UIManager", so every bridge has its own queue and registry.
//
// Threading: shadowQueue() from any thread; setNativeID() on the main queue.

#include <memory>
#include <optional>
#include <string>

namespace zephra {

class DispatchQueue;
class View;

class ZPRViewManagerOwner {
public:
    virtual ~ZPRViewManagerOwner() = default;
    virtual std::shared_ptr<DispatchQueue> shadowQueue() const = 0;
    // Files the view under its native id (none removes nothing and files nothing).
    virtual void setNativeID(const std::optional<std::string>& nativeID, const std::shared_ptr<View>& view) = 0;
};

} // namespace zephra

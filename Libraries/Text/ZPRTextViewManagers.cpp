/*
 * Serves the text components to the UI manager. The text manager makes text shadow views and
 * remembers them weakly. With the first one, it registers a MountingObserver with the UI manager
 * and subscribes once to multiplier-change notifications. The observer forwards each pre-layout
 * and pre-mounting notice to the manager, which walks its remembered texts on the shadow queue. A
 * multiplier change is read where the notification arrives, then applied on the shadow queue to
 * every live text, followed by a layout request. The virtual and raw text managers only pair a
 * plain view with their own shadow view.
 */
#include "Libraries/Text/ZPRTextViewManagers.h"

#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRTextShadowView.h"
#include "Libraries/Text/ZPRTextView.h"
#include "Libraries/Text/ZPRVirtualTextShadowView.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Modules/ZPRUIManager.h"

#include <algorithm>

namespace zephra {

// Forwards the UI manager's mounting notice to the text manager, which it holds weakly.
class ZPRTextViewManager::MountingObserver final : public ZPRUIManagerObserver {
public:
    // The manager owns this observer strongly, so a weak reference back avoids a cycle that would
    // keep both alive. Notices that arrive after the manager is gone are ignored.
    explicit MountingObserver(std::weak_ptr<ZPRTextViewManager> manager)
        : m_manager(std::move(manager))
    {
    }
    void uiManagerWillPerformLayout(ZPRUIManager&) override
    {
        if (auto manager = m_manager.lock())
            manager->prepareShadowViewsForLayout();
    }
    void uiManagerWillPerformMounting(ZPRUIManager& uiManager) override
    {
        if (auto manager = m_manager.lock())
            manager->mountShadowViews(uiManager);
    }

private:
    std::weak_ptr<ZPRTextViewManager> m_manager;
};

ZPRTextViewManager::ZPRTextViewManager() = default;

// The multiplier observer leaves with its token.
ZPRTextViewManager::~ZPRTextViewManager() = default;

std::shared_ptr<View> ZPRTextViewManager::view()
{
    return std::make_shared<ZPRTextView>();
}

double ZPRTextViewManager::currentContentSizeMultiplier() const
{
    std::shared_ptr<ZPRModuleHost> host = bridge();
    // Only an already-loaded module is asked. A missing host, a missing module, a module that is
    // not a multiplier provider, or an unset multiplier all give kZPRUnsetNumber.
    auto accessibilityManager = host ? host->moduleForName("AccessibilityManager", ZPRModuleLookup::ExistingOnly) : nullptr;
    auto* provider = dynamic_cast<ZPRContentSizeMultiplierProviding*>(accessibilityManager.get());
    std::optional<double> multiplier = provider ? provider->multiplier() : std::nullopt;
    // Read as a single-precision value, as the accessibility module keeps it.
    return multiplier ? static_cast<float>(*multiplier) : kZPRUnsetNumber;
}

void ZPRTextViewManager::observeMultiplierChanges()
{
    // Later calls do nothing, so the subscription and its token are made at most once.
    std::call_once(m_observeOnce, [this] {
        m_multiplierObserver = NotificationCenter::defaultCenter().addObserver(kZPRAccessibilityManagerDidUpdateMultiplierNotification,
            nullptr, [weakSelf = weak_from_this()](const Notification&) {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                double multiplier = self->currentContentSizeMultiplier();
                // The multiplier is read before the hop; the manager may be gone by the time the
                // block runs, so it is locked again there.
                ZPRRunOnShadowQueue([weakSelf, multiplier] {
                    if (auto self = weakSelf.lock())
                        self->applyContentSizeMultiplier(multiplier);
                });
            });
    });
}

std::shared_ptr<ZPRShadowView> ZPRTextViewManager::shadowView()
{
    ZPRAssertShadowQueue();
    auto view = std::make_shared<ZPRTextShadowView>();
    ZPRTextAttributes attributes = view->textAttributes();
    // New texts start at the current multiplier, which may be kZPRUnsetNumber.
    attributes.fontSizeMultiplier = currentContentSizeMultiplier();
    view->setTextAttributes(std::move(attributes));

    // Views that have gone drop out of the list at each mounting step.
    m_shadowViews.push_back(view);
    // Registration is gated on the observer not existing yet. If the owner is not a ZPRUIManager,
    // the observer is still made but never added, and later calls do not try again.
    if (!m_mountingObserver) {
        m_mountingObserver = std::make_shared<MountingObserver>(weak_from_this());
        if (auto uiManager = std::dynamic_pointer_cast<ZPRUIManager>(viewManagerOwner()))
            uiManager->observerCoordinator().addObserver(m_mountingObserver);
        observeMultiplierChanges();
    }
    return view;
}

// Strong references keep each text alive through the caller's loop. Expired entries are skipped
// here but stay in the list until mounting.
std::vector<std::shared_ptr<ZPRTextShadowView>> ZPRTextViewManager::liveShadowViews()
{
    std::vector<std::shared_ptr<ZPRTextShadowView>> views;
    views.reserve(m_shadowViews.size());
    for (const auto& entry : m_shadowViews) {
        if (auto view = entry.lock())
            views.push_back(std::move(view));
    }
    return views;
}

// Both run at the end of every batch, changed or not, over every text: they visit the list in
// place (neither makes nor drops texts) rather than copying it.
void ZPRTextViewManager::prepareShadowViewsForLayout()
{
    ZPRAssertShadowQueue();
    for (const auto& entry : m_shadowViews) {
        if (auto view = entry.lock())
            view->dirtyLayoutIfInlineViewsChanged();
    }
}

void ZPRTextViewManager::mountShadowViews(ZPRUIManager& uiManager)
{
    ZPRAssertShadowQueue();
    // One pass both prunes expired entries and lets each live text queue its mount, keeping the
    // list's order.
    std::erase_if(m_shadowViews, [&uiManager](const std::weak_ptr<ZPRTextShadowView>& entry) {
        std::shared_ptr<ZPRTextShadowView> view = entry.lock();
        if (!view)
            return true;
        view->uiManagerWillPerformMounting(uiManager);
        return false;
    });
}

void ZPRTextViewManager::applyContentSizeMultiplier(double multiplier)
{
    ZPRAssertShadowQueue();
    for (const auto& view : liveShadowViews()) {
        ZPRTextAttributes attributes = view->textAttributes();
        attributes.fontSizeMultiplier = multiplier;
        view->setTextAttributes(std::move(attributes));
        // The multiplier alone changes no props, so each text is dirtied explicitly, and the
        // layout request makes the pass run even when nothing else changed.
        view->dirtyLayout();
    }
    if (auto uiManager = std::dynamic_pointer_cast<ZPRUIManager>(viewManagerOwner()))
        uiManager->setNeedsLayout();
}

std::shared_ptr<View> ZPRVirtualTextViewManager::view()
{
    return std::make_shared<View>();
}

std::shared_ptr<ZPRShadowView> ZPRVirtualTextViewManager::shadowView()
{
    return std::make_shared<ZPRVirtualTextShadowView>();
}

std::shared_ptr<View> ZPRRawTextViewManager::view()
{
    return std::make_shared<View>();
}

std::shared_ptr<ZPRShadowView> ZPRRawTextViewManager::shadowView()
{
    return std::make_shared<ZPRRawTextShadowView>();
}

void ZPRAddTextViewManagerClasses()
{
    // The base manager's view() and shadowView() return null; it is registered for its text style
    // props.
    ZPRAddViewManagerClass<ZPRBaseTextViewManager>();
    ZPRAddViewManagerClass<ZPRTextViewManager>();
    ZPRAddViewManagerClass<ZPRVirtualTextViewManager>();
    ZPRAddViewManagerClass<ZPRRawTextViewManager>();
}

} // namespace zephra

/*
 * Keeps the script's view hierarchy twice: as a shadow tree, touched on the shadow queue where
 * every exported method runs, and as a native view registry, touched on the main queue. Each
 * exported method changes the shadow side first, then queues a UI block through addUIBlock that
 * replays the change on the native registry, so a child request the shadow tree refuses never
 * reaches the native tree. createView also posts an early native creation to the main queue,
 * sharing one record with its UI block so that the first step able to create the view does so.
 * Main-queue callers push sizes and local data back to the shadow tree through updateShadowViewOf,
 * and invalidate clears each side on its own queue.
 */
#include "Zephra/Modules/ZPRUIManager.h"

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Modules/ZPRRootTag.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Modules/ZPRUIManagerTags.h"
#include "Zephra/Views/ZPRComponentData.h"
#include "Zephra/Views/ZPRLayoutAnimation.h"
#include "Zephra/Views/ZPRLayoutAnimationGroup.h"
#include "Zephra/Views/ZPRRootShadowView.h"
#include "Zephra/Views/ZPRSurfaceRootShadowView.h"
#include "Zephra/Views/ZPRView.h"
#include "Zephra/Views/ZPRViewManagerClass.h"
#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace zephra {

// The manageChildren overload is picked by cast because a second overload takes an int64 tag and a
// ZPRChildChanges. lazilyLoadView is the only export registered as synchronous.
std::vector<ZPRExportedMethod> ZPRUIManager::exportedMethods()
{
    using M = ZPRUIManager;
    return {
        ZPRExport<&M::createView,
            "createView : (nonnull NSNumber *)zephraTag viewName : (NSString *)viewName rootTag : (nonnull NSNumber *)rootTag props : "
            "(NSDictionary *)props">(),
        ZPRExport<&M::updateView, "updateView : (nonnull NSNumber *)zephraTag viewName : (NSString *)viewName props : (NSDictionary *)props">(),
        ZPRExport<&M::setChildren, "setChildren : (nonnull NSNumber *)containerTag zephraTags : (NSArray<NSNumber *> *)zephraTags">(),
        ZPRExport<static_cast<void (M::*)(double, std::optional<std::vector<double>>, std::optional<std::vector<double>>,
                      std::optional<std::vector<double>>, std::optional<std::vector<double>>, std::optional<std::vector<double>>)>(
                      &M::manageChildren),
            "manageChildren : (nonnull NSNumber *)containerTag moveFromIndices : (NSArray<NSNumber *> *)moveFromIndices moveToIndices : "
            "(NSArray<NSNumber *> *)moveToIndices addChildZephraTags : (NSArray<NSNumber *> *)addChildZephraTags addAtIndices : "
            "(NSArray<NSNumber *> *)addAtIndices removeAtIndices : (NSArray<NSNumber *> *)removeAtIndices">(),
        ZPRExport<&M::removeSubviewsFromContainerWithID, "removeSubviewsFromContainerWithID : (nonnull NSNumber *)containerID">(),
        ZPRExport<&M::replaceExistingNonRootView,
            "replaceExistingNonRootView : (nonnull NSNumber *)zephraTag withView : (nonnull NSNumber *)newZephraTag">(),
        ZPRExport<&M::removeRootView, "removeRootView : (nonnull NSNumber *)rootZephraTag">(),
        ZPRExport<&M::focus, "focus : (nonnull NSNumber *)zephraTag">(),
        ZPRExport<&M::blur, "blur : (nonnull NSNumber *)zephraTag">(),
        ZPRExport<&M::findSubviewIn,
            "findSubviewIn : (nonnull NSNumber *)zephraTag atPoint : (CGPoint)point callback : (ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::dispatchViewManagerCommand,
            "dispatchViewManagerCommand : (nonnull NSNumber *)zephraTag commandID : (id)commandID commandArgs : (NSArray<id> *)commandArgs">(),
        ZPRExport<&M::measure, "measure : (nonnull NSNumber *)zephraTag callback : (ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::measureInWindow, "measureInWindow : (nonnull NSNumber *)zephraTag callback : (ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::viewIsDescendantOf,
            "viewIsDescendantOf : (nonnull NSNumber *)zephraTag ancestor : (nonnull NSNumber *)ancestor callback : "
            "(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::measureLayout,
            "measureLayout : (nonnull NSNumber *)zephraTag relativeTo : (nonnull NSNumber *)ancestorZephraTag errorCallback : "
            "(__unused ZPRResponseSenderBlock)errorCallback callback : (ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::measureLayoutRelativeToParent,
            "measureLayoutRelativeToParent : (nonnull NSNumber *)zephraTag errorCallback : (__unused ZPRResponseSenderBlock)errorCallback "
            "callback : (ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::setJSResponder, "setJSResponder : (nonnull NSNumber *)zephraTag blockNativeResponder : (__unused BOOL)blockNativeResponder">(),
        ZPRExport<&M::clearJSResponder, "clearJSResponder">(),
        ZPRExport<&M::configureNextLayoutAnimation,
            "configureNextLayoutAnimation : (NSDictionary *)config withCallback : (ZPRResponseSenderBlock)callback errorCallback : "
            "(__unused ZPRResponseSenderBlock)errorCallback">(),
        ZPRExportSync<&M::lazilyLoadView, "lazilyLoadView : (NSString *)name">(),
    };
}

ZPRUIManager::ZPRUIManager()
    : m_observerCoordinator(std::make_shared<ZPRUIManagerObserverCoordinator>())
{
}

ZPRUIManager::~ZPRUIManager() = default;

// The method queue and the shadow queue are the same process-wide queue. That is why every
// exported method can assert ZPRAssertShadowQueue.
std::shared_ptr<DispatchQueue> ZPRUIManager::methodQueue() const
{
    return ZPRShadowQueue();
}

std::shared_ptr<DispatchQueue> ZPRUIManager::shadowQueue() const
{
    return ZPRShadowQueue();
}

// Setup, once the record has handed over the bridge.
void ZPRUIManager::initialize()
{
    // 2. A component data for each view manager class of the bridge.
    std::vector<const ZPRViewManagerClass*> viewManagerClasses;
    // Without a batched bridge no classes are collected, and setup goes on with an empty list.
    // Every createView then logs a missing component.
    if (auto* bridge = dynamic_cast<ZPRBatchedBridge*>(this->bridge().get())) {
        for (const ZPRModuleClass* moduleClass : bridge->moduleClasses()) {
            if (const ZPRViewManagerClass* managerClass = ZPRViewManagerClassFor(*moduleClass))
                viewManagerClasses.push_back(managerClass);
        }
    }
    setUpWithViewManagerClasses(viewManagerClasses);
}

void ZPRUIManager::setUpWithViewManagerClasses(const std::vector<const ZPRViewManagerClass*>& classes)
{
    // Component data is filed under its name, so a later class with the same name replaces an
    // earlier one.
    for (const ZPRViewManagerClass* managerClass : classes)
        fileComponentData(std::make_shared<ZPRComponentData>(*managerClass, this->bridge()));

    // 3. and 4. The device events, observed on the main queue.
    mainQueue()->async([weakSelf = weak_from_this()] {
        // Observers are added later on the main queue. A manager that was released or invalidated
        // by then registers none.
        auto self = weakSelf.lock();
        if (!self || self->isInvalidated())
            return;
        // Only a registered accessibility manager is observed; without one, the notification is
        // taken from any sender, and asking the delegate to load one would only log a miss.
        std::shared_ptr<ZPRBridgeModule> accessibilityManager;
        if (auto bridge = self->bridge())
            accessibilityManager = bridge->moduleForName("AccessibilityManager", ZPRModuleLookup::ExistingOnly);
        auto& center = NotificationCenter::defaultCenter();
        self->m_contentSizeObserver = center.addObserver(kZPRAccessibilityManagerDidUpdateMultiplierNotification, accessibilityManager.get(),
            [weakSelf](const Notification&) {
                if (auto self = weakSelf.lock())
                    self->didReceiveNewContentSizeMultiplier();
            });
        self->m_orientationObserver = center.addObserver(kDeviceOrientationDidChangeNotification, nullptr, [weakSelf](const Notification& note) {
            auto self = weakSelf.lock();
            // A notification without an integer "orientation" entry is ignored.
            const int64_t* orientation = note.userInfoValue<int64_t>("orientation");
            if (self && orientation)
                self->namedOrientationDidChange(static_cast<ZPRDeviceOrientation>(*orientation));
        });
    });

    // 5.
    ZPRLayoutAnimation::initializeStatics();
}

void ZPRUIManager::fileComponentData(std::shared_ptr<ZPRComponentData> componentData)
{
    // m_lock guards the map because componentDataForName reads it both from the shadow queue
    // (createView, updateView) and from the main queue (synchronouslyUpdateViewOnUIThread).
    std::lock_guard lock(m_lock);
    m_componentDataByName[componentData->name()] = std::move(componentData);
}

std::shared_ptr<ZPRComponentData> ZPRUIManager::componentDataForName(const std::string& name) const
{
    std::lock_guard lock(m_lock);
    auto entry = m_componentDataByName.find(name);
    return entry == m_componentDataByName.end() ? nullptr : entry->second;
}

// Root registration.

void ZPRUIManager::registerRootView(const std::shared_ptr<View>& rootView)
{
    // The native view is registered at once on the main queue, but its ZPRRootShadowView is built
    // later on the shadow queue. The size captured here seeds that root's available size: it comes
    // from ZPRRootContentViewSizing when the view provides it, otherwise from its bounds.
    assertOn(*mainQueue());
    if (!rootView)
        return;
    std::optional<int64_t> tag = zephraTag(*rootView);
    // Only tags ending in 1, such as 11 or 21, are accepted. A view tagged 12 is logged and left
    // out of both registries.
    if (!tag || !ZPRIsRootTag(*tag)) {
        ZPRLogError("A root view must carry a root tag; %s is not registered", rootView->description().c_str());
        return;
    }
    auto* sizing = dynamic_cast<const ZPRRootContentViewSizing*>(rootView.get());
    CGSize availableSize = sizing ? sizing->availableSize() : CGSize { rootView->bounds().width, rootView->bounds().height };
    m_viewRegistry[*tag] = rootView;
    ZPRRunOnShadowQueue([weakSelf = weak_from_this(), tag = *tag, availableSize, viewName = rootView->className()] {
        auto self = weakSelf.lock();
        if (!self || self->isInvalidated())
            return;
        auto shadowView = std::make_shared<ZPRRootShadowView>();
        shadowView->setAvailableSize(availableSize);
        shadowView->setZephraTag(tag);
        shadowView->setRootTag(tag);
        shadowView->setViewName(viewName);
        self->m_shadowViewRegistry[tag] = shadowView;
        // The tag list is kept free of duplicates. Registering a root twice replaces its shadow
        // view but leaves one entry.
        if (std::find(self->m_rootViewTags.begin(), self->m_rootViewTags.end(), tag) == self->m_rootViewTags.end())
            self->m_rootViewTags.push_back(tag);
    });
}

// Runs the opposite way from registerRootView: it is called on the shadow queue, builds a
// ZPRSurfaceRootShadowView at once, and posts the creation of the native root to the main queue.
void ZPRUIManager::registerRootViewTag(int64_t rootTag)
{
    ZPRAssertShadowQueue();
    if (isInvalidated())
        return;
    if (std::find(m_rootViewTags.begin(), m_rootViewTags.end(), rootTag) == m_rootViewTags.end())
        m_rootViewTags.push_back(rootTag);
    auto shadowView = std::make_shared<ZPRSurfaceRootShadowView>();
    shadowView->setZephraTag(rootTag);
    shadowView->setRootTag(rootTag);
    m_shadowViewRegistry[rootTag] = shadowView;
    mainQueue()->async([weakSelf = weak_from_this(), rootTag] {
        auto self = weakSelf.lock();
        if (!self || self->isInvalidated())
            return;
        // A surface's root view is a plain base view.
        std::shared_ptr<View> view = std::make_shared<ZPRView>();
        zephra::setZephraTag(*view, rootTag);
        zephra::setRootTag(*view, rootTag);
        self->m_viewRegistry[rootTag] = view;
    });
}

void ZPRUIManager::removeRootView(double rootZephraTag)
{
    ZPRAssertShadowQueue();
    // Removal runs in order: descendants are purged from the shadow registry first, then the root
    // itself. The tag leaves m_rootViewTags even when no shadow root was found.
    int64_t rootTag = ZPRTagFromScript(rootZephraTag);
    auto entry = m_shadowViewRegistry.find(rootTag);
    if (entry != m_shadowViewRegistry.end()) {
        std::shared_ptr<ZPRShadowView> root = entry->second;
        ZPRShadowTreeManagement::purge(m_shadowViewRegistry, root->zephraSubviews());
        m_shadowViewRegistry.erase(rootTag);
    }
    std::erase(m_rootViewTags, rootTag);
    // The native purge runs as a UI block and does nothing if the native root is not registered.
    addUIBlock([rootTag](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        auto root = registry.find(rootTag);
        if (root == registry.end())
            return;
        std::shared_ptr<View> rootView = root->second;
        ZPRViewTreeManagement::purge(registry, zephraSubviews(*rootView));
        registry.erase(rootTag);
    });
}

// Creating and updating views.

void ZPRUIManager::createView(double zephraTag, std::optional<std::string> viewName, double rootTag, dynamic props)
{
    ZPRAssertShadowQueue();
    // Tags arrive from the script as doubles and are converted once. Every lookup below uses the
    // int64 form.
    int64_t tag = ZPRTagFromScript(zephraTag);
    int64_t root = ZPRTagFromScript(rootTag);
    // 1. The component of that name.
    std::string name = viewName.value_or("");
    std::shared_ptr<ZPRComponentData> componentData = componentDataForName(name);
    if (!componentData) {
        ZPRLogError("No component found for view with name \"%s\"", name.c_str());
        return;
    }
    // A second view under a tag would leave one of the two unreachable and the trees apart.
    if (m_shadowViewRegistry.contains(tag)) {
        ZPRLogError("createView: a view with tag #%lld already exists; the new %s is not created", ZPRPrintableTag(tag), name.c_str());
        return;
    }

    // 2. The shadow view.
    if (std::shared_ptr<ZPRShadowView> shadowView = componentData->createShadowViewWithTag(tag)) {
        if (shadowView->viewName().empty())
            shadowView->setViewName(name);
        shadowView->setRootTag(root);
        componentData->setProps(props, shadowView);
        m_shadowViewRegistry[tag] = shadowView;
        auto rootEntry = m_shadowViewRegistry.find(root);
        // The root link is set only if the root's shadow view is already registered. Otherwise the
        // view keeps only its root tag.
        if (rootEntry != m_shadowViewRegistry.end())
            shadowView->setRootView(std::dynamic_pointer_cast<ZPRRootShadowView>(rootEntry->second));
        // 4.
        recordUpdatedProps(shadowView, props);
    }

    // 3. The native view is made early on the main queue, so creation overlaps the script's batch;
    // the UI block completes it. The early step waits for the UI block while the tag is still
    // taken by a view whose removal is queued. Both steps share one record, which keeps each
    // step's capture small (a batch makes a thousand of them).
    struct NativeCreation {
        std::weak_ptr<ZPRUIManager> manager;
        std::shared_ptr<ZPRComponentData> componentData;
        int64_t tag;
        int64_t root;
        bool created = false; // Main queue only.
    };
    // Shared ownership lets the early step and the UI block see the same created flag. The manager
    // is held weakly, so queued steps do not keep it alive.
    auto creation = std::make_shared<NativeCreation>(NativeCreation { weak_from_this(), componentData, tag, root });
    auto createStep = [](NativeCreation& step, bool fromUIBlock) {
        if (step.created)
            return;
        auto self = step.manager.lock();
        if (!self || self->isInvalidated())
            return;
        // Worked example: tag 5 is still registered to a view whose removal is queued. The early
        // step returns without marking the record created, so the UI block tries again after the
        // removal has run. If tag 5 is still taken then, the UI block marks the record and logs
        // instead of creating.
        if (self->m_viewRegistry.contains(step.tag)) {
            if (fromUIBlock) {
                step.created = true;
                ZPRLogError("createView: a native view with tag #%lld already exists; the new %s is not created", ZPRPrintableTag(step.tag),
                    step.componentData->name().c_str());
            }
            return;
        }
        // The record is marked before creating, so a component that returns no view is not retried
        // by the UI block.
        step.created = true;
        if (std::shared_ptr<View> view = step.componentData->createViewWithTag(step.tag, step.root))
            self->m_viewRegistry[step.tag] = std::move(view);
    };
    createNativeViewEarly([creation, createStep] { createStep(*creation, false); });
    addUIBlock([creation, createStep, props = std::move(props)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        createStep(*creation, true);
        // Props are applied only here, so a view made by the early step has no props until the
        // batch's UI blocks run.
        auto view = registry.find(creation->tag);
        if (view != registry.end())
            creation->componentData->setProps(props, view->second);
    });
}

// A batch creates views by the hundred: one main-queue task per view would wake the main thread
// for each, so the steps queue here and the first one queued posts the task that runs them all.
void ZPRUIManager::createNativeViewEarly(std::function<void()> step)
{
    // Only the push that finds the list empty posts a main-queue task; later steps ride along with
    // it. For example, 300 createView calls before the main thread drains give one task that runs
    // all 300 steps.
    bool first;
    {
        std::lock_guard lock(m_lock);
        first = m_earlyCreations.empty();
        m_earlyCreations.push_back(std::move(step));
    }
    if (first) {
        mainQueue()->async([weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock())
                self->drainEarlyCreations();
        });
    }
}

void ZPRUIManager::drainEarlyCreations()
{
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard lock(m_lock);
        // The list is swapped out under the lock and the steps run outside it, so new steps can
        // arrive meanwhile. A step pushed after the swap finds the list empty and posts a fresh
        // task.
        steps.swap(m_earlyCreations);
    }
    for (const auto& step : steps)
        step();
}

void ZPRUIManager::updateView(double zephraTag, std::optional<std::string> viewName, dynamic props)
{
    ZPRAssertShadowQueue();
    int64_t tag = ZPRTagFromScript(zephraTag);
    std::shared_ptr<ZPRShadowView> shadowView = shadowViewForZephraTag(tag);
    // The shadow view's own name takes priority over the script's, so a view is always updated as
    // the component it was created as. The script's name is used only when no shadow view exists.
    std::string name = shadowView && !shadowView->viewName().empty() ? shadowView->viewName() : viewName.value_or("");
    std::shared_ptr<ZPRComponentData> componentData = componentDataForName(name);
    if (!componentData) {
        ZPRLogError("No component found for view with name \"%s\"", name.c_str());
        return;
    }
    if (shadowView) {
        componentData->setProps(props, shadowView);
        recordUpdatedProps(shadowView, props);
    }
    // The native update is queued even without a shadow view. The UI block skips it if the native
    // view is missing too.
    addUIBlock([componentData, tag, props = std::move(props)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        auto view = registry.find(tag);
        if (view != registry.end())
            componentData->setProps(props, view->second);
    });
}

// A main-queue shortcut: it sets props on the native view directly, without touching the shadow
// view or recording updated props, so layout never sees these props.
void ZPRUIManager::synchronouslyUpdateViewOnUIThread(int64_t zephraTag, const std::string& viewName, const dynamic& props)
{
    assertOn(*mainQueue());
    std::shared_ptr<ZPRComponentData> componentData = componentDataForName(viewName);
    auto view = m_viewRegistry.find(zephraTag);
    if (componentData && view != m_viewRegistry.end())
        componentData->setProps(props, view->second);
}

// Children.

void ZPRUIManager::setChildren(double containerTag, std::optional<std::vector<double>> zephraTags)
{
    ZPRAssertShadowQueue();
    int64_t tag = ZPRTagFromScript(containerTag);
    std::vector<double> tags = zephraTags.value_or(std::vector<double> {});
    // The shadow tree decides: a request it refuses never reaches the native tree.
    if (ZPRChildManagementError error = ZPRShadowTreeManagement::setChildren(m_shadowViewRegistry, tag, tags)) {
        ZPRLogError("%s", error->c_str());
        return;
    }
    addUIBlock([tag, tags = std::move(tags)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        if (ZPRChildManagementError error = ZPRViewTreeManagement::setChildren(registry, tag, tags))
            ZPRLogError("%s", error->c_str());
    });
    // The container is looked up again after the change. A tag with no shadow view records
    // nothing.
    recordUpdatedChildren(shadowViewForZephraTag(tag));
}

void ZPRUIManager::manageChildren(double containerTag, std::optional<std::vector<double>> moveFromIndices,
    std::optional<std::vector<double>> moveToIndices, std::optional<std::vector<double>> addChildZephraTags,
    std::optional<std::vector<double>> addAtIndices, std::optional<std::vector<double>> removeAtIndices)
{
    ZPRAssertShadowQueue();
    // Arrays the script leaves out become empty ones, so the int64 overload always receives five
    // lists.
    manageChildren(ZPRTagFromScript(containerTag),
        ZPRChildChanges {
            moveFromIndices.value_or(std::vector<double> {}),
            moveToIndices.value_or(std::vector<double> {}),
            addChildZephraTags.value_or(std::vector<double> {}),
            addAtIndices.value_or(std::vector<double> {}),
            removeAtIndices.value_or(std::vector<double> {}),
        });
}

void ZPRUIManager::manageChildren(int64_t containerTag, ZPRChildChanges changes)
{
    // The shadow tree decides: a request it refuses never reaches the native tree, so both trees
    // see the same changes.
    if (ZPRChildManagementError error = ZPRShadowTreeManagement::manageChildren(m_shadowViewRegistry, containerTag, changes)) {
        ZPRLogError("%s", error->c_str());
        return;
    }
    addUIBlock([containerTag, changes = std::move(changes)](ZPRUIManager& manager, ZPRNativeViewRegistry& registry) {
        ZPRViewTreeManagement::Remover remover;
        // The remover is chosen when the UI block runs, from whatever layout animation group the
        // manager holds at that moment. Without a deleting animation the remover stays empty.
        if (manager.m_layoutAnimationGroup && manager.m_layoutAnimationGroup->deletingLayoutAnimation()) {
            remover = [&manager](View& container, const std::vector<std::shared_ptr<View>>& removed) {
                removeChildrenWithAnimation(manager, container, removed);
            };
        }
        if (ZPRChildManagementError error = ZPRViewTreeManagement::manageChildren(registry, containerTag, changes, remover))
            ZPRLogError("%s", error->c_str());
    });
    recordUpdatedChildren(shadowViewForZephraTag(containerTag));
}

void ZPRUIManager::removeSubviewsFromContainerWithID(double containerID)
{
    ZPRAssertShadowQueue();
    ZPRLogWarn("ZPRUIManager.removeSubviewsFromContainerWithID method is deprecated and it will not be implemented in newer versions of ZX "
               "(Quillon) - T47686450");
    int64_t tag = ZPRTagFromScript(containerID);
    std::shared_ptr<ZPRShadowView> container = shadowViewForZephraTag(tag);
    // Worked example: a container with three children gives removeAtIndices {0, 1, 2}. A missing
    // container gives an empty change, which manageChildren still passes to the shadow tree to
    // judge.
    ZPRChildChanges changes;
    if (container) {
        for (size_t i = 0; i < container->zephraSubviews().size(); ++i)
            changes.removeAtIndices.push_back(static_cast<double>(i));
    }
    manageChildren(tag, std::move(changes));
}

void ZPRUIManager::replaceExistingNonRootView(double zephraTag, double newZephraTag)
{
    ZPRAssertShadowQueue();
    ZPRLogWarn("ZPRUIManager.replaceExistingNonRootView method is deprecated and it will not be implemented in newer versions of ZX "
               "(Quillon) - T47686450");
    std::shared_ptr<ZPRShadowView> shadowView = shadowViewForZephraTag(ZPRTagFromScript(zephraTag));
    std::shared_ptr<ZPRShadowView> parent = shadowView ? shadowView->zephraSuperview() : nullptr;
    if (!parent)
        return;
    const auto& siblings = parent->zephraSubviews();
    // The index is the old view's position among its siblings. If it is the third child, the
    // change adds newZephraTag at index 2 and removes index 2.
    auto index = static_cast<double>(std::find(siblings.begin(), siblings.end(), shadowView) - siblings.begin());
    manageChildren(parent->zephraTag(), ZPRChildChanges { {}, {}, { newZephraTag }, { index }, { index } });
}

// Change records, dispatched at the end of the batch.

void ZPRUIManager::recordUpdatedProps(const std::shared_ptr<ZPRShadowView>& view, const dynamic& props)
{
    // Props that are not an object carry no names and are ignored.
    if (!view || !props.isObject())
        return;
    const auto& items = props.items();
    // m_updatedPropsIndex maps each view to its slot in m_shadowViewsWithUpdatedProps, so a view
    // appears there once, in first-update order. Updating view A with {color} and then {color,
    // width} leaves one entry for A with the names color and width.
    auto [entry, isNew] = m_updatedPropsIndex.try_emplace(view.get(), m_shadowViewsWithUpdatedProps.size());
    if (isNew) {
        // Optimization: an object's keys are unique, so the first record of a view (every view a
        // batch creates) takes them all without looking for repeats.
        std::vector<std::string> names;
        names.reserve(items.size());
        for (const auto& item : items)
            names.push_back(item.first);
        m_shadowViewsWithUpdatedProps.push_back({ view, std::move(names) });
        return;
    }
    std::vector<std::string>& names = m_shadowViewsWithUpdatedProps[entry->second].names;
    for (const auto& item : items) {
        if (std::find(names.begin(), names.end(), item.first) == names.end())
            names.push_back(item.first);
    }
}

void ZPRUIManager::recordUpdatedChildren(const std::shared_ptr<ZPRShadowView>& container)
{
    // The set limits a container to one entry, however many child changes it receives.
    if (container && m_updatedChildrenIndex.insert(container.get()).second)
        m_shadowViewsWithUpdatedChildren.push_back(container);
}

// Sizes and data pushed by native views.

namespace {

void logMissingShadowView(int64_t tag)
{
    ZPRLogInfo("Could not locate shadow view with tag #%lld, this is probably caused by a temporary inconsistency between native views and "
               "shadow views.",
        ZPRPrintableTag(tag));
}

bool sameSize(CGSize a, CGSize b)
{
    return a.width == b.width && a.height == b.height;
}

} // namespace

// Runs change on the shadow queue against the shadow view of view's tag (logging when there is
// none), and lays out again when change reports that it changed something.
template <typename ShadowViewType>
void ZPRUIManager::updateShadowViewOf(const View& view, std::function<bool(ShadowViewType&)> change)
{
    assertOn(*mainQueue());
    // A view without a tag is looked up under 0.
    int64_t tag = zephraTag(view).value_or(0);
    ZPRRunOnShadowQueue([weakSelf = weak_from_this(), tag, change = std::move(change)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto shadowView = std::dynamic_pointer_cast<ShadowViewType>(self->shadowViewForZephraTag(tag));
        if (!shadowView) {
            logMissingShadowView(tag);
            return;
        }
        // Layout is requested only when the change reports true. The size setters return false for
        // an identical size, so repeating the same size never triggers a new layout.
        if (change(*shadowView))
            self->setNeedsLayout();
    });
}

void ZPRUIManager::setAvailableSize(CGSize availableSize, const View& rootView)
{
    updateShadowViewOf<ZPRRootShadowView>(rootView, [availableSize](ZPRRootShadowView& root) {
        // Sizes are compared exactly, so even a tiny difference in either dimension counts as a
        // change.
        if (sameSize(root.availableSize(), availableSize))
            return false;
        root.setAvailableSize(availableSize);
        return true;
    });
}

void ZPRUIManager::setSize(CGSize size, const View& view)
{
    updateShadowViewOf<ZPRShadowView>(view, [size](ZPRShadowView& shadowView) {
        if (sameSize(shadowView.size(), size))
            return false;
        shadowView.setSize(size);
        return true;
    });
}

void ZPRUIManager::setIntrinsicContentSize(CGSize size, const View& view)
{
    updateShadowViewOf<ZPRShadowView>(view, [size](ZPRShadowView& shadowView) {
        if (sameSize(shadowView.intrinsicContentSize(), size))
            return false;
        shadowView.setIntrinsicContentSize(size);
        return true;
    });
}

void ZPRUIManager::setLocalData(dynamic localData, const View& view)
{
    updateShadowViewOf<ZPRShadowView>(view, [localData = std::move(localData)](ZPRShadowView& shadowView) {
        shadowView.setLocalData(localData);
        // Local data is never compared, so every call requests a new layout.
        return true;
    });
}

// Look-ups.

std::shared_ptr<ZPRShadowView> ZPRUIManager::shadowViewForZephraTag(int64_t zephraTag) const
{
    // The assertion also binds viewNameForZephraTag, which calls this.
    ZPRAssertShadowQueue();
    auto entry = m_shadowViewRegistry.find(zephraTag);
    return entry == m_shadowViewRegistry.end() ? nullptr : entry->second;
}

std::optional<std::string> ZPRUIManager::viewNameForZephraTag(int64_t zephraTag) const
{
    std::shared_ptr<ZPRShadowView> shadowView = shadowViewForZephraTag(zephraTag);
    return shadowView ? std::optional<std::string>(shadowView->viewName()) : std::nullopt;
}

std::shared_ptr<View> ZPRUIManager::viewForZephraTag(int64_t zephraTag) const
{
    // The native registry is main-queue state, so this asserts the main queue just as the shadow
    // look-up asserts the shadow queue.
    assertOn(*mainQueue());
    auto entry = m_viewRegistry.find(zephraTag);
    return entry == m_viewRegistry.end() ? nullptr : entry->second;
}

void ZPRUIManager::rootViewForZephraTag(std::optional<int64_t> zephraTag, std::function<void(std::shared_ptr<View>)> completion)
{
    assertOn(*mainQueue());
    // With no completion nothing happens. With no tag, the completion runs at once with null.
    if (!completion)
        return;
    if (!zephraTag) {
        completion(nullptr);
        return;
    }
    // The look-up takes two hops. The shadow queue resolves the view's root tag, then the main
    // queue looks up the native root. The completion receives null when the manager is gone, the
    // view is unknown, or its root has no native view.
    ZPRRunOnShadowQueue([weakSelf = weak_from_this(), tag = *zephraTag, completion = std::move(completion)]() mutable {
        auto self = weakSelf.lock();
        std::shared_ptr<ZPRShadowView> shadowView = self ? self->shadowViewForZephraTag(tag) : nullptr;
        std::optional<int64_t> rootTag = shadowView ? std::optional<int64_t>(shadowView->rootTag()) : std::nullopt;
        mainQueue()->async([weakSelf, rootTag, completion = std::move(completion)] {
            auto self = weakSelf.lock();
            completion(self && rootTag ? self->viewForZephraTag(*rootTag) : nullptr);
        });
    });
}

// Native IDs.

namespace {

// "<root tag>-<native ID>"; empty when the view has no root.
std::string nativeIDKey(const ZPRShadowView* root, const std::string& nativeID)
{
    // Example: root tag 11 and native ID "button" give the key "11-button".
    return root ? std::to_string(root->zephraTag()) + "-" + nativeID : std::string();
}

} // namespace

void ZPRUIManager::setNativeID(const std::optional<std::string>& nativeID, const std::shared_ptr<View>& view)
{
    if (!nativeID || !view)
        return;
    // The view's tag is main-queue state; its root is known on the shadow queue.
    std::optional<int64_t> tag = zephraTag(*view);
    // The view is held weakly, so the registry never keeps a view alive. Once the view is
    // released, viewForNativeID returns null for it.
    ZPRRunOnShadowQueue([weakSelf = weak_from_this(), tag, nativeID, weakView = std::weak_ptr<View>(view)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::shared_ptr<ZPRShadowView> shadowView = tag ? self->shadowViewForZephraTag(*tag) : nullptr;
        std::shared_ptr<ZPRRootShadowView> root = shadowView ? shadowView->rootView() : nullptr;
        std::string key = nativeIDKey(root.get(), *nativeID);
        std::lock_guard lock(self->m_lock);
        self->m_nativeIDRegistry[key] = weakView;
    });
}

std::shared_ptr<View> ZPRUIManager::viewForNativeID(const std::optional<std::string>& nativeID, std::optional<int64_t> rootTag) const
{
    if (!nativeID || !rootTag)
        return nullptr;
    // The key is built the same way as nativeIDKey, so a query with root tag 11 finds views filed
    // under root 11.
    std::string key = std::to_string(*rootTag) + "-" + *nativeID;
    std::lock_guard lock(m_lock);
    auto entry = m_nativeIDRegistry.find(key);
    return entry == m_nativeIDRegistry.end() ? nullptr : entry->second.lock();
}

// Teardown.

void ZPRUIManager::invalidate()
{
    // The flag is set before anything else. Pending UI blocks are then dropped under m_lock,
    // before any native teardown is queued.
    m_invalidated = true;
    {
        std::lock_guard lock(m_lock);
        m_pendingUIBlocks.clear();
    }
    // A strong reference keeps the manager alive until both the main-queue clean-up and the nested
    // shadow-queue clean-up have run.
    ZPRRunOnMainQueue([self = shared_from_this()] {
        for (const auto& [tag, view] : self->m_viewRegistry) {
            // Only root views are asked to invalidate; other views just leave with the registry.
            if (!ZPRIsRootTag(tag))
                continue;
            if (auto* invalidating = dynamic_cast<ZPRInvalidating*>(view.get()))
                invalidating->invalidate();
        }
        self->m_viewRegistry.clear();
        self->m_layoutAnimationGroup = nullptr;
        self->m_layoutAnimationCallback = nullptr;
        {
            std::lock_guard lock(self->m_lock);
            self->m_nativeIDRegistry.clear();
        }
        self->m_contentSizeObserver.reset();
        self->m_orientationObserver.reset();
        // The shadow tree is cleared on its own queue.
        ZPRRunOnShadowQueue([self] {
            // The shadow registry and the change records are cleared here, because they belong to
            // the shadow queue.
            self->m_rootViewTags.clear();
            self->m_shadowViewRegistry.clear();
            self->m_shadowViewsWithUpdatedProps.clear();
            self->m_updatedPropsIndex.clear();
            self->m_shadowViewsWithUpdatedChildren.clear();
            self->m_updatedChildrenIndex.clear();
        });
    });
}

// The bridge's view registry.

std::shared_ptr<void> ZPRUIManager::hostedViewForZephraTag(int64_t zephraTag)
{
    // Off the main queue this logs and returns null instead of reading the main-queue registry.
    if (!ZPRIsOnMainQueue()) {
        ZPRLogError("The view with tag #%lld was asked for off the main queue; native views live on the main queue", ZPRPrintableTag(zephraTag));
        return nullptr;
    }
    return viewForZephraTag(zephraTag);
}

void ZPRUIManager::addHostedUIBlock(std::function<void()> block)
{
    if (!block)
        return;
    // The call hops to the shadow queue before calling addUIBlock, which is where the exported
    // methods queue their UI blocks too. The block ignores the manager and the registry it is
    // given.
    ZPRRunOnShadowQueue([weakSelf = weak_from_this(), block = std::move(block)] {
        if (auto self = weakSelf.lock())
            self->addUIBlock([block](ZPRUIManager&, ZPRNativeViewRegistry&) { block(); });
    });
}

} // namespace zephra

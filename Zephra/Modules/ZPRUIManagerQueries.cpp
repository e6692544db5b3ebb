// What the script asks of views without changing the trees: measurement, hit testing, ancestry,
// view manager commands, focus and the script's responder; the view configs it is given as
// constants; and the device events the UI manager sends it.

#include "Zephra/Modules/ZPRUIManager.h"

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRModuleMethod.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Modules/ZPRUIManagerTags.h"
#include "Zephra/Views/ZPRComponentData.h"
#include "Zephra/Views/ZPRDynamicObject.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "Zephra/Views/ZPRViewManagerClass.h"
#include "platform/dispatch/MainQueue.h"

#include <cmath>
#include <exception>

namespace zephra {

namespace {


// The process's script responder view. Main queue only.
std::weak_ptr<View>& jsResponderStorage()
{
    // A function-local static is created on first use. Because it holds only a weak pointer, the
    // responder never keeps a removed view alive, and JSResponder returns null once that view is
    // gone.
    static std::weak_ptr<View> s_responder;
    return s_responder;
}

} // namespace

// Measurement and hit testing.

namespace {

// A UI block that answers callback with the measurement of the view of tag, or with no arguments
// (and a warning) when there is no such view.
ZPRUIBlock measureBlock(int64_t tag, ZPRResponseSenderBlock callback, dynamic::Array (*measurement)(View&))
{
    // The callback and the measurement function are captured so the block can run later against
    // the native registry. A missing callback makes the block do nothing, not even look the tag
    // up.
    return [tag, callback = std::move(callback), measurement](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        if (!callback)
            return;
        auto entry = registry.find(tag);
        if (entry == registry.end()) {
            ZPRLogWarn("measure cannot find view with tag #%lld", ZPRPrintableTag(tag));
            // Even when the view is missing, the callback is called once, with an empty argument
            // list.
            callback({});
            return;
        }
        callback(measurement(*entry->second));
    };
}

} // namespace

// Queued as a UI block, so the answer reflects native frames after this batch's mounting step. In
// the tests, view 3 at {0, 10, 50, 40} inside view 2, which sits at the root's origin, answers {0,
// 10, 50, 40, 0, 10}.
void ZPRUIManager::measure(double zephraTag, ZPRResponseSenderBlock callback)
{
    ZPRAssertShadowQueue();
    addUIBlock(measureBlock(ZPRTagFromScript(zephraTag), std::move(callback), [](View& view) -> dynamic::Array {
        // The frame in the superview, and the box in the view's root view.
        const View* root = &view;
        // ancestor keeps each superview alive while root, a raw pointer, refers to it. The walk
        // stops at the first Zephra root view or at a view with no superview.
        std::shared_ptr<View> ancestor;
        while (root->superview() && !isZephraRootView(*root)) {
            ancestor = root->superview();
            root = ancestor.get();
        }
        const CGRect frame = view.frame();
        // This converts the view's own bounds, not its frame, so the last two values are the
        // view's origin in the root's coordinates.
        const CGRect box = view.convertRectToView(view.bounds(), root);
        // The order is what the script reads: frame origin in the superview, then size, then
        // origin in the root.
        return { frame.x, frame.y, box.width, box.height, box.x, box.y };
    }));
}

void ZPRUIManager::measureInWindow(double zephraTag, ZPRResponseSenderBlock callback)
{
    ZPRAssertShadowQueue();
    addUIBlock(measureBlock(ZPRTagFromScript(zephraTag), std::move(callback), [](View& view) -> dynamic::Array {
        // The superview is held because the frame is expressed in its coordinate space, so the
        // conversion starts from there.
        std::shared_ptr<View> superview = view.superview();
        // A view without a superview is its own window's top.
        CGRect box = superview ? superview->convertRectToView(view.frame(), nullptr) : view.frame();
        // There are four values here, unlike measure's six: the origin and size of the converted
        // frame.
        return { box.x, box.y, box.width, box.height };
    }));
}

void ZPRUIManager::viewIsDescendantOf(double zephraTag, double ancestor, ZPRResponseSenderBlock callback)
{
    ZPRAssertShadowQueue();
    // This reads the shadow tree at once on the shadow queue instead of queuing a UI block, so it
    // answers from the tree as it stands in this batch.
    std::shared_ptr<ZPRShadowView> view = shadowViewForZephraTag(ZPRTagFromScript(zephraTag));
    std::shared_ptr<ZPRShadowView> ancestorView = shadowViewForZephraTag(ZPRTagFromScript(ancestor));
    // An unknown tag on either side, or no callback, means no answer at all. The tests check that
    // viewIsDescendantOf(3, 404) never calls back.
    if (!view || !ancestorView || !callback)
        return;
    callback({ view->viewIsDescendantOf(ancestorView.get()) });
}

void ZPRUIManager::measureLayout(double zephraTag, double ancestorZephraTag, ZPRResponseSenderBlock, ZPRResponseSenderBlock callback)
{
    ZPRAssertShadowQueue();
    std::shared_ptr<ZPRShadowView> view = shadowViewForZephraTag(ZPRTagFromScript(zephraTag));
    std::shared_ptr<ZPRShadowView> ancestor = shadowViewForZephraTag(ZPRTagFromScript(ancestorZephraTag));
    // Like viewIsDescendantOf, this reads the shadow tree directly. Every failure below is only
    // logged, and the callback is not called.
    if (!view || !ancestor)
        return;
    CGRect box = view->measureLayoutRelativeToAncestor(ancestor.get());
    // A null rect means ancestor is not above view, as happens when the two tags are given in
    // reverse order.
    if (ZPRIsNullRect(box)) {
        ZPRLogError("view %s (tag #%lld) is not a descendant of %s (tag #%lld)", view->description().c_str(), ZPRPrintableTag(view->zephraTag()),
            ancestor->description().c_str(), ZPRPrintableTag(ancestor->zephraTag()));
        return;
    }
    // If any of the four values is NaN, the answer is withheld instead of being sent to the
    // script.
    if (std::isnan(box.x) || std::isnan(box.y) || std::isnan(box.width) || std::isnan(box.height)) {
        ZPRLogError("Attempted to measure layout but offset or dimensions were NaN");
        return;
    }
    // The result is relative to ancestor. For example, view 3 at y 10 inside view 2, which sits at
    // the root's origin, measures {0, 10, 50, 40} against the root.
    if (callback)
        callback({ box.x, box.y, box.width, box.height });
}

void ZPRUIManager::measureLayoutRelativeToParent(double zephraTag, ZPRResponseSenderBlock errorCallback, ZPRResponseSenderBlock callback)
{
    ZPRAssertShadowQueue();
    ZPRLogWarn("ZPRUIManager.measureLayoutRelativeToParent method is deprecated and it will not be implemented in newer versions of ZX "
               "(Quillon) - T47686450");
    std::shared_ptr<ZPRShadowView> view = shadowViewForZephraTag(ZPRTagFromScript(zephraTag));
    // A root view has no Zephra superview. Asking about it, like asking about an unknown tag, ends
    // here without a callback.
    std::shared_ptr<ZPRShadowView> parent = view ? view->zephraSuperview() : nullptr;
    if (!parent)
        return;
    // Delegating to measureLayout, with the parent's tag turned back into a double, applies the
    // same descendant and NaN checks.
    measureLayout(zephraTag, static_cast<double>(parent->zephraTag()), std::move(errorCallback), std::move(callback));
}

void ZPRUIManager::findSubviewIn(double zephraTag, CGPoint point, ZPRResponseSenderBlock callback)
{
    ZPRAssertShadowQueue();
    int64_t tag = ZPRTagFromScript(zephraTag);
    addUIBlock([tag, point, callback = std::move(callback)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        if (!callback)
            return;
        auto entry = registry.find(tag);
        std::shared_ptr<View> view = entry == registry.end() ? nullptr : entry->second;
        // point is in the coordinates of the view of tag. An unknown tag, or a point that hits
        // nothing, yields no target.
        std::shared_ptr<View> target = view ? view->hitTest(point, nullptr) : nullptr;
        // The box is the hit view's, in the view's coordinates; the tag is its nearest tagged ancestor's.
        CGRect box = target ? target->convertRectToView(target->bounds(), view.get()) : CGRect {};
        // The climb stops at a view with a Zephra tag or at one with no superview. Because the box
        // was taken before the climb, it can describe an untagged subview while the tag names that
        // subview's ancestor.
        while (target && !zephra::zephraTag(*target) && target->superview())
            target = target->superview();
        std::optional<int64_t> targetTag = target ? zephra::zephraTag(*target) : std::nullopt;
        // A miss answers {null, 0, 0, 0, 0} from the value-initialised rect. In the tests, point
        // {5, 15} in the root hits view 3 and answers {3, 0, 10, 50, 40}.
        callback({ targetTag ? dynamic(*targetTag) : dynamic(nullptr), box.x, box.y, box.width, box.height });
    });
}

// Commands.

const std::vector<std::shared_ptr<ZPRBridgeMethod>>& ZPRUIManager::commandMethods(const ZPRModuleClass& managerClass)
{
    // The list is built once per manager class, keyed by the class's address, and reused by every
    // later command.
    auto [entry, isNew] = m_commandMethods.try_emplace(&managerClass);
    if (isNew) {
        // The module's method order: its own methods, then each superclass's.
        for (const ZPRModuleClass* c = &managerClass; c; c = c->superclass) {
            // Numeric command IDs index this list, so this order decides what each number means.
            // Every method is bound to managerClass, even when a superclass declares it.
            for (const ZPRExportedMethod& exported : c->exportedMethods)
                entry->second.push_back(std::make_shared<ZPRModuleMethod>(exported, managerClass));
        }
    }
    return entry->second;
}

void ZPRUIManager::dispatchViewManagerCommand(double zephraTag, dynamic commandID, dynamic commandArgs)
{
    ZPRAssertShadowQueue();
    int64_t tag = ZPRTagFromScript(zephraTag);
    std::shared_ptr<ZPRShadowView> shadowView = shadowViewForZephraTag(tag);
    // An unknown tag and a view name with no component both end in the same error.
    std::shared_ptr<ZPRComponentData> componentData = shadowView ? componentDataForName(shadowView->viewName()) : nullptr;
    if (!componentData) {
        ZPRLogError("dispatchViewManagerCommand: there is no view with tag #%lld to run the command on", ZPRPrintableTag(tag));
        return;
    }
    const ZPRModuleClass& managerClass = *componentData->managerClass().moduleClass;
    const auto& methods = commandMethods(managerClass);

    std::shared_ptr<ZPRBridgeMethod> method;
    if (commandID.isString()) {
        // The first matching name wins, so a name declared in both a class and its superclass
        // resolves to the class's own method.
        for (const auto& candidate : methods) {
            if (commandID.getString() == candidate->JSMethodName()) {
                method = candidate;
                break;
            }
        }
        if (!method) {
            ZPRLogError("No command found with name \"%s\"", commandID.getString().c_str());
            return;
        }
    } else if (commandID.isNumber()) {
        double index = commandID.asDouble();
        // The negated form also rejects NaN, since NaN fails every comparison. With three
        // commands, 2.0 selects the third method, while 2.5, -1 and 3 are refused.
        if (!(index >= 0 && index < static_cast<double>(methods.size()) && std::trunc(index) == index)) {
            ZPRLogError("dispatchViewManagerCommand: command %s of %s is out of range; it has %zu commands", commandID.asString().c_str(),
                componentData->name().c_str(), methods.size());
            return;
        }
        method = methods[static_cast<size_t>(index)];
    } else {
        ZPRLogError("dispatchViewManagerCommand must be called with a string or integer command");
        return;
    }

    std::shared_ptr<ZPRViewManager> manager = componentData->manager();
    // A component without a live manager drops the command without a log.
    if (!manager)
        return;
    // The view's tag always comes first and the elements of commandArgs follow. A commandArgs that
    // is not an array adds nothing.
    dynamic arguments = dynamic::array(tag);
    if (commandArgs.isArray()) {
        for (const dynamic& argument : commandArgs.getArray())
            arguments.push_back(argument);
    }
    // A command that throws is the view manager's fault; it must not take the shadow queue down.
    try {
        method->invoke(bridge(), *manager, std::move(arguments));
    } catch (const std::exception& exception) {
        ZPRLogError("The command %s of %s threw: %s", method->JSMethodName(), componentData->name().c_str(), exception.what());
    }
}

// Focus and the script's responder.

void ZPRUIManager::focus(double zephraTag)
{
    ZPRAssertShadowQueue();
    addUIBlock([tag = ZPRTagFromScript(zephraTag)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        // A tag with no native view when the block runs is ignored without a log, unlike in
        // measure.
        auto entry = registry.find(tag);
        if (entry != registry.end())
            zephraFocus(*entry->second);
    });
}

void ZPRUIManager::blur(double zephraTag)
{
    ZPRAssertShadowQueue();
    addUIBlock([tag = ZPRTagFromScript(zephraTag)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        // This uses the same lookup as focus, with the same silent miss.
        auto entry = registry.find(tag);
        if (entry != registry.end())
            zephraBlur(*entry->second);
    });
}

void ZPRUIManager::setJSResponder(double zephraTag, bool)
{
    ZPRAssertShadowQueue();
    addUIBlock([tag = ZPRTagFromScript(zephraTag)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        auto entry = registry.find(tag);
        std::shared_ptr<View> view = entry == registry.end() ? nullptr : entry->second;
        // The store happens even when the lookup fails, so an unknown tag clears any previous
        // responder. In the tests, tag 40 leaves JSResponder() null and logs nothing.
        jsResponderStorage() = view;
        // Even tags belong to views this manager does not manage; only odd ones are worth a warning.
        if (!view && (tag & 1))
            ZPRLogWarn("Invalid view set to be the JS responder - tag %lld", ZPRPrintableTag(tag));
    });
}

void ZPRUIManager::clearJSResponder()
{
    ZPRAssertShadowQueue();
    // Clearing also runs as a UI block, so it stays in order with setJSResponder calls from the
    // same batch.
    addUIBlock([](ZPRUIManager&, ZPRNativeViewRegistry&) { jsResponderStorage().reset(); });
}

std::shared_ptr<View> ZPRUIManager::JSResponder()
{
    assertOn(*mainQueue());
    // The storage is only touched on the main queue, so it needs no lock.
    return jsResponderStorage().lock();
}

// Constants and view configs.

std::string ZPRRegistrationNameOfEvent(const std::string& eventName)
{
    // Drops the first three characters and prefixes "on", so "topScroll" becomes "onScroll".
    // std::min keeps substr in range, so "top" and "x" both become "on".
    return "on" + eventName.substr(std::min<size_t>(3, eventName.size()));
}

dynamic ZPRUIManager::viewConfigConstants(ZPRComponentData& componentData, dynamic& directEvents, dynamic& bubblingEvents) const
{
    const dynamic viewConfig = componentData.viewConfig();
    // A viewConfig that is not an object makes every field null and every name list empty, yet the
    // constants still get all five keys.
    auto field = [&](const char* key) { return viewConfig.isObject() ? viewConfig.getDefault(key) : dynamic(nullptr); };
    auto names = [&](const char* key) {
        std::vector<std::string> result;
        dynamic list = field(key);
        if (list.isArray()) {
            for (const dynamic& name : list.getArray()) {
                // Non-string entries in a name list are skipped.
                if (name.isString())
                    result.push_back(name.getString());
            }
        }
        return result;
    };

    // 1. and 2.
    dynamic constants = dynamic::object("Manager", ZPRModuleNameOfClass(*componentData.managerClass().moduleClass));
    constants.insert("NativeProps", field("propTypes"));
    constants.insert("baseModuleName", field("baseModuleName"));

    // 3. Direct events, each entry shared across components.
    dynamic directEventTypes = dynamic::object();
    for (const std::string& name : names("directEvents")) {
        // directEvents is shared across calls, so the first component to name an event creates its
        // entry and later components reuse it. The tests expect topLayout to map to
        // {registrationName: onLayout}.
        if (!directEvents.contains(name))
            directEvents.insert(name, dynamic::object("registrationName", ZPRRegistrationNameOfEvent(name)));
        directEventTypes.insert(name, directEvents[name]);
    }
    constants.insert("directEventTypes", std::move(directEventTypes));

    // 4. Bubbling events, then capturing ones (which skip the bubbling phase) in the same map.
    dynamic bubblingEventTypes = dynamic::object();
    auto addPhased = [&](const std::string& name, bool skipBubbling) {
        // An entry that already exists, whether from a bubbling list or from an earlier component,
        // is reused as it is. A later capturing listing therefore does not add skipBubbling to it.
        if (!bubblingEvents.contains(name)) {
            std::string bubbled = ZPRRegistrationNameOfEvent(name);
            // For topPress this gives bubbled "onPress" and captured "onPressCapture".
            dynamic phased = ZPRObjectOf({ { "bubbled", bubbled }, { "captured", bubbled + "Capture" } });
            if (skipBubbling)
                phased.insert("skipBubbling", true);
            bubblingEvents.insert(name, dynamic::object("phasedRegistrationNames", std::move(phased)));
        }
        bubblingEventTypes.insert(name, bubblingEvents[name]);
    };
    for (const std::string& name : names("bubblingEvents"))
        addPhased(name, false);
    for (const std::string& name : names("capturingEvents"))
        addPhased(name, true);
    constants.insert("bubblingEventTypes", std::move(bubblingEventTypes));
    return constants;
}

dynamic ZPRUIManager::constantsToExport()
{
    // The map is copied under m_lock, and the constants are built from the copy, so viewConfig
    // calls run without holding the lock.
    std::map<std::string, std::shared_ptr<ZPRComponentData>> components;
    {
        std::lock_guard lock(m_lock);
        components = m_componentDataByName;
    }
    dynamic constants = dynamic::object();
    dynamic directEvents = dynamic::object();
    dynamic bubblingEvents = dynamic::object();
    // One directEvents map and one bubblingEvents map serve every component in this export, so
    // each event name is described once and shared.
    for (const auto& [name, componentData] : components)
        constants.insert(name, viewConfigConstants(*componentData, directEvents, bubblingEvents));
    return constants;
}

dynamic ZPRUIManager::lazilyLoadView(std::optional<std::string> name)
{
    // An absent name, or one already registered, returns an empty object. The tests see {} for
    // ZPRView.
    if (!name || componentDataForName(*name))
        return dynamic::object();
    std::shared_ptr<ZPRModuleHost> host = bridge();
    auto* batched = dynamic_cast<ZPRBatchedBridge*>(host.get());
    // Only a batched bridge can list the module classes the search below needs. Any other host
    // gives an empty object.
    if (!batched)
        return dynamic::object();
    // The bridge asks its delegate to load a module it does not have, under the name and then
    // under the name with "Manager".
    std::string accepted = *name;
    std::shared_ptr<ZPRBridgeModule> module = host->moduleForName(accepted, ZPRModuleLookup::LoadIfMissing);
    if (!module) {
        accepted = *name + "Manager";
        module = host->moduleForName(accepted, ZPRModuleLookup::LoadIfMissing);
    }
    if (!module)
        return dynamic::object();
    const ZPRViewManagerClass* managerClass = nullptr;
    for (const ZPRModuleClass* moduleClass : batched->moduleClasses()) {
        std::string moduleName = ZPRModuleNameOfClass(*moduleClass);
        // A class matches when its module name equals the accepted name, or that name with its
        // prefix stripped, and the loaded module is an instance of it. The first match in
        // moduleClasses() order wins.
        if ((moduleName == accepted || moduleName == ZPRStripNamePrefix(accepted)) && moduleClass->isInstance(*module)) {
            managerClass = ZPRViewManagerClassFor(*moduleClass);
            break;
        }
    }
    if (!managerClass)
        return dynamic::object();
    auto componentData = std::make_shared<ZPRComponentData>(*managerClass, host);
    // Filing registers the new component, so a second call with the same name returns the empty
    // object at the top.
    fileComponentData(componentData);
    // Fresh event maps give this view config its own event entries instead of sharing those of
    // constantsToExport.
    dynamic directEvents = dynamic::object();
    dynamic bubblingEvents = dynamic::object();
    return dynamic::object("viewConfig", viewConfigConstants(*componentData, directEvents, bubblingEvents));
}

// Device events.

std::optional<dynamic> ZPROrientationEventBody(ZPRDeviceOrientation orientation)
{
    // Every body has the same three keys, so the script can read them without checking the
    // orientation.
    auto body = [](const char* name, double degrees, bool isLandscape) {
        return ZPRObjectOf({ { "name", name }, { "rotationDegrees", degrees }, { "isLandscape", isLandscape } });
    };
    switch (orientation) {
    case ZPRDeviceOrientation::Portrait:
        return body("portrait-primary", 0, false);
    case ZPRDeviceOrientation::PortraitUpsideDown:
        return body("portrait-secondary", 180, false);
    case ZPRDeviceOrientation::LandscapeLeft:
        // Landscape left is reported as the secondary landscape at +90 degrees, and landscape
        // right as the primary landscape at -90.
        return body("landscape-secondary", 90, true);
    case ZPRDeviceOrientation::LandscapeRight:
        return body("landscape-primary", -90, true);
    case ZPRDeviceOrientation::Unknown:
    case ZPRDeviceOrientation::FaceUp:
    case ZPRDeviceOrientation::FaceDown:
        // Unknown and the two face orientations produce no body, so namedOrientationDidChange
        // sends nothing for them.
        break;
    }
    return std::nullopt;
}

void ZPRUIManager::sendDeviceEvent(const std::string& name, dynamic body)
{
    std::shared_ptr<ZPRModuleHost> host = bridge();
    // ExistingOnly does not create a missing event dispatcher; without one, or without a host, the
    // event is dropped with no log.
    auto dispatcher = host ? std::dynamic_pointer_cast<ZPREventDispatcher>(host->moduleForName("EventDispatcher", ZPRModuleLookup::ExistingOnly))
                           : nullptr;
    if (dispatcher)
        dispatcher->sendDeviceEventWithName(name, std::move(body));
}

void ZPRUIManager::namedOrientationDidChange(ZPRDeviceOrientation orientation)
{
    if (std::optional<dynamic> body = ZPROrientationEventBody(orientation))
        sendDeviceEvent("namedOrientationDidChange", std::move(*body));
}

void ZPRUIManager::didReceiveNewContentSizeMultiplier()
{
    std::shared_ptr<ZPRModuleHost> host = bridge();
    auto accessibilityManager = host ? host->moduleForName("AccessibilityManager", ZPRModuleLookup::ExistingOnly) : nullptr;
    auto* provider = dynamic_cast<ZPRContentSizeMultiplierProviding*>(accessibilityManager.get());
    // The multiplier event is sent only when the accessibility manager exists, provides a
    // multiplier, and that multiplier has a value.
    if (std::optional<double> multiplier = provider ? provider->multiplier() : std::nullopt)
        sendDeviceEvent("didUpdateContentSizeMultiplier", *multiplier);
    // The notification and the relayout run on the shadow queue whether or not the event was sent.
    // The weak pointer lets a manager released before the block runs skip them.
    ZPRRunOnShadowQueue([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Observers hear of the coming update before setNeedsLayout schedules the relayout.
        NotificationCenter::defaultCenter().post(kZPRUIManagerWillUpdateViewsDueToContentSizeMultiplierChangeNotification, self.get());
        self->setNeedsLayout();
    });
}

} // namespace zephra

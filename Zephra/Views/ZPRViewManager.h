#pragma once

// The base of every view manager: a native module (module name "ViewManager", component name
// "ZPRView") that makes one kind of native view and its shadow view, and declares the props the
// script may set on them. Its methods run on the shadow queue of its bridge's UI manager.
//
// A view manager class derives from ZPRViewManager (or another manager), declares
// ZPRThisModuleClass and ZPRModuleSuperclass like any module class that others derive from, and
// may provide, as static members:
//   viewPropDeclarations()        its own native props (a static table; inherited ones are found
//                                 through the superclass);
//   shadowPropDeclarations()      its own shadow props;
//   customBubblingEventTypes()    extra bubbling event names listed in its view config.
// It registers with ZPRAddViewManagerClass<T>(), which registers the module class too, so the UI
// manager can tell view managers apart (ZPRViewManagerClassFor) and make a component data for each.
//
// Threading: view() on the main queue, shadowView() on the shadow queue; the class descriptions
// are immutable and readable from any thread.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Views/ZPRPropDeclaration.h"
#include "Zephra/Views/ZPRViewManagerClass.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zephra {

class ZPRViewManagerOwner;

class ZPRViewManager : public ZPRBridgeModule {
public:
    using ZPRThisModuleClass = ZPRViewManager;
    using ZPRModuleSuperclass = ZPRBridgeModule;
    // Script-visible as "ViewManager", the class name without its prefix.
    static std::string_view moduleName() { return ""; }

    // Every prop of the base component (the base view's and the layout's).
    static const ZPRViewPropDeclarations& viewPropDeclarations();
    static const ZPRShadowPropDeclarations& shadowPropDeclarations();
    static std::vector<std::string> customBubblingEventTypes();

    // The shadow queue of the bridge's UI manager; the base answer when there is none yet.
    std::shared_ptr<DispatchQueue> methodQueue() const override;
    // The bridge's UI manager as view managers see it; null without one.
    std::shared_ptr<ZPRViewManagerOwner> viewManagerOwner() const;

    // Called on the main queue: a new native view (the base makes a ZPRView).
    virtual std::shared_ptr<View> view();
    // Called on the shadow queue: a new shadow view (the base makes a ZPRShadowView).
    virtual std::shared_ptr<ZPRShadowView> shadowView();
};

// The description of a view manager class, made once per process on first use.
template <typename T>
const ZPRViewManagerClass& ZPRViewManagerClassOf()
{
    static_assert(std::is_base_of_v<ZPRViewManager, T>, "a view manager class derives from ZPRViewManager");
    static const ZPRViewManagerClass s_class = [] {
        ZPRViewManagerClass description;
        description.moduleClass = &ZPRModuleClassOf<T>();
        if constexpr (std::is_same_v<T, ZPRViewManager>) {
            description.viewProps = &T::viewPropDeclarations();
            description.shadowProps = &T::shadowPropDeclarations();
            description.customBubblingEventTypes = T::customBubblingEventTypes();
        } else {
            using Superclass = detail::DeclaredSuperclass<T>;
            static_assert(std::is_base_of_v<ZPRViewManager, Superclass>, "a view manager's superclass is a view manager");
            description.superclass = &ZPRViewManagerClassOf<Superclass>();
            // A static member the class does not declare itself is its superclass's.
            description.viewProps = &T::viewPropDeclarations != &Superclass::viewPropDeclarations ? &T::viewPropDeclarations()
                                                                                                  : &detail::emptyViewPropDeclarations();
            description.shadowProps = &T::shadowPropDeclarations != &Superclass::shadowPropDeclarations
                ? &T::shadowPropDeclarations()
                : &detail::emptyShadowPropDeclarations();
            if (&T::customBubblingEventTypes != &Superclass::customBubblingEventTypes)
                description.customBubblingEventTypes = T::customBubblingEventTypes();
        }
        return description;
    }();
    [[maybe_unused]] static const bool s_recorded = (detail::recordViewManagerClass(s_class), true);
    return s_class;
}

// Registers a view manager class with the module classes (before the first bridge starts).
template <typename T>
void ZPRAddViewManagerClass()
{
    ZPRViewManagerClassOf<T>();
    ZPRAddModuleClass<T>();
}

} // namespace zephra

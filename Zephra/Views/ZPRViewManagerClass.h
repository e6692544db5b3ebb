#pragma once

// What the engine knows of a view manager class beyond its module class: its own prop tables, its
// own extra bubbling event names and the view manager class it derives from. Descriptions are made
// by ZPRViewManagerClassOf<T>() (ZPRViewManager.h) and found again from the module class, which is
// how the UI manager tells view managers apart among the registered module classes.
//
// Threading: descriptions are immutable and live as long as the process; any thread.

#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Views/ZPRPropDeclaration.h"

#include <optional>
#include <string>
#include <vector>

namespace zephra {

class View;
class ZPRShadowView;

using ZPRViewPropDeclarations = ZPRPropDeclarations<View>;
using ZPRShadowPropDeclarations = ZPRPropDeclarations<ZPRShadowView>;

struct ZPRViewManagerClass {
    const ZPRModuleClass* moduleClass = nullptr;
    // The view manager class it derives from; null for the base.
    const ZPRViewManagerClass* superclass = nullptr;
    // Its own declarations, never inherited ones.
    const ZPRViewPropDeclarations* viewProps = nullptr;
    const ZPRShadowPropDeclarations* shadowProps = nullptr;
    // Its own extra bubbling event names, when the class itself provides them.
    std::optional<std::vector<std::string>> customBubblingEventTypes;
};

// The component name of a manager class: the declared module name, or the class name when that
// is empty, without a trailing "Manager".
std::string ZPRComponentNameOfClass(const ZPRModuleClass& moduleClass);

// The view manager description of a module class, or null when it is not a view manager class.
const ZPRViewManagerClass* ZPRViewManagerClassFor(const ZPRModuleClass& moduleClass);

// The declaration of a prop for a manager class, its own first, then its superclasses'; null when
// none declares it.
const ZPRPropDeclaration<View>* ZPRFindViewProp(const ZPRViewManagerClass& managerClass, std::string_view name);
const ZPRPropDeclaration<ZPRShadowView>* ZPRFindShadowProp(const ZPRViewManagerClass& managerClass, std::string_view name);

namespace detail {

// Keeps the description (which lives as long as the process) for ZPRViewManagerClassFor.
void recordViewManagerClass(const ZPRViewManagerClass& viewManagerClass);
const ZPRViewPropDeclarations& emptyViewPropDeclarations();
const ZPRShadowPropDeclarations& emptyShadowPropDeclarations();

} // namespace detail

} // namespace zephra

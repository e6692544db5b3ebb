#pragma once

// The two accessibility props whose values change a view's traits: the role (a name, or a list of
// names, each giving platform traits or none) and the state (a map whose "selected" and "disabled"
// entries become traits and whose other entries are kept for the spoken value).
//
// Threading: main queue only (they change views).

#include "dynamic/dynamic.h"
#include "platform/ui/Accessibility.h"

namespace zephra {

class View;

// The traits an accessibility role owns on a view: a new role clears exactly these first.
inline constexpr AccessibilityTraits kZPRAccessibilityRoleTraitMask = AccessibilityTraitNone | AccessibilityTraitButton
    | AccessibilityTraitLink | AccessibilityTraitSearchField | AccessibilityTraitImage | AccessibilityTraitKeyboardKey
    | AccessibilityTraitStaticText | AccessibilityTraitAdjustable | AccessibilityTraitHeader | AccessibilityTraitSummaryElement
    | AccessibilityTraitTabBar | AccessibilityTraitUpdatesFrequently | AccessibilityTraitSwitch;

// Applies a role to view's accessibility element. A role with traits adds them (within the mask)
// and leaves the role text alone; a role without traits is kept as the role text. A null value
// takes the traits of defaultView's element (none without a default view).
void ZPRSetAccessibilityRole(View& view, const dynamic& value, View* defaultView);

// Applies a state map to view's accessibility element; null changes nothing.
void ZPRSetAccessibilityState(View& view, const dynamic& value);

} // namespace zephra

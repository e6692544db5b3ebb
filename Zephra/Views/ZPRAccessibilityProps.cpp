#include "Zephra/Views/ZPRAccessibilityProps.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Views/ZPRViewComponent.h"

namespace zephra {

namespace {

// "A number that is true": booleans and non-zero numbers.
bool isTrueNumber(const dynamic& value)
{
    return (value.isNumber() || value.isBool()) && value.asBool();
}

} // namespace

void ZPRSetAccessibilityRole(View& view, const dynamic& value, View* defaultView)
{
    View& element = zephraAccessibilityElement(view);
    // 1. A role owns the traits of the mask: clear them all first.
    element.setAccessibilityTraits(element.accessibilityTraits() & ~kZPRAccessibilityRoleTraitMask);
    // 2. The role's traits (a list of names combines them), or the pristine view's for null.
    AccessibilityTraits traits = AccessibilityTraitNone;
    if (!value.isNull())
        traits = ZPRConvert::UIAccessibilityTraits(value);
    else if (defaultView)
        traits = zephraAccessibilityElement(*defaultView).accessibilityTraits();
    // 3. A role the platform has traits for shows as traits; any other is kept as text for the
    // spoken value.
    if (traits != AccessibilityTraitNone) {
        element.setAccessibilityTraits(element.accessibilityTraits() | (traits & kZPRAccessibilityRoleTraitMask));
        return;
    }
    setAccessibilityRole(element, value.isString() ? value.getString() : std::string());
}

void ZPRSetAccessibilityState(View& view, const dynamic& value)
{
    if (value.isNull())
        return;
    View& element = zephraAccessibilityElement(view);
    dynamic state = ZPRConvert::NSDictionary(value);
    AccessibilityTraits traits = element.accessibilityTraits() & ~(AccessibilityTraitNotEnabled | AccessibilityTraitSelected);
    dynamic kept = dynamic::object();
    if (state.isObject()) {
        for (const auto& [key, entry] : state.getObject().entries()) {
            if (key == "selected" && isTrueNumber(entry))
                traits |= AccessibilityTraitSelected;
            else if (key == "disabled" && isTrueNumber(entry))
                traits |= AccessibilityTraitNotEnabled;
            else
                kept.insert(key, entry);
        }
    }
    element.setAccessibilityTraits(traits);
    setAccessibilityState(element, kept.size() == 0 ? dynamic(nullptr) : std::move(kept));
}

} // namespace zephra

#pragma once

// The accessibility vocabulary of native views: traits as a bit mask, and the custom actions a view
// offers to an assistive technology.

#include <cstdint>
#include <functional>
#include <string>

namespace zephra {

using AccessibilityTraits = uint64_t;

inline constexpr AccessibilityTraits AccessibilityTraitNone = 0;
inline constexpr AccessibilityTraits AccessibilityTraitButton = 1ull << 0;
inline constexpr AccessibilityTraits AccessibilityTraitLink = 1ull << 1;
inline constexpr AccessibilityTraits AccessibilityTraitHeader = 1ull << 2;
inline constexpr AccessibilityTraits AccessibilityTraitSearchField = 1ull << 3;
inline constexpr AccessibilityTraits AccessibilityTraitImage = 1ull << 4;
inline constexpr AccessibilityTraits AccessibilityTraitSelected = 1ull << 5;
inline constexpr AccessibilityTraits AccessibilityTraitPlaysSound = 1ull << 6;
inline constexpr AccessibilityTraits AccessibilityTraitKeyboardKey = 1ull << 7;
inline constexpr AccessibilityTraits AccessibilityTraitStaticText = 1ull << 8;
inline constexpr AccessibilityTraits AccessibilityTraitSummaryElement = 1ull << 9;
inline constexpr AccessibilityTraits AccessibilityTraitNotEnabled = 1ull << 10;
inline constexpr AccessibilityTraits AccessibilityTraitUpdatesFrequently = 1ull << 11;
inline constexpr AccessibilityTraits AccessibilityTraitStartsMediaSession = 1ull << 12;
inline constexpr AccessibilityTraits AccessibilityTraitAdjustable = 1ull << 13;
inline constexpr AccessibilityTraits AccessibilityTraitAllowsDirectInteraction = 1ull << 14;
inline constexpr AccessibilityTraits AccessibilityTraitCausesPageTurn = 1ull << 15;
inline constexpr AccessibilityTraits AccessibilityTraitTabBar = 1ull << 16;
// A switch reads as a button with one more bit, so it includes AccessibilityTraitButton.
inline constexpr AccessibilityTraits AccessibilityTraitSwitch = 0x20000000000001ull;

// One action an assistive technology may offer for a view; the handler answers whether it acted.
struct AccessibilityCustomAction {
    std::string name;
    std::function<bool(const AccessibilityCustomAction&)> handler;
};

} // namespace zephra

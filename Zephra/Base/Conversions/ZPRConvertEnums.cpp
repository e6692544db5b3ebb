/*
 * Turns script-side values into the integer codes of platform and layout enumerations, each
 * through a fixed table of names and codes. Every converter passes its table, a type name for
 * messages and a default code to lookUpEnumValue. That function accepts a known name, a number
 * that already is one of the codes, or null. Option sets go through combineEnumValues instead,
 * which ORs together the code of each list element. Tables are function-local statics, built on
 * first use and then only read. Because lookUpEnumValue returns only a table code or the default,
 * the casts to the YG enum types never see a code outside their table.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "platform/ui/Accessibility.h"

#include "Zephra/Base/Conversions/ZPRNumberCast.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <algorithm>

namespace zephra {

namespace {

// Lists the codes of a table, not its names, in table order, for the error message.
// NSTextAlignment's table gives "(4, 0, 1, 2, 3)", and an empty table gives "()".
std::string tableValues(const ZPREnumTable& table)
{
    std::string text = "(";
    for (size_t i = 0; i < table.size(); ++i)
        text += (i ? ", " : "") + std::to_string(table[i].second);
    return text + ")";
}

// Accessibility trait bits: the platform's, so converted roles land on the view's traits as they are.
constexpr int64_t kTraitButton = static_cast<int64_t>(AccessibilityTraitButton);
constexpr int64_t kTraitLink = static_cast<int64_t>(AccessibilityTraitLink);
constexpr int64_t kTraitImage = static_cast<int64_t>(AccessibilityTraitImage);
constexpr int64_t kTraitSelected = static_cast<int64_t>(AccessibilityTraitSelected);
constexpr int64_t kTraitPlaysSound = static_cast<int64_t>(AccessibilityTraitPlaysSound);
constexpr int64_t kTraitKeyboardKey = static_cast<int64_t>(AccessibilityTraitKeyboardKey);
constexpr int64_t kTraitStaticText = static_cast<int64_t>(AccessibilityTraitStaticText);
constexpr int64_t kTraitSummaryElement = static_cast<int64_t>(AccessibilityTraitSummaryElement);
constexpr int64_t kTraitNotEnabled = static_cast<int64_t>(AccessibilityTraitNotEnabled);
constexpr int64_t kTraitUpdatesFrequently = static_cast<int64_t>(AccessibilityTraitUpdatesFrequently);
constexpr int64_t kTraitSearchField = static_cast<int64_t>(AccessibilityTraitSearchField);
constexpr int64_t kTraitStartsMediaSession = static_cast<int64_t>(AccessibilityTraitStartsMediaSession);
constexpr int64_t kTraitAdjustable = static_cast<int64_t>(AccessibilityTraitAdjustable);
constexpr int64_t kTraitAllowsDirectInteraction = static_cast<int64_t>(AccessibilityTraitAllowsDirectInteraction);
constexpr int64_t kTraitCausesPageTurn = static_cast<int64_t>(AccessibilityTraitCausesPageTurn);
constexpr int64_t kTraitTabBar = static_cast<int64_t>(AccessibilityTraitTabBar);
constexpr int64_t kTraitHeader = static_cast<int64_t>(AccessibilityTraitHeader);
constexpr int64_t kTraitSwitch = static_cast<int64_t>(AccessibilityTraitSwitch);
// Every bit set. Once the option-set converters reinterpret the combined value as uint64_t it
// becomes UINT64_MAX, and ORing any other code into it leaves it unchanged.
constexpr int64_t kAllBits = -1;

} // namespace

// Gives the table code for value, or defaultValue. Null, any value that is neither number, bool
// nor string, and a string naming no entry all give the default without logging. Only a number
// that matches nothing is logged. The result is always either a table code or defaultValue.
int64_t ZPRConvert::lookUpEnumValue(const char* typeName, const ZPREnumTable& table, int64_t defaultValue, const dynamic& value)
{
    if (value.isNull())
        return defaultValue;
    // Numbers and bools are treated as codes. A non-integer is read with ZPRNumberReading and
    // clamped into int64_t. It counts only when that integer converts back to exactly the same
    // double, so 1.5 never matches code 1. The default is accepted alongside the table codes.
    if (value.isNumber() || value.isBool()) {
        int64_t number = value.isInt() ? value.getInt() : ZPRSaturatingCast<int64_t>(ZPRNumberReading(value));
        bool known = number == defaultValue && (value.isInt() || static_cast<double>(number) == ZPRNumberReading(value));
        for (const auto& entry : table)
            known = known || (entry.second == number && (value.isInt() || static_cast<double>(number) == ZPRNumberReading(value)));
        if (known)
            return number;
        // Reached only by a number that is neither a table code nor the default. For example, 9
        // for NSTextAlignment logs "Invalid NSTextAlignment '9'. should be one of: (4, 0, 1, 2,
        // 3)" and returns 4.
        ZPRLogError("Invalid %s '%s'. should be one of: %s", typeName, ZPRDescribeValue(value).c_str(), tableValues(table).c_str());
        return defaultValue;
    }
    if (value.isString()) {
        // A whole-name comparison in table order. Where two names share a code, either one gives
        // that code.
        for (const auto& entry : table) {
            if (entry.first == value.getString())
                return entry.second;
        }
    }
    return defaultValue;
}

// Builds an option set. A value that is not a list is looked up as a single name or code. A list
// ORs the code of each element, so ["link", "address"] gives 2 | 4 = 6 for the data detectors. An
// element that matches nothing contributes defaultValue, not zero.
int64_t ZPRConvert::combineEnumValues(const char* typeName, const ZPREnumTable& table, int64_t defaultValue, const dynamic& value)
{
    if (!value.isArray())
        return lookUpEnumValue(typeName, table, defaultValue, value);
    // Without this check an empty list would give 0 instead of the default.
    if (value.empty())
        return defaultValue;
    int64_t combined = 0;
    for (const dynamic& element : value.getArray())
        combined |= lookUpEnumValue(typeName, table, defaultValue, element);
    return combined;
}

int64_t ZPRConvert::NSURLRequestCachePolicy(const dynamic& value)
{
    // Unknown input and null give 0, the same code as "default".
    static const ZPREnumTable table { { "default", 0 }, { "reload", 1 }, { "force-cache", 2 }, { "only-if-cached", 3 } };
    return lookUpEnumValue("NSURLRequestCachePolicy", table, 0, value);
}

int64_t ZPRConvert::NSLineBreakMode(const dynamic& value)
{
    // The default 4 is the "tail" entry. "wordWrapping" is listed last but has code 0.
    static const ZPREnumTable table { { "clip", 2 }, { "head", 3 }, { "tail", 4 }, { "middle", 5 }, { "wordWrapping", 0 } };
    return lookUpEnumValue("NSLineBreakMode", table, 4, value);
}

int64_t ZPRConvert::NSTextAlignment(const dynamic& value)
{
    // Null and unknown names fall back to 4, the "auto" entry, not to "left".
    static const ZPREnumTable table { { "auto", 4 }, { "left", 0 }, { "center", 1 }, { "right", 2 }, { "justify", 3 } };
    return lookUpEnumValue("NSTextAlignment", table, 4, value);
}

int64_t ZPRConvert::NSUnderlineStyle(const dynamic& value)
{
    // Only these four codes or the default 1 come back. A number in between, such as 2, is logged
    // and gives 1.
    static const ZPREnumTable table { { "solid", 1 }, { "double", 9 }, { "dotted", 257 }, { "dashed", 513 } };
    return lookUpEnumValue("NSUnderlineStyle", table, 1, value);
}

int64_t ZPRConvert::ZPRBorderStyle(const dynamic& value)
{
    static const ZPREnumTable table { { "solid", 1 }, { "dotted", 2 }, { "dashed", 3 } };
    return lookUpEnumValue("ZPRBorderStyle", table, 1, value);
}

int64_t ZPRConvert::ZPRBorderCurve(const dynamic& value)
{
    static const ZPREnumTable table { { "circular", 1 }, { "continuous", 0 } };
    return lookUpEnumValue("ZPRBorderCurve", table, 1, value);
}

int64_t ZPRConvert::ZPRTextDecorationLineType(const dynamic& value)
{
    static const ZPREnumTable table { { "none", 0 }, { "underline", 1 }, { "line-through", 2 }, { "underline line-through", 3 } };
    return lookUpEnumValue("ZPRTextDecorationLineType", table, 0, value);
}

int64_t ZPRConvert::NSWritingDirection(const dynamic& value)
{
    // -1 is both a real code ("auto") and the default, so null gives -1.
    static const ZPREnumTable table { { "auto", -1 }, { "ltr", 0 }, { "rtl", 1 } };
    return lookUpEnumValue("NSWritingDirection", table, -1, value);
}

int64_t ZPRConvert::NSLineBreakStrategy(const dynamic& value)
{
    // The code 0 is shared by "none" and the default.
    static const ZPREnumTable table { { "none", 0 }, { "standard", 0xFFFF }, { "hangul-word", 2 }, { "push-out", 1 } };
    return lookUpEnumValue("NSLineBreakStrategy", table, 0, value);
}

int64_t ZPRConvert::UITextAutocapitalizationType(const dynamic& value)
{
    static const ZPREnumTable table { { "none", 0 }, { "words", 1 }, { "sentences", 2 }, { "characters", 3 } };
    return lookUpEnumValue("UITextAutocapitalizationType", table, 2, value);
}

int64_t ZPRConvert::UITextFieldViewMode(const dynamic& value)
{
    static const ZPREnumTable table { { "never", 0 }, { "while-editing", 1 }, { "unless-editing", 2 }, { "always", 3 } };
    return lookUpEnumValue("UITextFieldViewMode", table, 0, value);
}

int64_t ZPRConvert::UIKeyboardType(const dynamic& value)
{
    // "numeric" is an alias that yields the same 8 as "decimal-pad".
    static const ZPREnumTable table { { "default", 0 }, { "ascii-capable", 1 }, { "numbers-and-punctuation", 2 }, { "url", 3 },
        { "number-pad", 4 }, { "phone-pad", 5 }, { "name-phone-pad", 6 }, { "email-address", 7 }, { "decimal-pad", 8 }, { "twitter", 9 },
        { "web-search", 10 }, { "numeric", 8 }, { "ascii-capable-number-pad", 11 } };
    return lookUpEnumValue("UIKeyboardType", table, 0, value);
}

uint64_t ZPRConvert::UIDataDetectorTypes(const dynamic& value)
{
    // "none" adds no bit, so ["none", "link"] gives 2. "all" is kAllBits and swamps any other
    // element.
    static const ZPREnumTable table { { "phoneNumber", 1 }, { "link", 2 }, { "address", 4 }, { "calendarEvent", 8 }, { "none", 0 },
        { "all", kAllBits } };
    // The OR is done on int64_t and only then reinterpreted as unsigned, so kAllBits comes out as
    // UINT64_MAX.
    return static_cast<uint64_t>(combineEnumValues("UIDataDetectorTypes", table, 1, value));
}

uint64_t ZPRConvert::WKDataDetectorTypes(const dynamic& value)
{
    static const ZPREnumTable table { { "phoneNumber", 1 }, { "link", 2 }, { "address", 4 }, { "calendarEvent", 8 },
        { "trackingNumber", 16 }, { "flightNumber", 32 }, { "lookupSuggestion", 64 }, { "none", 0 }, { "all", kAllBits } };
    return static_cast<uint64_t>(combineEnumValues("WKDataDetectorTypes", table, 1, value));
}

int64_t ZPRConvert::UIKeyboardAppearance(const dynamic& value)
{
    static const ZPREnumTable table { { "default", 0 }, { "light", 2 }, { "dark", 1 } };
    return lookUpEnumValue("UIKeyboardAppearance", table, 0, value);
}

int64_t ZPRConvert::UIReturnKeyType(const dynamic& value)
{
    static const ZPREnumTable table { { "default", 0 }, { "go", 1 }, { "google", 2 }, { "join", 3 }, { "next", 4 }, { "route", 5 },
        { "search", 6 }, { "send", 7 }, { "yahoo", 8 }, { "done", 9 }, { "emergency-call", 10 } };
    return lookUpEnumValue("UIReturnKeyType", table, 0, value);
}

int64_t ZPRConvert::UIViewContentMode(const dynamic& value)
{
    // "cover", "contain" and "stretch" are aliases for 2, 1 and 0. The default 2 is the same code
    // as "cover".
    static const ZPREnumTable table { { "scale-to-fill", 0 }, { "scale-aspect-fit", 1 }, { "scale-aspect-fill", 2 }, { "redraw", 3 },
        { "center", 4 }, { "top", 5 }, { "bottom", 6 }, { "left", 7 }, { "right", 8 }, { "top-left", 9 }, { "top-right", 10 },
        { "bottom-left", 11 }, { "bottom-right", 12 }, { "cover", 2 }, { "contain", 1 }, { "stretch", 0 } };
    return lookUpEnumValue("UIViewContentMode", table, 2, value);
}

int64_t ZPRConvert::UIBarStyle(const dynamic& value)
{
    // "black" and "blackOpaque" both give 1.
    static const ZPREnumTable table { { "default", 0 }, { "black", 1 }, { "blackOpaque", 1 }, { "blackTranslucent", 2 } };
    return lookUpEnumValue("UIBarStyle", table, 0, value);
}

int64_t ZPRConvert::CGLineJoin(const dynamic& value)
{
    static const ZPREnumTable table { { "miter", 0 }, { "round", 1 }, { "bevel", 2 } };
    return lookUpEnumValue("CGLineJoin", table, 0, value);
}

int64_t ZPRConvert::CGLineCap(const dynamic& value)
{
    static const ZPREnumTable table { { "butt", 0 }, { "round", 1 }, { "square", 2 } };
    return lookUpEnumValue("CGLineCap", table, 0, value);
}

bool ZPRConvert::css_backface_visibility_t(const dynamic& value)
{
    static const ZPREnumTable table { { "hidden", 0 }, { "visible", 1 } };
    // Gives true for visible. "hidden" maps to 0, and the default 1 makes null or an unknown name
    // count as visible.
    return lookUpEnumValue("css_backface_visibility_t", table, 1, value) != 0;
}

zephra::YGOverflow ZPRConvert::YGOverflow(const dynamic& value)
{
    static const ZPREnumTable table { { "visible", 0 }, { "hidden", 1 }, { "scroll", 2 } };
    // The cast only ever receives 0, 1 or 2, since the table holds those codes and the default is
    // 0.
    return static_cast<zephra::YGOverflow>(lookUpEnumValue("YGOverflow", table, 0, value));
}

zephra::YGDisplay ZPRConvert::YGDisplay(const dynamic& value)
{
    static const ZPREnumTable table { { "flex", 0 }, { "none", 1 } };
    return static_cast<zephra::YGDisplay>(lookUpEnumValue("YGDisplay", table, 0, value));
}

zephra::YGFlexDirection ZPRConvert::YGFlexDirection(const dynamic& value)
{
    static const ZPREnumTable table { { "column", 0 }, { "column-reverse", 1 }, { "row", 2 }, { "row-reverse", 3 } };
    return static_cast<zephra::YGFlexDirection>(lookUpEnumValue("YGFlexDirection", table, 0, value));
}

zephra::YGJustify ZPRConvert::YGJustify(const dynamic& value)
{
    static const ZPREnumTable table { { "flex-start", 0 }, { "center", 1 }, { "flex-end", 2 }, { "space-between", 3 },
        { "space-around", 4 }, { "space-evenly", 5 } };
    return static_cast<zephra::YGJustify>(lookUpEnumValue("YGJustify", table, 0, value));
}

zephra::YGAlign ZPRConvert::YGAlign(const dynamic& value)
{
    static const ZPREnumTable table { { "auto", 0 }, { "flex-start", 1 }, { "center", 2 }, { "flex-end", 3 }, { "stretch", 4 },
        { "baseline", 5 }, { "space-between", 6 }, { "space-around", 7 } };
    // The default 1 is "flex-start", not "auto" (0).
    return static_cast<zephra::YGAlign>(lookUpEnumValue("YGAlign", table, 1, value));
}

zephra::YGDirection ZPRConvert::YGDirection(const dynamic& value)
{
    static const ZPREnumTable table { { "inherit", 0 }, { "ltr", 1 }, { "rtl", 2 } };
    return static_cast<zephra::YGDirection>(lookUpEnumValue("YGDirection", table, 0, value));
}

zephra::YGPositionType ZPRConvert::YGPositionType(const dynamic& value)
{
    static const ZPREnumTable table { { "static", 0 }, { "relative", 1 }, { "absolute", 2 } };
    // The default 1 is "relative".
    return static_cast<zephra::YGPositionType>(lookUpEnumValue("YGPositionType", table, 1, value));
}

zephra::YGWrap ZPRConvert::YGWrap(const dynamic& value)
{
    static const ZPREnumTable table { { "nowrap", 0 }, { "wrap", 1 }, { "wrap-reverse", 2 } };
    return static_cast<zephra::YGWrap>(lookUpEnumValue("YGWrap", table, 0, value));
}

int64_t ZPRConvert::ZPRPointerEvents(const dynamic& value)
{
    static const ZPREnumTable table { { "auto", 0 }, { "none", 1 }, { "box-none", 2 }, { "box-only", 3 } };
    return lookUpEnumValue("ZPRPointerEvents", table, 0, value);
}

int64_t ZPRConvert::ZPRAnimationType(const dynamic& value)
{
    static const ZPREnumTable table { { "spring", 0 }, { "linear", 1 }, { "easeIn", 2 }, { "easeOut", 3 }, { "easeInEaseOut", 4 },
        { "keyboard", 5 } };
    // The default 4 is "easeInEaseOut".
    return lookUpEnumValue("ZPRAnimationType", table, 4, value);
}

uint64_t ZPRConvert::UIAccessibilityTraits(const dynamic& value)
{
    // Roles with no matching platform trait map to 0, so they are accepted without being logged
    // and add no bit. "imagebutton" carries two bits, while "togglebutton" and "progressbar" reuse
    // the button and frequent-updates bits.
    static const ZPREnumTable table { { "none", 0 }, { "button", kTraitButton }, { "togglebutton", kTraitButton }, { "link", kTraitLink },
        { "header", kTraitHeader }, { "search", kTraitSearchField }, { "image", kTraitImage }, { "imagebutton", kTraitImage | kTraitButton },
        { "selected", kTraitSelected }, { "plays", kTraitPlaysSound }, { "key", kTraitKeyboardKey }, { "keyboardkey", kTraitKeyboardKey },
        { "text", kTraitStaticText }, { "summary", kTraitSummaryElement }, { "disabled", kTraitNotEnabled },
        { "frequentUpdates", kTraitUpdatesFrequently }, { "startsMedia", kTraitStartsMediaSession }, { "adjustable", kTraitAdjustable },
        { "allowsDirectInteraction", kTraitAllowsDirectInteraction }, { "pageTurn", kTraitCausesPageTurn },
        { "progressbar", kTraitUpdatesFrequently }, { "tabbar", kTraitTabBar }, { "switch", kTraitSwitch }, { "alert", 0 },
        { "checkbox", 0 }, { "combobox", 0 }, { "menu", 0 }, { "menubar", 0 }, { "menuitem", 0 }, { "radio", 0 }, { "radiogroup", 0 },
        { "scrollbar", 0 }, { "spinbutton", 0 }, { "tab", 0 }, { "tablist", 0 }, { "timer", 0 }, { "toolbar", 0 }, { "list", 0 },
        { "grid", 0 } };
    // A list ORs the traits of its roles. Because the default is 0, an unknown role adds nothing.
    return static_cast<uint64_t>(combineEnumValues("UIAccessibilityTraits", table, 0, value));
}

} // namespace zephra

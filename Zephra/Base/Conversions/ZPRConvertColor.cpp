/*
 * Turns script colour values into ZPRColor: arrays of components from 0 to 1, 0xAARRGGBB numbers,
 * or objects that name a semantic colour or give light and dark variants. Names go first to an
 * application provider set by ZPRSetNamedColorProvider, then to a table built once from
 * kSemanticColors. The provider is shared state guarded by a mutex; lookups copy it under the lock
 * and call it outside. CGColor and the array operations build on UIColor, and CGColor resolves the
 * result against the current appearance.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"

#include "Zephra/Base/Conversions/ZPRConvertList.h"
#include "Zephra/Base/Conversions/ZPRNumberCast.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace zephra {

namespace {

// A semantic colour: the light colour (the fallback the application gets where the system has no
// such colour) and the dark appearance's colour.
struct SemanticColor {
    const char* name;
    uint32_t light;
    uint32_t dark;
};

// The semantic colour table. Every name is also accepted without its trailing "Color".
constexpr SemanticColor kSemanticColors[] = {
    { "labelColor", 0xFF000000, 0xFFFFFFFF },
    { "secondaryLabelColor", 0x993C3C43, 0x99EBEBF5 },
    { "tertiaryLabelColor", 0x4C3C3C43, 0x4CEBEBF5 },
    { "quaternaryLabelColor", 0x2D3C3C43, 0x2DEBEBF5 },
    { "systemFillColor", 0x33787880, 0x5C787880 },
    { "secondarySystemFillColor", 0x28787880, 0x52787880 },
    { "tertiarySystemFillColor", 0x1E767680, 0x3D767680 },
    { "quaternarySystemFillColor", 0x14747480, 0x2E767680 },
    { "placeholderTextColor", 0x4C3C3C43, 0x4CEBEBF5 },
    { "systemBackgroundColor", 0xFFFFFFFF, 0xFF000000 },
    { "secondarySystemBackgroundColor", 0xFFF2F2F7, 0xFF1C1C1E },
    { "tertiarySystemBackgroundColor", 0xFFFFFFFF, 0xFF2C2C2E },
    { "systemGroupedBackgroundColor", 0xFFF2F2F7, 0xFF000000 },
    { "secondarySystemGroupedBackgroundColor", 0xFFFFFFFF, 0xFF1C1C1E },
    { "tertiarySystemGroupedBackgroundColor", 0xFFF2F2F7, 0xFF2C2C2E },
    { "systemGrayColor", 0xFF8E8E93, 0xFF8E8E93 },
    { "systemGray2Color", 0xFFAEAEB2, 0xFF636366 },
    { "systemGray3Color", 0xFFC7C7CC, 0xFF48484A },
    { "systemGray4Color", 0xFFD1D1D6, 0xFF3A3A3C },
    { "systemGray5Color", 0xFFE5E5EA, 0xFF2C2C2E },
    { "systemGray6Color", 0xFFF2F2F7, 0xFF1C1C1E },
    { "clearColor", 0x00000000, 0x00000000 },
    { "separatorColor", 0x493C3C43, 0x99545458 },
    { "opaqueSeparatorColor", 0xFFC6C6C8, 0xFF38383A },
    { "linkColor", 0xFF007AFF, 0xFF0984FF },
    { "darkTextColor", 0xFF000000, 0xFF000000 },
    { "lightTextColor", 0x99FFFFFF, 0x99FFFFFF },
    { "systemBlueColor", 0xFF007AFF, 0xFF0A84FF },
    { "systemBrownColor", 0xFFA2845E, 0xFFAC8E68 },
    { "systemGreenColor", 0xFF34C759, 0xFF30D158 },
    { "systemIndigoColor", 0xFF5856D6, 0xFF5E5CE6 },
    { "systemOrangeColor", 0xFFFF9500, 0xFFFF9F0A },
    { "systemPinkColor", 0xFFFF2D55, 0xFFFF375F },
    { "systemPurpleColor", 0xFFAF52DE, 0xFFBF5AF2 },
    { "systemRedColor", 0xFFFF3B30, 0xFFFF453A },
    { "systemTealColor", 0xFF5AC8FA, 0xFF64D2FF },
    { "systemYellowColor", 0xFFFFCC00, 0xFFFFD60A },
};

const std::map<std::string, ZPRColor>& semanticColors()
{
    // The map is allocated on the first call and never freed; C++ runs a function-local static
    // initializer once, even when first calls come from several threads at the same time.
    static const auto* s_colors = [] {
        auto* colors = new std::map<std::string, ZPRColor>;
        for (const SemanticColor& entry : kSemanticColors) {
            // Entries whose light and dark values are equal become a plain colour rather than a
            // dynamic one.
            ZPRColor color = entry.light == entry.dark ? ZPRColor(ZPRRGBA::fromARGB(entry.light))
                                                       : ZPRColor::dynamicColor(ZPRRGBA::fromARGB(entry.light), ZPRRGBA::fromARGB(entry.dark));
            std::string name = entry.name;
            colors->emplace(name, color);
            // Also registers the name without its last five characters, which removes "Color" from
            // every table name, so "labelColor" is found as "label" too.
            colors->emplace(name.substr(0, name.size() - 5), color);
        }
        return colors;
    }();
    return *s_colors;
}

// Every accepted name, sorted without regard to case, joined with ", ".
const std::string& semanticColorNames()
{
    // Built once from the map's keys, so both spellings of every name appear.
    static const std::string s_names = [] {
        std::vector<std::string> names;
        for (const auto& [name, color] : semanticColors())
            names.push_back(name);
        auto lower = [](std::string text) {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        // Compares lower-cased copies, so the order ignores case; stable_sort keeps the map's byte
        // order among names that differ only in case.
        std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : ", ") + name;
        return joined;
    }();
    return s_names;
}

// Holds the application's lookup. ZPRSetNamedColorProvider replaces it, and colorNamed reads it
// from any thread.
struct NamedColorProvider {
    std::mutex lock;
    std::function<std::optional<ZPRColor>(const std::string&)> provider; // Guarded by lock.
};

NamedColorProvider& namedColorProvider()
{
    // Allocated once and never freed, like the colour map.
    static auto* s_provider = new NamedColorProvider;
    return *s_provider;
}

std::optional<ZPRColor> colorNamed(const std::string& name)
{
    // The provider is copied under the lock and called after the lock is released, so a slow
    // provider does not block setters. A provider that calls ZPRSetNamedColorProvider also does
    // not deadlock on the non-recursive std::mutex.
    std::function<std::optional<ZPRColor>(const std::string&)> provider;
    {
        std::lock_guard lock(namedColorProvider().lock);
        provider = namedColorProvider().provider;
    }
    // The application's answer wins; when it gives nullopt, or no provider is set, the semantic
    // table is tried.
    if (provider) {
        if (auto color = provider(name))
            return color;
    }
    auto found = semanticColors().find(name);
    if (found != semanticColors().end())
        return found->second;
    return std::nullopt;
}

double component(const dynamic& list, size_t index, double fallback)
{
    // get_ptr gives null past the end of the list, so short lists take the fallback.
    const dynamic* element = list.get_ptr(index);
    return element ? ZPRNumberReading(*element) : fallback;
}

} // namespace

void ZPRSetNamedColorProvider(std::function<std::optional<ZPRColor>(const std::string& name)> provider)
{
    std::lock_guard lock(namedColorProvider().lock);
    namedColorProvider().provider = std::move(provider);
}

std::optional<ZPRColor> ZPRConvert::UIColor(const dynamic& value)
{
    switch (value.type()) {
    case dynamic::Type::Null:
        return std::nullopt;
    case dynamic::Type::Array:
        // Components from 0 to 1; missing ones count as 0 and a missing alpha as 1.
        return ZPRColor({ component(value, 0, 0), component(value, 1, 0), component(value, 2, 0), component(value, 3, 1) });
    case dynamic::Type::Int64:
    case dynamic::Type::Double:
    case dynamic::Type::Bool: {
        // 0xAARRGGBB; negative numbers come from the script's 32-bit signed view of the same bits.
        int64_t bits = value.isInt() ? value.getInt() : ZPRSaturatingCast<int64_t>(ZPRNumberReading(value));
        return ZPRColor(ZPRRGBA::fromARGB(static_cast<uint32_t>(bits)));
    }
    case dynamic::Type::Object:
        break;
    default:
        // Texts are refused here, and the target text adds a hint to the message.
        logConvertError(value, "a UIColor. Did you forget to call processColor() on the JS side?");
        return std::nullopt;
    }

    // "semantic" is checked before "dynamic", so an object with both keys is read as semantic.
    if (const dynamic* semantic = value.get_ptr("semantic")) {
        if (semantic->isString()) {
            if (auto color = colorNamed(semantic->getString()))
                return color;
            logConvertError(value, "a UIColor.  Expected one of the following values: " + semanticColorNames());
            return std::nullopt;
        }
        if (semantic->isArray()) {
            // The first text that names a known colour wins; elements that are not texts are
            // skipped.
            for (const dynamic& name : semantic->getArray()) {
                if (!name.isString())
                    continue;
                if (auto color = colorNamed(name.getString()))
                    return color;
            }
            logConvertError(value, "a UIColor.  None of the names in the array were one of the following values: " + semanticColorNames());
            return std::nullopt;
        }
        logConvertError(value, "a UIColor.  Expected either a single name or an array of names but got something else.");
        return std::nullopt;
    }
    if (const dynamic* appearances = value.get_ptr("dynamic")) {
        // Light and dark are converted by recursion, so each may be any accepted form, including a
        // semantic object.
        auto light = UIColor(appearances->getDefault("light"));
        auto dark = UIColor(appearances->getDefault("dark"));
        // Both variants are required; a missing or unconvertible one fails the whole colour.
        if (!light || !dark) {
            logConvertError(value, "a UIColor. Expected an iOS dynamic appearance aware color.");
            return std::nullopt;
        }
        // High-contrast variants are optional, and one that is present but cannot be converted is
        // passed on as nullopt.
        const dynamic* highContrastLight = appearances->get_ptr("highContrastLight");
        const dynamic* highContrastDark = appearances->get_ptr("highContrastDark");
        return ZPRColor::dynamicColor(*light, *dark, highContrastLight ? UIColor(*highContrastLight) : std::nullopt,
            highContrastDark ? UIColor(*highContrastDark) : std::nullopt);
    }
    logConvertError(value, "a UIColor. Expected an iOS semantic color or dynamic appearance aware color.");
    return std::nullopt;
}

std::optional<std::vector<ZPRColor>> ZPRConvert::UIColorArray(const dynamic& value)
{
    // UIColor answers nullopt for a bad element, which ZPRConvertList handles under the Skip rule.
    return ZPRConvertList<ZPRColor>(value, "UIColorArray", ZPRBadElement::Skip, [](const dynamic& element) { return UIColor(element); });
}

std::optional<ZPRRGBA> ZPRConvert::CGColor(const dynamic& value)
{
    auto color = UIColor(value);
    if (!color)
        return std::nullopt;
    // Resolution happens at call time, so a dynamic colour yields the variant for the appearance
    // current at that moment.
    return color->resolvedColor(ZPRCurrentColorAppearance());
}

std::optional<std::vector<ZPRRGBA>> ZPRConvert::CGColorArray(const dynamic& value)
{
    // An element that gives no colour is left out rather than inserted empty.
    return ZPRConvertList<ZPRRGBA>(value, "CGColorArray", ZPRBadElement::Skip, [](const dynamic& element) { return CGColor(element); });
}

} // namespace zephra

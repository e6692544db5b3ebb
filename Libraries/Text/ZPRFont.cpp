/*
 * Resolves a run's font from script values: it starts from a base font or the system font at 14
 * points, applies the given size, multiplier, family, style and weight, then searches the family's
 * faces for the nearest match. The system font per (size, weight), the face names per family and
 * the system family name are cached behind one mutex. Each lookup first compares the catalog's
 * configuration generation and empties all three caches when it has moved. The lock is not held
 * while a font is created, so two threads may both build the same entry; the later insert simply
 * replaces the earlier one.
 */
#include "Libraries/Text/ZPRFont.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/text/FontCatalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zephra {

namespace {

constexpr double kDefaultFontSize = 14;

struct FontCaches {
    std::mutex lock;
    // Both are dropped when the font configuration changes generation.
    unsigned generation = 0; // Guarded by lock.
    // Keyed by the exact doubles, so 17 and 17.0001 are separate entries.
    std::map<std::pair<double, double>, Font> systemFonts; // Guarded by lock; by (size, weight).
    std::unordered_map<std::string, std::vector<std::string>> fontNamesByFamily; // Guarded by lock.
    std::optional<std::string> systemFamily; // Guarded by lock; read once per generation.
};

FontCaches& caches()
{
    static FontCaches s_caches;
    return s_caches;
}

// Drops every cached entry when the configuration changed since they were made.
void refreshLocked(FontCaches& c)
{
    // Callers must hold c.lock.
    unsigned generation = FontCatalog::configurationGeneration();
    if (generation == c.generation)
        return;
    c.generation = generation;
    c.systemFonts.clear();
    c.fontNamesByFamily.clear();
    c.systemFamily.reset();
}

std::string systemFamilyName()
{
    FontCaches& c = caches();
    std::lock_guard lock(c.lock);
    refreshLocked(c);
    if (!c.systemFamily)
        c.systemFamily = Font::systemFont(kDefaultFontSize).familyName();
    return *c.systemFamily;
}

Font cachedSystemFont(double size, double weight)
{
    FontCaches& c = caches();
    {
        std::lock_guard lock(c.lock);
        refreshLocked(c);
        // A hit returns while the lock is held; a miss releases it before the font is built.
        auto found = c.systemFonts.find({ size, weight });
        if (found != c.systemFonts.end())
            return found->second;
    }
    Font font = Font::systemFont(size, weight);
    std::lock_guard lock(c.lock);
    c.systemFonts.insert_or_assign({ size, weight }, font);
    return font;
}

std::vector<std::string> cachedFontNames(const std::string& family)
{
    FontCaches& c = caches();
    {
        std::lock_guard lock(c.lock);
        refreshLocked(c);
        auto found = c.fontNamesByFamily.find(family);
        if (found != c.fontNamesByFamily.end())
            return found->second;
    }
    std::vector<std::string> names = FontCatalog::fontNames(family);
    std::lock_guard lock(c.lock);
    c.fontNamesByFamily.insert_or_assign(family, names);
    return names;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    // A suffix longer than the text can never match.
    if (suffix.size() > text.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

double ZPRFont::fontWeight(const std::string& name)
{
    static const std::unordered_map<std::string, double> table {
        { "normal", FontWeight::Regular },
        { "bold", FontWeight::Bold },
        { "100", FontWeight::UltraLight },
        { "200", FontWeight::Thin },
        { "300", FontWeight::Light },
        { "400", FontWeight::Regular },
        { "500", FontWeight::Medium },
        { "600", FontWeight::Semibold },
        { "700", FontWeight::Bold },
        { "800", FontWeight::Heavy },
        { "900", FontWeight::Black },
    };
    auto found = table.find(name);
    // Unknown texts such as "heavy-ish", as well as the empty string, give regular; "bold" and
    // "700" both give bold.
    return found == table.end() ? FontWeight::Regular : found->second;
}

bool ZPRFont::fontStyleIsItalic(const std::string& name)
{
    return name == "italic" || name == "oblique";
}

std::vector<FontFeature> ZPRFont::fontFeatures(const std::vector<std::string>& variantNames)
{
    // Built once, on first use, by the lambda.
    static const std::unordered_map<std::string, std::pair<int, int>> table = [] {
        std::unordered_map<std::string, std::pair<int, int>> selectors {
            { "small-caps", { 37, 1 } },
            { "oldstyle-nums", { 21, 0 } },
            { "lining-nums", { 21, 1 } },
            { "tabular-nums", { 6, 0 } },
            { "proportional-nums", { 6, 1 } },
        };
        static const char* const kNumbers[] = { "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
            "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty" };
        for (int n = 1; n <= 20; ++n)
            selectors.emplace(std::string("stylistic-") + kNumbers[n - 1], std::pair { 35, 2 * n });
        return selectors;
    }();
    std::vector<FontFeature> features;
    // Output keeps the input order and is not deduplicated; names missing from the table, and
    // selectors for which fontFeatureForSelector returns nothing, are dropped.
    for (const std::string& name : variantNames) {
        auto found = table.find(name);
        if (found == table.end())
            continue;
        if (std::optional<FontFeature> feature = fontFeatureForSelector(found->second.first, found->second.second))
            features.push_back(*feature);
    }
    return features;
}

double ZPRFont::weightOfFont(const Font& font)
{
    static const std::pair<std::string_view, double> kSuffixes[] = {
        { "normal", FontWeight::Regular },
        { "ultralight", FontWeight::UltraLight },
        { "thin", FontWeight::Thin },
        { "light", FontWeight::Light },
        { "regular", FontWeight::Regular },
        { "medium", FontWeight::Medium },
        { "semibold", FontWeight::Semibold },
        { "demibold", FontWeight::Semibold },
        { "extrabold", FontWeight::Heavy },
        { "ultrabold", FontWeight::Heavy },
        { "bold", FontWeight::Bold },
        { "heavy", FontWeight::Heavy },
        { "black", FontWeight::Black },
    };
    // The first matching suffix wins, so each compound name comes before its tail: "ultralight"
    // before "light", and "semibold", "demibold", "extrabold" and "ultrabold" before "bold". A
    // name ending in "ExtraLight" has no entry of its own and matches "light".
    for (const auto& [suffix, weight] : kSuffixes) {
        if (endsWithIgnoringCase(font.fontName(), suffix))
            return weight;
    }
    return font.weight();
}

Font ZPRFont::updateFont(const std::optional<Font>& base, const std::optional<std::string>& familyGiven, double sizeGiven,
    const std::optional<std::string>& weightGiven, const std::optional<std::string>& styleGiven,
    const std::optional<std::vector<std::string>>& variant, double scaleMultiplier)
{
    // 1. Start values, from the base font when there is one.
    const std::string systemFamily = systemFamilyName();
    std::string family = systemFamily;
    double weight = FontWeight::Regular;
    bool italic = false;
    bool condensed = false;
    double size = kDefaultFontSize;
    if (base) {
        family = base->familyName().empty() ? systemFamily : base->familyName();
        // A base without a family or point size falls back to the system family or to 14 points.
        size = base->pointSize() == 0 ? kDefaultFontSize : base->pointSize();
        weight = weightOfFont(*base);
        italic = base->isItalic();
        condensed = base->isCondensed();
    }

    // 2. Size, scaled to a whole point.
    if (sizeGiven != 0 && !std::isnan(sizeGiven))
        size = sizeGiven;
    // A multiplier of 1, 0 or below leaves the size unrounded; 15 with 1.3 gives 19.5, which
    // std::round makes 20, and 15 with 0.9 gives 13.5, which becomes 14.
    if (scaleMultiplier > 0 && scaleMultiplier != 1)
        size = std::round(size * scaleMultiplier);

    // 3. Family, style and weight as given.
    if (familyGiven)
        family = *familyGiven;
    if (styleGiven)
        italic = fontStyleIsItalic(*styleGiven);
    if (weightGiven)
        weight = fontWeight(*weightGiven);

    // 4. The candidate starts as the base font.
    std::optional<Font> font = base;

    // Applied to each returned font, whichever path produced it.
    auto withVariants = [&variant](Font result) {
        // 8. Variants become feature settings of the result.
        if (variant)
            result = result.withFeatures(fontFeatures(*variant));
        return result;
    };

    // 5. The system family, from its cache.
    if (family == systemFamily || family == FontCatalog::kSystemFamilyAlias) {
        Font systemFont = cachedSystemFont(size, weight);
        // Traits are applied to a copy, so the cached upright font stays unchanged.
        if (italic || condensed)
            systemFont = systemFont.withTraits(italic, condensed);
        return withVariants(systemFont);
    }

    // 6. A family with no faces may be the name of one face.
    std::vector<std::string> names = cachedFontNames(family);
    // Such a family has no faces, so its name is tried as a face; a "DejaVuSerif-Bold" family, for
    // example, becomes DejaVu Serif with a bold weight.
    if (names.empty()) {
        if (std::optional<Font> named = Font::named(family, size)) {
            font = named;
            family = named->familyName();
            // A weight or style given explicitly wins over the face's; condensed always comes from
            // the face.
            if (!weightGiven)
                weight = weightOfFont(*named);
            if (!styleGiven)
                italic = named->isItalic();
            condensed = named->isCondensed();
            names = cachedFontNames(family);
        } else {
            ZPRLogError("Unrecognized font family '%s'", family.c_str());
            // The names list stays empty, so the face search is skipped and this font, resized
            // below, is the result.
            font = cachedSystemFont(size, weight);
        }
    }

    // 7. The face of the family with the wanted traits nearest in weight.
    double closestWeight = std::numeric_limits<double>::infinity();
    bool found = false;
    for (const std::string& name : names) {
        std::optional<Font> match = Font::named(name, size);
        // Italic and condensed must match exactly; only the weight is approximated.
        if (!match || match->isItalic() != italic || match->isCondensed() != condensed)
            continue;
        double difference = std::abs(weightOfFont(*match) - weight);
        // With a strict comparison, ties keep the earlier face in catalog order.
        if (difference < closestWeight) {
            font = match;
            closestWeight = difference;
            found = true;
        }
    }
    // With no matching face and no base font, the family's first face is used.
    if (!found && !font && !names.empty())
        font = Font::named(names.front(), size);
    if (!font)
        font = cachedSystemFont(size, weight);
    // A named face found in step 6 or the base font may be at another size.
    if (font->pointSize() != size)
        font = font->withSize(size);
    return withVariants(*font);
}

void ZPRFont::clearCachesForTesting()
{
    FontCaches& c = caches();
    std::lock_guard lock(c.lock);
    // The generation is left as it is, so the emptied caches simply refill on their next lookups.
    c.systemFonts.clear();
    c.fontNamesByFamily.clear();
    c.systemFamily.reset();
}

} // namespace zephra

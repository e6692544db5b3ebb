#pragma once

// Resolves the font of a text run from what the script set: family (or "System", or the name of
// one face), size, weight, style, feature variants and a scale multiplier, starting from a base
// font or from the system font at 14 points.
//
// Caches, for the life of the process: the system font per (size, weight), and the face names of
// each family (emptied when the font configuration changes). Both are guarded; any thread.

#include "platform/text/Font.h"

#include <optional>
#include <string>
#include <vector>

namespace zephra {

class ZPRFont {
public:
    // The font for the values given; an absent value keeps the base font's (or the default). A size
    // of 0 keeps the base size; a multiplier above 0 other than 1 scales the size, rounded to a
    // whole point.
    static Font updateFont(const std::optional<Font>& base, const std::optional<std::string>& family, double size,
        const std::optional<std::string>& weight, const std::optional<std::string>& style,
        const std::optional<std::vector<std::string>>& variant, double scaleMultiplier);

    // The weight of a face: from the end of its name ("...-Semibold"), else what the face reports.
    static double weightOfFont(const Font& font);

    // "normal", "bold", "100" ... "900" to a weight; other texts give regular.
    static double fontWeight(const std::string& name);
    // "italic" and "oblique" are italic; other texts are not.
    static bool fontStyleIsItalic(const std::string& name);
    // The OpenType features of the variant names; names not in the table are left out.
    static std::vector<FontFeature> fontFeatures(const std::vector<std::string>& variantNames);

    // Empties the caches (for tests that change the font configuration).
    static void clearCachesForTesting();
};

} // namespace zephra

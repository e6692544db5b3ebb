#pragma once

// Fonts: a face of a family at a point size, with its traits, OpenType feature settings and
// metrics, resolved through fontconfig and shaped by Pango.
//
// A Font is an immutable, cheaply copied handle; two fonts are equal when they name the same face
// description at the same size with the same features. Metrics are read the first time they are
// asked for and kept.
//
// Threading: any thread. The caches behind the static functions are guarded.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

namespace zephra {

// Weights on the OpenType scale, the standard steps of the platform's weight constants.
struct FontWeight {
    static constexpr double UltraLight = 100;
    static constexpr double Thin = 200;
    static constexpr double Light = 300;
    static constexpr double Regular = 400;
    static constexpr double Medium = 500;
    static constexpr double Semibold = 600;
    static constexpr double Bold = 700;
    static constexpr double Heavy = 800;
    static constexpr double Black = 900;
};

// One OpenType feature setting, as "tnum" = 1.
struct FontFeature {
    std::string tag;
    int value = 1;
    friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

// The OpenType feature for a platform (feature type, selector) pair, or nothing for a pair not in
// the table: small caps (37, 1) smcp; oldstyle numbers (21, 0) onum; lining numbers (21, 1) lnum;
// tabular numbers (6, 0) tnum; proportional numbers (6, 1) pnum; stylistic set n (35, 2n) ss01..ss20.
std::optional<FontFeature> fontFeatureForSelector(int type, int selector);

// In points. The descender is negative (below the baseline); lineHeight is ascender - descender
// + leading; leading is 0 for the fonts fontconfig gives.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;
    double leading = 0;
    double lineHeight = 0;
    double capHeight = 0;
    double xHeight = 0;
    double underlinePosition = 0; // Below the baseline, positive downwards.
    double underlineThickness = 0;
    double strikethroughPosition = 0; // Above the baseline, positive upwards.
    double strikethroughThickness = 0;
};

// What to look for. An empty family means the system family; a face name, when given, wins over
// family, weight and traits.
struct FontDescriptor {
    std::string family;
    std::string faceName;
    double pointSize = 14;
    double weight = FontWeight::Regular;
    bool italic = false;
    bool condensed = false;
    std::vector<FontFeature> features;
    friend bool operator==(const FontDescriptor&, const FontDescriptor&) = default;
};

class Font {
public:
    // The system family (a setting, see FontCatalog) at the size and weight.
    static Font systemFont(double pointSize, double weight = FontWeight::Regular);
    // The face whose PostScript name or full name is fontName, at the size; nothing when no
    // installed face has that name.
    static std::optional<Font> named(std::string_view fontName, double pointSize);
    // The installed face that best matches the descriptor: the named face when faceName is set,
    // else the family's face nearest in weight among those with the wanted traits. A family that
    // is not installed gives nothing.
    static std::optional<Font> matching(const FontDescriptor& descriptor);

    Font withSize(double pointSize) const;
    // The same family and weight with the traits added (never removed).
    Font withTraits(bool italic, bool condensed) const;
    // The font with these features added to its own (a later setting of a tag replaces an earlier).
    Font withFeatures(const std::vector<FontFeature>& features) const;

    const std::string& familyName() const;
    // The face's PostScript name ("DejaVuSans-Bold"); for the system font, its face's name.
    const std::string& fontName() const;
    double pointSize() const;
    double weight() const;
    bool isItalic() const;
    bool isCondensed() const;
    const std::vector<FontFeature>& features() const;
    FontDescriptor descriptor() const;
    const FontMetrics& metrics() const;

    // The Pango description of the face at the size (owned by the font, never null).
    const PangoFontDescription* pangoDescription() const;
    // "tnum=1,smcp=1", or empty without features.
    const std::string& pangoFeatures() const;

    friend bool operator==(const Font& a, const Font& b);
    size_t hash() const;

    struct Face;
    struct State;

private:
    explicit Font(std::shared_ptr<const State> state);
    std::shared_ptr<const State> m_state;
};

} // namespace zephra

/*
 * Builds immutable font states from a family, size, weight, traits and OpenType features, and
 * interns them in a process-wide cache keyed by Pango's description text plus the feature string,
 * so equal requests share one state. Every constructor path goes through makeState, which
 * normalises the inputs, and then through FontCache::intern. The fontconfig face name and the
 * metrics are computed lazily, once per state, under std::call_once. Both the shared cache and the
 * per-thread system-font cache empty themselves when the catalog's configuration generation
 * changes.
 */
#include "platform/text/Font.h"

#include "platform/text/FontCatalog.h"
#include "platform/text/FontFaces.h"
#include "platform/text/PangoThreadContext.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pango.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

namespace zephra {

// Stylistic sets take only even selectors from 2 to 40, so selector 4 gives "ss02" and selector 3
// or 42 gives nothing, as does any pair not in the switch.
std::optional<FontFeature> fontFeatureForSelector(int type, int selector)
{
    switch (type) {
    case 37:
        if (selector == 1)
            return FontFeature { "smcp", 1 };
        break;
    case 21:
        if (selector == 0)
            return FontFeature { "onum", 1 };
        if (selector == 1)
            return FontFeature { "lnum", 1 };
        break;
    case 6:
        if (selector == 0)
            return FontFeature { "tnum", 1 };
        if (selector == 1)
            return FontFeature { "pnum", 1 };
        break;
    case 35:
        if (selector >= 2 && selector <= 40 && selector % 2 == 0) {
            char tag[16];
            std::snprintf(tag, sizeof tag, "ss%02d", selector / 2);
            return FontFeature { tag, 1 };
        }
        break;
    }
    return std::nullopt;
}

// What a font is: the description Pango matches, and what it reports about itself.
struct Font::State {
    PangoFontDescription* description = nullptr;
    std::string family;
    double pointSize = 14;
    double weight = FontWeight::Regular;
    bool italic = false;
    bool condensed = false;
    std::vector<FontFeature> features;
    std::string featureString;
    std::string key; // Description and features as text: identity and hash.
    size_t hash = 0;

    mutable std::once_flag faceOnce;
    mutable std::string fontName;
    mutable std::once_flag metricsOnce;
    mutable FontMetrics metrics;

    ~State()
    {
        if (description)
            pango_font_description_free(description);
    }
};

namespace {

constexpr double kMinimumSize = 0.01;
constexpr double kMaximumSize = 10000;

PangoWeight pangoWeight(double weight)
{
    // Rounds and clamps to 100..1000 only for Pango; the state keeps the unrounded weight, so a
    // weight of 50 is stored as 50 but described to Pango as 100.
    return static_cast<PangoWeight>(std::clamp(static_cast<int>(std::lround(weight)), 100, 1000));
}

std::shared_ptr<const Font::State> makeState(std::string family, double pointSize, double weight, bool italic, bool condensed,
    std::vector<FontFeature> features)
{
    auto state = std::make_shared<Font::State>();
    // Non-finite sizes fall back to 14 before clamping, because std::clamp cannot order NaN;
    // finite sizes end up in 0.01..10000.
    if (!std::isfinite(pointSize))
        pointSize = 14;
    state->pointSize = std::clamp(pointSize, kMinimumSize, kMaximumSize);
    state->family = std::move(family);
    state->weight = std::isfinite(weight) ? std::clamp(weight, 1.0, 1000.0) : FontWeight::Regular;
    state->italic = italic;
    state->condensed = condensed;
    // A later setting of a tag replaces an earlier one.
    std::vector<FontFeature> unique;
    // Keeps each tag at its first position with its last value: tnum=1, smcp=1, tnum=0 becomes
    // tnum=0, smcp=1, and the feature string "tnum=0,smcp=1".
    for (auto& feature : features) {
        auto it = std::find_if(unique.begin(), unique.end(), [&](const FontFeature& f) { return f.tag == feature.tag; });
        if (it != unique.end())
            it->value = feature.value;
        else
            unique.push_back(std::move(feature));
    }
    state->features = std::move(unique);
    for (const auto& feature : state->features) {
        if (!state->featureString.empty())
            state->featureString += ',';
        state->featureString += feature.tag + '=' + std::to_string(feature.value);
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, state->family.c_str());
    pango_font_description_set_weight(description, pangoWeight(state->weight));
    pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(description, condensed ? PANGO_STRETCH_CONDENSED : PANGO_STRETCH_NORMAL);
    pango_font_description_set_absolute_size(description, state->pointSize * PANGO_SCALE);
    state->description = description;
    char* text = pango_font_description_to_string(description);
    // Joining the description text with the features means two states that differ only in features
    // get different keys, and both equality and hash rest on this key.
    state->key = std::string(text) + '|' + state->featureString;
    g_free(text);
    state->hash = std::hash<std::string>()(state->key);
    return state;
}

// The fontconfig face Pango will use for a description, found once per description.
std::string matchedFontName(const Font::State& state)
{
    // The reference handed back is released by FcConfigDestroy below, so the configuration stays
    // alive for this match even if the catalog replaces it meanwhile.
    FcConfig* config = FontCatalog::referenceConfiguration();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(state.family.c_str()));
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(state.weight));
    FcPatternAddInteger(pattern, FC_SLANT, state.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, state.condensed ? FC_WIDTH_CONDENSED : FC_WIDTH_NORMAL);
    // Substitution and defaults run before matching so the pattern carries the configuration's
    // fallbacks; with no match or no PostScript name the result is empty.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string name;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch && value)
        name = reinterpret_cast<const char*>(value);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return name;
}

double hbPosition(hb_font_t* font, hb_ot_metrics_tag_t tag, double scale)
{
    hb_position_t position = 0;
    hb_ot_metrics_get_position_with_fallback(font, tag, &position);
    return position * scale;
}

FontMetrics loadMetrics(const Font::State& state)
{
    FontMetrics metrics;
    PangoContext* context = threadPangoContext();
    PangoFont* font = pango_font_map_load_font(threadFontMap(), context, state.description);
    if (!font)
        return metrics;
    PangoFontMetrics* pangoMetrics = pango_font_get_metrics(font, nullptr);
    const double unit = 1.0 / PANGO_SCALE;
    metrics.ascender = pango_font_metrics_get_ascent(pangoMetrics) * unit;
    metrics.descender = -pango_font_metrics_get_descent(pangoMetrics) * unit;
    double height = pango_font_metrics_get_height(pangoMetrics) * unit;
    // Only the part of Pango's height beyond ascent plus descent becomes leading, never negative:
    // ascent 11, descent 3 and height 15 give descender -3, leading 1 and lineHeight 15.
    metrics.leading = std::max(0.0, height - (metrics.ascender - metrics.descender));
    metrics.lineHeight = metrics.ascender - metrics.descender + metrics.leading;
    // Pango measures the underline position upwards from the baseline, so the sign flips to give
    // the downward-positive value FontMetrics keeps.
    metrics.underlinePosition = -pango_font_metrics_get_underline_position(pangoMetrics) * unit;
    metrics.underlineThickness = pango_font_metrics_get_underline_thickness(pangoMetrics) * unit;
    metrics.strikethroughPosition = pango_font_metrics_get_strikethrough_position(pangoMetrics) * unit;
    metrics.strikethroughThickness = pango_font_metrics_get_strikethrough_thickness(pangoMetrics) * unit;
    pango_font_metrics_unref(pangoMetrics);
    // Cap and x heights come from the face's tables, read at the face's own units.
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font));
    // A HarfBuzz font made on the face without a scale reads positions in font units, converted by
    // pointSize / upem: upem 2048, 14 points and a cap height of 1434 give about 9.80. The max
    // with 1 avoids dividing by a zero upem.
    hb_font_t* unscaled = hb_font_create(face);
    const double scale = state.pointSize / std::max(1u, hb_face_get_upem(face));
    metrics.capHeight = hbPosition(unscaled, HB_OT_METRICS_TAG_CAP_HEIGHT, scale);
    metrics.xHeight = hbPosition(unscaled, HB_OT_METRICS_TAG_X_HEIGHT, scale);
    hb_font_destroy(unscaled);
    g_object_unref(font);
    return metrics;
}

// Made fonts, by key, so equal requests share one state (and its metrics).
class FontCache {
public:
    std::shared_ptr<const Font::State> intern(std::shared_ptr<const Font::State> state)
    {
        std::lock_guard guard(m_lock);
        // A new generation empties the map first, so states resolved against an older
        // configuration or system family are not handed out again; copies already held keep their
        // states through shared_ptr.
        if (m_generation != FontCatalog::configurationGeneration()) {
            m_states.clear();
            m_generation = FontCatalog::configurationGeneration();
        }
        // try_emplace leaves an existing entry in place, so the first state made for a key goes to
        // every later caller and the fresh one is dropped.
        auto [it, inserted] = m_states.try_emplace(state->key, state);
        if (!inserted)
            return it->second;
        // When an insert makes 4097 entries, everything but the new state is dropped; fonts
        // already made stay valid, but later equal requests build fresh states and reload their
        // lazy data.
        if (m_states.size() > kCapacity) {
            m_states.clear();
            m_states.emplace(state->key, state);
        }
        return state;
    }

private:
    static constexpr size_t kCapacity = 4096;
    std::mutex m_lock;
    unsigned m_generation = 0; // Guarded by m_lock.
    std::map<std::string, std::shared_ptr<const Font::State>, std::less<>> m_states; // Guarded by m_lock.
};

FontCache& fontCache()
{
    static FontCache* cache = new FontCache;
    return *cache;
}

} // namespace

Font::Font(std::shared_ptr<const State> state)
    : m_state(std::move(state))
{
}

Font Font::systemFont(double pointSize, double weight)
{
    // Optimization: the system font is asked for on every layout, so each thread keeps the ones
    // it made, until the configuration or the system family changes.
    struct Cached {
        unsigned generation = 0;
        std::map<std::pair<double, double>, Font> fonts;
    };
    // Per thread, so the lookup takes no lock; the entries are handles to states interned in the
    // shared cache.
    thread_local Cached cached;
    if (!std::isfinite(pointSize))
        pointSize = 14;
    if (!std::isfinite(weight))
        weight = FontWeight::Regular;
    const unsigned generation = FontCatalog::configurationGeneration();
    // This generation starts at 0 and the catalog's at 1, so the first call on each thread clears
    // the empty map and records the current value.
    if (cached.generation != generation) {
        cached.fonts.clear();
        cached.generation = generation;
    }
    // Keyed on the requested values before makeState clamps them, so sizes 0.001 and 0.005 are
    // separate entries that intern to one 0.01-point state.
    const std::pair key { pointSize, weight };
    if (auto it = cached.fonts.find(key); it != cached.fonts.end())
        return it->second;
    Font font(fontCache().intern(makeState(FontCatalog::systemFontFamily(), pointSize, weight, false, false, {})));
    if (cached.fonts.size() >= 64)
        cached.fonts.clear();
    cached.fonts.emplace(key, font);
    return font;
}

std::optional<Font> Font::named(std::string_view fontName, double pointSize)
{
    // Scans faces in catalog order, with regular weights and upright faces first, and builds the
    // first whose PostScript or full name matches case-insensitively from its first family and its
    // own weight and traits.
    auto faces = installedFaces();
    for (const auto& face : *faces) {
        if (equalIgnoringCase(face.postScriptName, fontName) || equalIgnoringCase(face.fullName, fontName)) {
            return Font(fontCache().intern(makeState(face.families.front(), pointSize, face.weight, face.italic, face.condensed, {})));
        }
    }
    return std::nullopt;
}

std::optional<Font> Font::matching(const FontDescriptor& descriptor)
{
    std::optional<Font> font;
    if (!descriptor.faceName.empty()) {
        font = named(descriptor.faceName, descriptor.pointSize);
    } else if (descriptor.family.empty() || descriptor.family == FontCatalog::kSystemFamilyAlias) {
        font = systemFont(descriptor.pointSize, descriptor.weight).withTraits(descriptor.italic, descriptor.condensed);
    } else {
        auto faces = installedFaces();
        const FaceRecord* best = nullptr;
        double bestDifference = std::numeric_limits<double>::infinity();
        for (const auto& face : *faces) {
            // Traits must match exactly, and the smallest weight difference wins. The strict
            // comparison keeps the earlier face on a tie, so with faces at 300 and 500 and 400
            // wanted, the 300 face, sorted first, is chosen.
            if (!face.hasFamily(descriptor.family) || face.italic != descriptor.italic || face.condensed != descriptor.condensed)
                continue;
            double difference = std::abs(face.weight - descriptor.weight);
            if (difference < bestDifference) {
                best = &face;
                bestDifference = difference;
            }
        }
        if (best) {
            font = Font(fontCache().intern(makeState(best->families.front(), descriptor.pointSize, best->weight, best->italic, best->condensed, {})));
        } else if (FontCatalog::hasFamily(descriptor.family)) {
            // No face with those traits: Pango slants or narrows the nearest one.
            font = Font(fontCache().intern(makeState(descriptor.family, descriptor.pointSize, descriptor.weight, descriptor.italic, descriptor.condensed, {})));
        }
    }
    if (font && !descriptor.features.empty())
        font = font->withFeatures(descriptor.features);
    return font;
}

Font Font::withSize(double pointSize) const
{
    return Font(fontCache().intern(makeState(m_state->family, pointSize, m_state->weight, m_state->italic, m_state->condensed, m_state->features)));
}

Font Font::withTraits(bool italic, bool condensed) const
{
    // If every requested trait is already set, the same handle comes back. Otherwise each trait
    // becomes the request OR the current value, so withTraits(false, false) never clears italic.
    if ((!italic || m_state->italic) && (!condensed || m_state->condensed))
        return *this;
    return Font(fontCache().intern(makeState(m_state->family, m_state->pointSize, m_state->weight, italic || m_state->italic,
        condensed || m_state->condensed, m_state->features)));
}

Font Font::withFeatures(const std::vector<FontFeature>& features) const
{
    if (features.empty())
        return *this;
    // The new features go after the existing ones, so makeState's last-value rule lets them win:
    // tnum=1 followed by tnum=0 gives tnum=0.
    std::vector<FontFeature> combined = m_state->features;
    combined.insert(combined.end(), features.begin(), features.end());
    return Font(fontCache().intern(makeState(m_state->family, m_state->pointSize, m_state->weight, m_state->italic, m_state->condensed, std::move(combined))));
}

const std::string& Font::familyName() const { return m_state->family; }
double Font::pointSize() const { return m_state->pointSize; }
double Font::weight() const { return m_state->weight; }
bool Font::isItalic() const { return m_state->italic; }
bool Font::isCondensed() const { return m_state->condensed; }
const std::vector<FontFeature>& Font::features() const { return m_state->features; }
const PangoFontDescription* Font::pangoDescription() const { return m_state->description; }
const std::string& Font::pangoFeatures() const { return m_state->featureString; }
size_t Font::hash() const { return m_state->hash; }

const std::string& Font::fontName() const
{
    // Concurrent first callers wait for a single fontconfig match; an empty result stays empty for
    // the life of the state.
    std::call_once(m_state->faceOnce, [&] { m_state->fontName = matchedFontName(*m_state); });
    return m_state->fontName;
}

FontDescriptor Font::descriptor() const
{
    return { m_state->family, {}, m_state->pointSize, m_state->weight, m_state->italic, m_state->condensed, m_state->features };
}

const FontMetrics& Font::metrics() const
{
    std::call_once(m_state->metricsOnce, [&] { m_state->metrics = loadMetrics(*m_state); });
    return m_state->metrics;
}

bool operator==(const Font& a, const Font& b)
{
    // The same state pointer is the fast path; otherwise hash and key are compared, which covers
    // separate states made for one key, for example after the cache was cleared.
    return a.m_state == b.m_state || (a.m_state->hash == b.m_state->hash && a.m_state->key == b.m_state->key);
}

} // namespace zephra

/*
 * Keeps the fontconfig configuration, the system family setting and a sorted snapshot of installed
 * faces behind one mutex, plus a generation counter that the font caches compare to drop what they
 * built from an older configuration or family. The configuration is made on first use, from the
 * file named by ZEPHRA_FONTCONFIG_FILE or else the process default, and useConfigurationFile
 * replaces it and drops the snapshot. Faces are listed lazily and shared as an immutable vector,
 * so readers keep a consistent list while it is replaced.
 */
#include "platform/text/FontCatalog.h"

#include "platform/text/FontFaces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace zephra {

namespace {

struct CatalogState {
    std::mutex lock;
    FcConfig* config = nullptr; // Guarded by lock; one reference held.
    std::string systemFamily { FontCatalog::kDefaultSystemFamily }; // Guarded by lock.
    std::shared_ptr<const std::vector<FaceRecord>> faces; // Guarded by lock; of config.
};

CatalogState& state()
{
    static CatalogState* s = new CatalogState; // Never destroyed: threads may lay out text at exit.
    return *s;
}

// Starts at 1, above the 0 the font caches start with, so each cache treats its first use as a new
// generation; it is bumped on each change of configuration or system family.
std::atomic<unsigned> s_generation { 1 };

FcConfig* loadFile(const std::string& path)
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return nullptr;
    // A parse or build failure destroys the half-made configuration and yields null, which callers
    // take as a failed load.
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) || !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

FcConfig* ensureConfigLocked(CatalogState& s)
{
    if (s.config)
        return s.config;
    if (const char* file = std::getenv("ZEPHRA_FONTCONFIG_FILE"); file && *file)
        s.config = loadFile(file);
    // The process's own configuration, loaded once and shared with Pango and cairo, which load it
    // anyway (Pango on a thread of its own as soon as a font map is made): a configuration of our
    // own would parse every configuration file a second time.
    if (!s.config)
        s.config = FcConfigReference(nullptr);
    return s.config;
}

double weightOf(FcPattern* pattern)
{
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight);
    return FcWeightToOpenTypeDouble(weight);
}

std::string stringOf(FcPattern* pattern, const char* object, int n = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<const char*>(value);
}

std::vector<FaceRecord> listFaces(FcConfig* config)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    std::vector<FaceRecord> faces;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FaceRecord face;
        for (int n = 0;; ++n) {
            std::string family = stringOf(font, FC_FAMILY, n);
            if (family.empty())
                break;
            face.families.push_back(std::move(family));
        }
        face.postScriptName = stringOf(font, FC_POSTSCRIPT_NAME);
        face.fullName = stringOf(font, FC_FULLNAME);
        // Faces lacking a family or PostScript name are skipped, since name and family lookups
        // need both.
        if (face.families.empty() || face.postScriptName.empty())
            continue;
        face.weight = weightOf(font);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        // Any slant other than roman, oblique included, counts as italic; any width below normal
        // counts as condensed.
        face.italic = slant != FC_SLANT_ROMAN;
        int width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        face.condensed = width < FC_WIDTH_NORMAL;
        faces.push_back(std::move(face));
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Regular weights first, then by distance from regular; upright and normal width first.
    std::sort(faces.begin(), faces.end(), [](const FaceRecord& a, const FaceRecord& b) {
        // Orders by distance from 400 and then by weight, so 300 precedes 500, then upright before
        // italic, normal width before condensed, then by PostScript name. That puts faces with the
        // same name and traits next to each other, so unique collapses them.
        auto key = [](const FaceRecord& f) { return std::tuple(std::abs(f.weight - 400), f.weight, f.italic, f.condensed, f.postScriptName); };
        return key(a) < key(b);
    });
    faces.erase(std::unique(faces.begin(), faces.end(),
                    [](const FaceRecord& a, const FaceRecord& b) { return a.postScriptName == b.postScriptName; }),
        faces.end());
    return faces;
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // Folds case byte by byte through std::tolower on unsigned char, so only single-byte
        // letters fold; strings of different byte lengths are never equal.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::shared_ptr<const std::vector<FaceRecord>> installedFaces()
{
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Built once per configuration under the lock; callers keep their snapshot even after
    // useConfigurationFile resets it.
    if (!s.faces)
        s.faces = std::make_shared<const std::vector<FaceRecord>>(listFaces(ensureConfigLocked(s)));
    return s.faces;
}

bool FaceRecord::hasFamily(std::string_view family) const
{
    return std::any_of(families.begin(), families.end(), [&](const std::string& f) { return equalIgnoringCase(f, family); });
}

namespace FontCatalog {

std::string systemFontFamily()
{
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.systemFamily;
}

void setSystemFontFamily(std::string family)
{
    auto& s = state();
    {
        std::lock_guard guard(s.lock);
        s.systemFamily = std::move(family);
    }
    // Fonts cached by size for the system family belong to the old one.
    s_generation.fetch_add(1);
}

std::vector<std::string> familyNames()
{
    auto faces = installedFaces();
    std::vector<std::string> names;
    // Takes each face's first family, then sorts and removes duplicates, so a family with several
    // faces appears once.
    for (const auto& face : *faces)
        names.push_back(face.families.front());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> fontNames(std::string_view family)
{
    auto faces = installedFaces();
    std::vector<std::string> names;
    for (const auto& face : *faces) {
        if (face.hasFamily(family))
            names.push_back(face.postScriptName);
    }
    return names;
}

bool hasFamily(std::string_view family)
{
    auto faces = installedFaces();
    return std::any_of(faces->begin(), faces->end(), [&](const FaceRecord& face) { return face.hasFamily(family); });
}

bool useConfigurationFile(const std::string& path)
{
    // Parsed before the lock is taken, so a failed load leaves the current configuration and
    // generation untouched.
    FcConfig* config = loadFile(path);
    if (!config)
        return false;
    auto& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.config)
            FcConfigDestroy(s.config);
        s.config = config;
        s.faces.reset();
    }
    s_generation.fetch_add(1);
    return true;
}

FcConfig* referenceConfiguration()
{
    auto& s = state();
    std::lock_guard guard(s.lock);
    FcConfig* config = ensureConfigLocked(s);
    // The caller owns this extra reference and must release it with FcConfigDestroy, as
    // matchedFontName does.
    FcConfigReference(config);
    return config;
}

unsigned configurationGeneration()
{
    return s_generation.load();
}

void load()
{
    installedFaces();
}

} // namespace FontCatalog

} // namespace zephra

#pragma once

// The installed fonts as fontconfig sees them: family names, the face names of a family, the
// family that stands for "System", and which fontconfig configuration the text system uses.
//
// Threading: any thread; the lists are cached under a lock and dropped when the configuration
// changes.

#include <string>
#include <string_view>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace zephra {

namespace FontCatalog {

// The name scripts use for the system font.
inline constexpr std::string_view kSystemFamilyAlias = "System";
inline constexpr std::string_view kDefaultSystemFamily = "DejaVu Sans";

// The family the system font is drawn from ("DejaVu Sans" unless set).
std::string systemFontFamily();
void setSystemFontFamily(std::string family);

// Every installed family, sorted.
std::vector<std::string> familyNames();
// The PostScript names of a family's faces, in a stable order (regular weights first, then by
// weight, upright before italic); empty when the family is not installed. Family names compare
// without regard to case.
std::vector<std::string> fontNames(std::string_view family);
bool hasFamily(std::string_view family);

// Makes the text system use the fonts of this fontconfig file from now on, instead of the
// machine's configuration (or the file named by ZEPHRA_FONTCONFIG_FILE when that is set). Text laid
// out before the call keeps its fonts. Returns false, changing nothing, when the file does not load.
bool useConfigurationFile(const std::string& path);
// The configuration in use, with a reference the caller must release (FcConfigDestroy).
FcConfig* referenceConfiguration();
// Incremented whenever the configuration or the system family changes; caches of fonts compare it.
unsigned configurationGeneration();
// Loads the configuration and the list of installed faces now, if not done yet, so that the first
// text laid out does not wait for them. Takes tens of milliseconds the first time: call it on a
// thread that has nothing more urgent to do.
void load();

} // namespace FontCatalog

} // namespace zephra

#pragma once

// Tests measure text with a fixed set of fonts (the DejaVu families), unhinted and with grayscale
// antialiasing, whatever the machine has installed: the fontconfig file beside this header lists
// only those. One call points the text system at it; processes started by tests (zephra-run) get
// the same by the environment variable ZEPHRA_FONTCONFIG_FILE=<pinnedFontsConfigurationPath()>,
// which CTest sets for them through ZEPHRA_PINNED_FONTS_ENV (see platform/text/CMakeLists.txt).

#include <string>

namespace zephra {

// The path of the pinned fontconfig file in the source tree.
std::string pinnedFontsConfigurationPath();
// Makes the text system use the pinned fonts; fails the calling test's process when the file
// does not load. Call before the first text is laid out.
void usePinnedFontsForTesting();

} // namespace zephra

/*
 * Points the text system at the fontconfig file whose path the build supplies as
 * ZEPHRA_PINNED_FONTS_CONF, and ends the process when it does not load.
 */
#include "platform/text/testing/PinnedFonts.h"

#include "platform/text/FontCatalog.h"

#include <cstdio>
#include <cstdlib>

namespace zephra {

std::string pinnedFontsConfigurationPath()
{
    return ZEPHRA_PINNED_FONTS_CONF;
}

void usePinnedFontsForTesting()
{
    // Aborting keeps a test from measuring text with whatever fonts the machine happens to have.
    if (!FontCatalog::useConfigurationFile(pinnedFontsConfigurationPath())) {
        std::fprintf(stderr, "cannot load the pinned font configuration %s\n", ZEPHRA_PINNED_FONTS_CONF);
        std::abort();
    }
}

} // namespace zephra

// Its own program: the font configuration is read once per process, on first use, and this test
// must be the first use.

#include "platform/foundation/ScopedEnvironmentVariable.h"
#include "platform/text/FontCatalog.h"
#include "platform/text/TextStorage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace zephra {
namespace {

TEST(FontEnvironment, ProcessesUseTheConfigurationTheEnvironmentNames)
{
    // A configuration with the serif faces only: the system family then has no face of its own.
    const std::string path = testing::TempDir() + "serif-only-fonts.conf";
    std::ofstream(path) << "<?xml version=\"1.0\"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                           "<selectfont><rejectfont><glob>*</glob></rejectfont>"
                           "<acceptfont><glob>/usr/share/fonts/truetype/dejavu/DejaVuSerif*.ttf</glob></acceptfont></selectfont>"
                           "</fontconfig>";
    ScopedEnvironmentVariable variable("ZEPHRA_FONTCONFIG_FILE", path);

    for (const auto& family : FontCatalog::familyNames())
        EXPECT_EQ(family.rfind("DejaVu Serif", 0), 0u) << family;
    EXPECT_FALSE(FontCatalog::hasFamily("DejaVu Sans"));
    EXPECT_EQ(Font::systemFont(12).fontName(), "DejaVuSerif") << "the only face there is";
    TextStorage storage(AttributedString("Hello", {}), TextContainer {});
    EXPECT_GT(storage.usedRect().width, 0);
    std::remove(path.c_str());
}

} // namespace
} // namespace zephra

/*
 * Table-driven test of appearanceFrom: the order of the three sources, case and spacing in values,
 * both settings keys, and the rule that only a ":dark" or "-dark" suffix makes a theme dark. Each
 * row lists its sources in the struct's field order: explicit choice, GTK theme, settings text.
 */
#include "platform/sdl/SystemAppearance.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

constexpr auto Light = SystemAppearance::Light;
constexpr auto Dark = SystemAppearance::Dark;

TEST(SystemAppearance, ReadsEachSourceInOrder)
{
    const struct {
        const char* name;
        AppearanceSources sources;
        SystemAppearance expected;
    } cases[] = {
        { "nothing says: light", {}, Light },
        { "explicit dark", { "dark", std::nullopt, std::nullopt }, Dark },
        { "explicit light beats a dark theme", { "Light", "Adwaita:dark", std::nullopt }, Light },
        { "an unknown explicit word is ignored", { "purple", "Adwaita:dark", std::nullopt }, Dark },
        { "theme variant", { std::nullopt, "Adwaita:dark", std::nullopt }, Dark },
        { "dark theme package", { std::nullopt, "Yaru-dark", std::nullopt }, Dark },
        { "light theme beats dark settings", { std::nullopt, "Adwaita", "[Settings]\ngtk-application-prefer-dark-theme=1\n" }, Light },
        { "settings prefer dark", { std::nullopt, std::nullopt, "[Settings]\ngtk-application-prefer-dark-theme = 1\ngtk-theme-name=Adwaita\n" }, Dark },
        { "settings prefer dark as true", { std::nullopt, std::nullopt, "gtk-application-prefer-dark-theme=true" }, Dark },
        { "settings name a dark theme", { std::nullopt, std::nullopt, "gtk-application-prefer-dark-theme=0\ngtk-theme-name=Arc-Dark\n" }, Dark },
        { "settings without either key", { std::nullopt, std::nullopt, "[Settings]\ngtk-font-name=Sans 10\n" }, Light },
        { "a theme merely containing dark is light", { std::nullopt, "Darkly-blue", std::nullopt }, Light },
    };
    for (const auto& c : cases) {
        // Labels any failure below with the row's name, since all rows share one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appearanceFrom(c.sources), c.expected);
    }
}

} // namespace
} // namespace zephra

/*
 * Decides light or dark from three text sources in a fixed order. currentAppearanceSources only
 * gathers ZEPHRA_APPEARANCE, GTK_THEME and the GTK 3 settings file's text, without interpreting
 * them. appearanceFrom then tries the explicit choice, then the theme name, then the settings, and
 * defaults to Light. Keys and values go through trimmed and lowercase, so case and surrounding
 * spaces do not matter.
 */
#include "platform/sdl/SystemAppearance.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zephra {

namespace {

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    // tolower takes an unsigned char value; a negative char would be undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so an empty XDG_CONFIG_HOME falls back to HOME.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::optional<SystemAppearance> appearanceFromThemeName(std::string_view name)
{
    std::string theme = lowercase(trimmed(name));
    // Only a blank name says nothing; every other name decides, Light unless it ends in a dark
    // suffix, so "Darkly-blue" is Light.
    if (theme.empty())
        return std::nullopt;
    // GTK_THEME names a variant after a colon; theme packages name their dark variant "<name>-dark".
    if (theme.ends_with(":dark") || theme.ends_with("-dark"))
        return SystemAppearance::Dark;
    return SystemAppearance::Light;
}

std::optional<SystemAppearance> appearanceFromGtkSettings(std::string_view text)
{
    std::optional<SystemAppearance> fromPreference;
    std::optional<SystemAppearance> fromTheme;
    std::istringstream lines { std::string(text) };
    // Lines without '=', such as "[Settings]", are skipped; a key seen again overrides its earlier
    // value.
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = lowercase(trimmed(std::string_view(line).substr(0, equals)));
        std::string value = lowercase(trimmed(std::string_view(line).substr(equals + 1)));
        if (key == "gtk-application-prefer-dark-theme")
            fromPreference = (value == "1" || value == "true") ? SystemAppearance::Dark : SystemAppearance::Light;
        else if (key == "gtk-theme-name")
            fromTheme = appearanceFromThemeName(value);
    }
    // An explicit preference for dark wins over the theme; a theme that is itself dark wins over
    // no preference for dark.
    if (fromPreference == SystemAppearance::Dark)
        return fromPreference;
    // Preference 0 with theme "Arc-Dark" gives Dark; with neither key the result is none, and the
    // caller moves on.
    if (fromTheme)
        return fromTheme;
    return fromPreference;
}

SystemAppearance appearanceFrom(const AppearanceSources& sources)
{
    // An unknown word such as "purple" is ignored and the next source decides.
    if (sources.explicitChoice) {
        std::string choice = lowercase(trimmed(*sources.explicitChoice));
        if (choice == "dark")
            return SystemAppearance::Dark;
        if (choice == "light")
            return SystemAppearance::Light;
    }
    if (sources.gtkTheme) {
        // A blank GTK_THEME says nothing, so the settings file still gets its turn.
        if (std::optional<SystemAppearance> appearance = appearanceFromThemeName(*sources.gtkTheme))
            return *appearance;
    }
    if (sources.gtkSettings) {
        if (std::optional<SystemAppearance> appearance = appearanceFromGtkSettings(*sources.gtkSettings))
            return *appearance;
    }
    return SystemAppearance::Light;
}

AppearanceSources currentAppearanceSources()
{
    AppearanceSources sources;
    sources.explicitChoice = environment("ZEPHRA_APPEARANCE");
    sources.gtkTheme = environment("GTK_THEME");
    std::filesystem::path configHome;
    // XDG_CONFIG_HOME wins over HOME; with neither, no file is read.
    if (std::optional<std::string> xdg = environment("XDG_CONFIG_HOME"))
        configHome = *xdg;
    else if (std::optional<std::string> home = environment("HOME"))
        configHome = std::filesystem::path(*home) / ".config";
    if (!configHome.empty()) {
        std::ifstream file(configHome / "gtk-3.0" / "settings.ini");
        // A missing or unreadable file leaves gtkSettings unset.
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            sources.gtkSettings = text.str();
        }
    }
    return sources;
}

} // namespace zephra

#pragma once

// The desktop's light or dark preference, where the desktop says it in a place a program can read
// without a session bus: ZEPHRA_APPEARANCE ("light" or "dark") when set, else a GTK_THEME variant
// (":dark", or a theme named "...-dark"), else the GTK 3 settings file under $XDG_CONFIG_HOME
// (gtk-application-prefer-dark-theme, then the theme's name). Light when nothing says otherwise.
//
// Threading: any thread (it reads the environment and a file).

#include <optional>
#include <string>
#include <string_view>

namespace zephra {

enum class SystemAppearance { Light,
    Dark };

// What one source says: a theme name ("Adwaita:dark", "Yaru-dark") or a GTK settings file's
// text; none when it does not say.
std::optional<SystemAppearance> appearanceFromThemeName(std::string_view);
std::optional<SystemAppearance> appearanceFromGtkSettings(std::string_view settingsText);

struct AppearanceSources {
    std::optional<std::string> explicitChoice; // ZEPHRA_APPEARANCE
    std::optional<std::string> gtkTheme; // GTK_THEME
    std::optional<std::string> gtkSettings; // the settings file's text
};

SystemAppearance appearanceFrom(const AppearanceSources&);
// The sources as this process finds them.
AppearanceSources currentAppearanceSources();

inline SystemAppearance currentSystemAppearance() { return appearanceFrom(currentAppearanceSources()); }

} // namespace zephra

#include "Zephra/Views/ZPRI18nUtil.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/foundation/Preferences.h"
#include "storage/StorageLocation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace zephra {

ZPRI18nUtil& ZPRI18nUtil::sharedInstance()
{
    // The standard store posts its changes on the default centre.
    static ZPRI18nUtil instance(Preferences::standard(StorageLocation::standard().bundleIdentifier), ZPREnvironmentPreferredLanguages,
        &NotificationCenter::defaultCenter());
    return instance;
}

ZPRI18nUtil::ZPRI18nUtil(Preferences& preferences, LanguagesProvider languages, NotificationCenter* changesCenter)
    : m_preferences(preferences)
    , m_languages(std::move(languages))
    , m_cached(changesCenter != nullptr)
{
    // Optimization: the swap setting is read for every view whose edges or left and right change
    // (the shadow queue on each batch, the main queue for borders); the cache spares a locked
    // look-up in the store each time. Observing before the first read leaves no change unseen.
    if (m_cached) {
        m_changeObserver = changesCenter->addObserver(std::string(kPreferencesDidChangeNotification), &m_preferences,
            [this](const Notification&) { refreshCache(); });
    }
    // Only a missing setting takes its default: the application's own choice survives restarts.
    if (!m_preferences.value(kZPRI18nSwapLeftAndRightKey).isBool())
        setBool(kZPRI18nSwapLeftAndRightKey, true);
    if (m_cached)
        refreshCache();
}

void ZPRI18nUtil::refreshCache()
{
    m_allowRTL.store(boolValue(kZPRI18nAllowRTLKey, true));
    m_forceRTL.store(boolValue(kZPRI18nForceRTLKey, false));
    m_swapLeftAndRight.store(boolValue(kZPRI18nSwapLeftAndRightKey, true));
}

bool ZPRI18nUtil::boolValue(const char* key, bool absent) const
{
    dynamic value = m_preferences.value(key);
    return value.isBool() ? value.getBool() : absent;
}

void ZPRI18nUtil::setBool(const char* key, bool value)
{
    if (auto result = m_preferences.set(key, value); !result)
        ZPRLogError("Could not save the setting %s: %s", key, result.error().localizedDescription().c_str());
}

bool ZPRI18nUtil::isRTL() const
{
    return isRTLForced() || (isRTLAllowed() && isApplicationPreferredLanguageRTL());
}

bool ZPRI18nUtil::isRTLAllowed() const
{
    if (m_cached)
        return m_allowRTL.load();
    return boolValue(kZPRI18nAllowRTLKey, true);
}

void ZPRI18nUtil::allowRTL(bool value)
{
    setBool(kZPRI18nAllowRTLKey, value);
}

bool ZPRI18nUtil::isRTLForced() const
{
    if (m_cached)
        return m_forceRTL.load();
    return boolValue(kZPRI18nForceRTLKey, false);
}

void ZPRI18nUtil::forceRTL(bool value)
{
    setBool(kZPRI18nForceRTLKey, value);
}

bool ZPRI18nUtil::doLeftAndRightSwapInRTL() const
{
    if (m_cached)
        return m_swapLeftAndRight.load();
    return boolValue(kZPRI18nSwapLeftAndRightKey, true);
}

void ZPRI18nUtil::swapLeftAndRightInRTL(bool value)
{
    setBool(kZPRI18nSwapLeftAndRightKey, value);
}

bool ZPRI18nUtil::isDevicePreferredLanguageRTL() const
{
    std::vector<std::string> languages = m_languages ? m_languages() : std::vector<std::string> {};
    return !languages.empty() && ZPRIsRightToLeftLanguage(languages.front());
}

bool ZPRI18nUtil::isApplicationPreferredLanguageRTL() const
{
    // The application carries no localizations of its own, so it follows the user's first
    // language.
    return isDevicePreferredLanguageRTL();
}

std::vector<std::string> ZPREnvironmentPreferredLanguages()
{
    std::vector<std::string> languages;
    auto nonEmpty = [](const char* name) -> const char* {
        const char* value = std::getenv(name);
        return value && *value ? value : nullptr;
    };
    // LANGUAGE lists several, most preferred first; it only counts with a real locale set.
    const char* locale = nonEmpty("LC_ALL");
    if (!locale)
        locale = nonEmpty("LC_MESSAGES");
    if (!locale)
        locale = nonEmpty("LANG");
    if (const char* list = nonEmpty("LANGUAGE"); list && locale && std::string_view(locale) != "C" && std::string_view(locale) != "POSIX") {
        std::string_view rest(list);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string_view item = rest.substr(0, colon);
            if (!item.empty())
                languages.emplace_back(item);
            rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
        }
    }
    if (languages.empty() && locale)
        languages.emplace_back(locale);
    return languages;
}

bool ZPRIsRightToLeftLanguage(const std::string& language)
{
    // Languages whose usual script runs right to left.
    static constexpr std::array<std::string_view, 16> kRightToLeft { "ar", "arc", "ckb", "dv", "fa", "he", "iw", "ks", "ku", "nqo",
        "ps", "sd", "syr", "ug", "ur", "yi" };
    size_t end = language.find_first_of("-_.@");
    std::string code = language.substr(0, end);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kRightToLeft.begin(), kRightToLeft.end(), code) != kRightToLeft.end();
}

} // namespace zephra

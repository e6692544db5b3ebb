#pragma once

// The right-to-left settings of the application, kept in its preferences so they survive
// restarts: whether right-to-left layout is allowed and whether it is forced, and whether left and
// right styles swap into start and end in right-to-left layouts.
//
// Threading: any thread; the state is the preferences store, which locks. An instance given the
// store's notification centre keeps the three settings in atomics as well, read again from the
// store after each change it posts, so readers take no lock.

#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zephra {

class Preferences;

inline constexpr const char* kZPRI18nAllowRTLKey = "ZPRI18nUtil_allowRTL";
inline constexpr const char* kZPRI18nForceRTLKey = "ZPRI18nUtil_forceRTL";
inline constexpr const char* kZPRI18nSwapLeftAndRightKey = "ZPRI18nUtil_makeRTLFlipLeftAndRightStyles";

class ZPRI18nUtil {
public:
    // The user's preferred languages, most preferred first (BCP 47 or POSIX locale names).
    using LanguagesProvider = std::function<std::vector<std::string>()>;

    // The process's instance, over the application's own preferences and the environment's
    // languages.
    static ZPRI18nUtil& sharedInstance();

    // Writes the swap setting's default (true) when the store has none, so a stored choice wins.
    // With changesCenter (where the store posts its changes), the settings are cached as the class
    // comment says; without it every read goes to the store.
    ZPRI18nUtil(Preferences& preferences, LanguagesProvider languages, NotificationCenter* changesCenter = nullptr);
    ZPRI18nUtil(const ZPRI18nUtil&) = delete;
    ZPRI18nUtil& operator=(const ZPRI18nUtil&) = delete;

    // Forced, or allowed while the application's preferred language is written right to left.
    bool isRTL() const;
    bool isRTLAllowed() const;
    void allowRTL(bool value);
    bool isRTLForced() const;
    void forceRTL(bool value);
    bool doLeftAndRightSwapInRTL() const;
    void swapLeftAndRightInRTL(bool value);
    bool isDevicePreferredLanguageRTL() const;
    bool isApplicationPreferredLanguageRTL() const;

private:
    bool boolValue(const char* key, bool absent) const;
    void setBool(const char* key, bool value);
    // Reads the three settings from the store into the cache.
    void refreshCache();

    Preferences& m_preferences;
    const LanguagesProvider m_languages;
    const bool m_cached;
    std::atomic<bool> m_allowRTL { true };
    std::atomic<bool> m_forceRTL { false };
    std::atomic<bool> m_swapLeftAndRight { true };
    ObserverToken m_changeObserver; // Last: removed before the cache goes.
};

// The languages of LANGUAGE (colon-separated), else of LC_ALL, LC_MESSAGES or LANG.
std::vector<std::string> ZPREnvironmentPreferredLanguages();
// Whether a language is written right to left ("ar", "he_IL.UTF-8", "fa-IR", ...).
bool ZPRIsRightToLeftLanguage(const std::string& language);

} // namespace zephra

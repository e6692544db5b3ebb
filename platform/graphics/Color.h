#pragma once

// A colour as the engine's converters make it: either fixed components, or a dynamic colour that
// resolves against the appearance it is drawn in (light or dark, normal or high contrast).
//
// Threading: a colour is an immutable value. The current appearance may be set and read from any
// thread.

#include <cstdint>
#include <memory>
#include <optional>

namespace zephra {

// Components from 0 to 1.
struct ZPRRGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // From 0xAARRGGBB.
    static ZPRRGBA fromARGB(uint32_t argb);
    friend bool operator==(const ZPRRGBA&, const ZPRRGBA&) = default;
};

struct ZPRColorAppearance {
    bool dark = false;
    bool highContrast = false;
    friend bool operator==(const ZPRColorAppearance&, const ZPRColorAppearance&) = default;
};

class ZPRColor {
public:
    ZPRColor(ZPRRGBA components = {});
    // Resolves to dark in the dark appearance and to light otherwise, or to the high-contrast
    // variant of either when high contrast is on and that variant exists.
    static ZPRColor dynamicColor(ZPRColor light, ZPRColor dark, std::optional<ZPRColor> highContrastLight = std::nullopt,
        std::optional<ZPRColor> highContrastDark = std::nullopt);

    bool isDynamic() const { return m_variants != nullptr; }
    ZPRRGBA resolvedColor(const ZPRColorAppearance& appearance) const;

    friend bool operator==(const ZPRColor& a, const ZPRColor& b);

private:
    struct Variants;
    ZPRRGBA m_components;
    std::shared_ptr<const Variants> m_variants;
};

// The appearance colours resolve against when no other is given (light at start).
ZPRColorAppearance ZPRCurrentColorAppearance();
void ZPRSetCurrentColorAppearance(ZPRColorAppearance appearance);

} // namespace zephra

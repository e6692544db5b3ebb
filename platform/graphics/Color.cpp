/*
 * Resolves colours against an appearance and holds the process-wide current appearance. A fixed
 * colour carries only its components. A dynamic colour also shares one immutable set of variants,
 * picked first by dark or light and then by high contrast. The chosen variant is resolved again,
 * so variants may be dynamic themselves. The current appearance is packed into two bits of an
 * atomic.
 */
#include "platform/graphics/Color.h"

#include <atomic>

namespace zephra {

struct ZPRColor::Variants {
    ZPRColor light;
    ZPRColor dark;
    std::optional<ZPRColor> highContrastLight;
    std::optional<ZPRColor> highContrastDark;
};

ZPRRGBA ZPRRGBA::fromARGB(uint32_t argb)
{
    return { ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0 };
}

ZPRColor::ZPRColor(ZPRRGBA components)
    : m_components(components)
{
}

ZPRColor ZPRColor::dynamicColor(ZPRColor light, ZPRColor dark, std::optional<ZPRColor> highContrastLight,
    std::optional<ZPRColor> highContrastDark)
{
    // The components hold the light variant resolved in the default appearance (light, normal
    // contrast); resolvedColor and operator== read only the variants of a dynamic colour.
    ZPRColor color(light.resolvedColor({}));
    color.m_variants = std::make_shared<const Variants>(
        Variants { std::move(light), std::move(dark), std::move(highContrastLight), std::move(highContrastDark) });
    return color;
}

ZPRRGBA ZPRColor::resolvedColor(const ZPRColorAppearance& appearance) const
{
    if (!m_variants)
        return m_components;
    const Variants& v = *m_variants;
    // Lightness is chosen before contrast, and a missing high-contrast variant falls back to the
    // normal one of the same lightness: dark plus high contrast with no highContrastDark resolves
    // through dark.
    if (appearance.dark) {
        if (appearance.highContrast && v.highContrastDark)
            return v.highContrastDark->resolvedColor(appearance);
        return v.dark.resolvedColor(appearance);
    }
    if (appearance.highContrast && v.highContrastLight)
        return v.highContrastLight->resolvedColor(appearance);
    return v.light.resolvedColor(appearance);
}

bool operator==(const ZPRColor& a, const ZPRColor& b)
{
    // A dynamic and a fixed colour never compare equal, even when they resolve to the same
    // components.
    if (a.isDynamic() != b.isDynamic())
        return false;
    if (!a.isDynamic())
        return a.m_components == b.m_components;
    const auto& x = *a.m_variants;
    const auto& y = *b.m_variants;
    // Compares variant by variant, recursing into nested dynamic colours; two absent optional
    // variants are equal.
    return x.light == y.light && x.dark == y.dark && x.highContrastLight == y.highContrastLight && x.highContrastDark == y.highContrastDark;
}

namespace {

// Bit 0: dark, bit 1: high contrast.
std::atomic<unsigned> s_currentAppearance { 0 };

} // namespace

ZPRColorAppearance ZPRCurrentColorAppearance()
{
    // Relaxed order: the two flags are read together as one value, but nothing else is ordered
    // with the read.
    unsigned bits = s_currentAppearance.load(std::memory_order_relaxed);
    return { (bits & 1) != 0, (bits & 2) != 0 };
}

void ZPRSetCurrentColorAppearance(ZPRColorAppearance appearance)
{
    // Dark with high contrast stores 3; light with normal contrast stores 0.
    s_currentAppearance.store((appearance.dark ? 1u : 0u) | (appearance.highContrast ? 2u : 0u), std::memory_order_relaxed);
}

} // namespace zephra

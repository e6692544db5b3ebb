#pragma once

// Shrinking a text to fit a size: a bisection over one ratio that scales every font of the string
// from its size in the string as it came, held between a minimum and a maximum font size.
//
// Threading: whoever owns the storage (the shadow queue).

#include "platform/text/TextStorage.h"

namespace zephra {

enum class ZPRTextFit { Smaller, Larger };

struct ZPRTextSizeComparison {
    ZPRTextFit fit = ZPRTextFit::Larger;
    // The used width is within threshold × width of the width.
    bool withinRange = false;
};

// Lays the text out and compares it with the size: larger when characters were left out, else by
// the used rectangle.
ZPRTextSizeComparison ZPRCompareToSize(const TextStorage& storage, CGSize size, double thresholdRatio);
// The string with every font at clamp(its size × ratio, minimum, maximum); runs without a font
// scale the default font.
AttributedString ZPRScaledFontSizes(const AttributedString& source, double ratio, double minimumFontSize, double maximumFontSize);
// Shrinks (or grows up to the maximum) the storage's fonts to the largest ratio that fits the size,
// stopping when the bisection narrows below 0.005.
void ZPRScaleFontSizeToFitSize(TextStorage& storage, CGSize size, double minimumFontSize, double maximumFontSize);

} // namespace zephra

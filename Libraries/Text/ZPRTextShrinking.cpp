/*
 * Fits a text storage to a box by scaling every font of its string by one shared ratio.
 * ZPRCompareToSize lays the storage out and reports whether it fits and whether its width is close
 * enough to the box width. ZPRScaledFontSizes builds a scaled copy of the string.
 * ZPRScaleFontSizeToFitSize bisects the ratio, always rescaling from the string as it first came,
 * so steps never compound, and leaves the storage holding the chosen string.
 */
#include "Libraries/Text/ZPRTextShrinking.h"

#include <algorithm>
#include <cmath>

namespace zephra {

ZPRTextSizeComparison ZPRCompareToSize(const TextStorage& storage, CGSize size, double thresholdRatio)
{
    storage.ensureLayout();
    // A truncated layout counts as too large whatever its used rectangle, and is never within
    // range.
    if (storage.isTruncated())
        return { ZPRTextFit::Larger, false };
    CGRect used = storage.usedRect();
    ZPRTextSizeComparison comparison;
    comparison.fit = size.width >= used.width && size.height >= used.height ? ZPRTextFit::Smaller : ZPRTextFit::Larger;
    // Only widths are compared, both ways: for a width of 200 and a ratio of 0.01 the used width
    // must be strictly within 2 points.
    comparison.withinRange = std::abs(used.width - size.width) < size.width * thresholdRatio;
    return comparison;
}

AttributedString ZPRScaledFontSizes(const AttributedString& source, double ratio, double minimumFontSize, double maximumFontSize)
{
    AttributedString scaled = source;
    scaled.editAttributes(scaled.wholeRange(), [&](StringAttributes& attributes) {
        Font font = attributes.font ? *attributes.font : defaultFont();
        // If the maximum is below the minimum every font becomes the minimum. For example, 20 pt
        // at ratio 0.5 with bounds 12 and 30 gives 10, clamped to 12.
        attributes.font = font.withSize(std::clamp(font.pointSize() * ratio, minimumFontSize, std::max(minimumFontSize, maximumFontSize)));
    });
    return scaled;
}

void ZPRScaleFontSizeToFitSize(TextStorage& storage, CGSize size, double minimumFontSize, double maximumFontSize)
{
    constexpr double kThreshold = 0.01;
    constexpr double kPrecision = 0.005;
    const AttributedString source = storage.attributedString();
    // The ratio starts at 1 inside [1/128, 128]. A fit raises the bottom and a miss lowers the
    // top. For example, a miss at 1 gives the next ratio (1 + 1/128) / 2 ≈ 0.504.
    double bottom = 1.0 / 128;
    double top = 128;
    double ratio = 1;
    // If no tried ratio ever fits, the string is finally scaled by this value, still clamped to
    // the minimum font size.
    double best = 0.02;
    while (true) {
        storage.setAttributedString(ZPRScaledFontSizes(source, ratio, minimumFontSize, maximumFontSize));
        ZPRTextSizeComparison comparison = ZPRCompareToSize(storage, size, kThreshold);
        // A fit whose width is within the threshold ends the search with that ratio already in the
        // storage.
        if (comparison.fit == ZPRTextFit::Smaller && comparison.withinRange)
            return;
        if (comparison.fit == ZPRTextFit::Smaller) {
            bottom = ratio;
            best = ratio;
        } else {
            top = ratio;
        }
        ratio = (top + bottom) / 2;
        if (std::abs(top - bottom) < kPrecision || std::abs(top - ratio) < kPrecision || std::abs(bottom - ratio) < kPrecision) {
            // The last tried ratio may not fit, so the largest ratio that did fit is applied
            // again.
            storage.setAttributedString(ZPRScaledFontSizes(source, best, minimumFontSize, maximumFontSize));
            return;
        }
    }
}

} // namespace zephra

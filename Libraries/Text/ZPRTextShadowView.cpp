/*
 * Keeps the layout state of a text node in the flexbox tree. The flex node's measure and baseline
 * callbacks call measure and lastBaselineForSize, and layout, placement of inline views and
 * mounting all get their storage from textStorageThatFitsSize. That method first looks for a
 * cached storage of the exact size, then one whose layout can be shared, and otherwise builds a
 * new storage from the flattened string, with inline views measured and line heights centred. A
 * prop setter that changes a value calls dirtyLayout, which marks the flex node dirty and empties
 * the cache. Before mounting, uiManagerWillPerformMounting queues a UI block that gives a copy of
 * the storage to the native ZPRTextView.
 */
#include "Libraries/Text/ZPRTextShadowView.h"

#include "Libraries/Text/ZPRTextShrinking.h"
#include "Libraries/Text/ZPRTextView.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Modules/ZPRUIManager.h"
#include "Zephra/Views/ZPRLayoutMetrics.h"
#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zephra {

namespace {

// Minimum and maximum font sizes a shrinking text may take, in points.
constexpr double kMinimumShrinkFontSize = 4;

// The point scale factor comes from the shared flex config. A scale of zero or below falls back to
// 1, so the pixel helpers below never divide by zero.
double screenScale()
{
    float scale = ZPRShadowView::flexConfig()->pointScaleFactor();
    return scale > 0 ? scale : 1;
}

// Rounds up to the pixel grid. For example, with scale 3, 10.1 becomes ceil(30.3) / 3 = 31 / 3,
// about 10.333.
double ceilToPixel(double value)
{
    double scale = screenScale();
    return std::ceil(value * scale) / scale;
}

// Rounds to the nearest pixel. For example, with scale 2, 4.3 becomes round(8.6) / 2 = 4.5.
double roundToPixel(double value)
{
    double scale = screenScale();
    return std::round(value * scale) / scale;
}

// An undefined mode, NaN or an infinite value all become ZPRNoLimit. Every kind of "no limit" then
// gives one cache key instead of several.
double offeredOrNoLimit(float value, YGMeasureMode mode)
{
    if (mode == YGMeasureMode::Undefined || std::isnan(value) || std::isinf(value))
        return ZPRNoLimit;
    return value;
}

// This callback assumes the node's context is this text shadow view. It passes the offered width
// and height, each with its own mode, to measure.
YGSize measureText(YGNode* node, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    auto* view = static_cast<ZPRTextShadowView*>(node->context());
    CGSize size = view->measure({ offeredOrNoLimit(width, widthMode), offeredOrNoLimit(height, heightMode) });
    return { static_cast<float>(size.width), static_cast<float>(size.height) };
}

// The baseline is taken from the storage for the size the engine lays the node out at.
float textBaseline(YGNode* node, float width, float height)
{
    auto* view = static_cast<ZPRTextShadowView*>(node->context());
    return static_cast<float>(view->lastBaselineForSize({ width, height }));
}

// The smallest (most negative) descender of the fonts in the string; 0 without fonts.
double smallestDescender(const AttributedString& text)
{
    // The any flag makes the first font's descender replace the starting 0 instead of being
    // compared with it. For example, descenders -3 and -5 give -5, and a string with no fonts
    // gives 0.
    double descender = 0;
    bool any = false;
    for (const AttributedString::Run& run : text.runs()) {
        if (!run.attributes.font)
            continue;
        double value = run.attributes.font->metrics().descender;
        descender = any ? std::min(descender, value) : value;
        any = true;
    }
    return descender;
}

// A run counts as an attachment if it has an attachment or carries the embedded shadow view
// marker.
bool hasAttachments(const AttributedString& text)
{
    return std::any_of(text.runs().begin(), text.runs().end(), [](const AttributedString::Run& run) {
        return run.attributes.attachment || run.attributes.customValue(kZPRBaseTextShadowViewEmbeddedShadowViewAttributeName);
    });
}

} // namespace

// Both callbacks receive the node and reach this view through the node's context.
ZPRTextShadowView::ZPRTextShadowView()
{
    flexNode().setMeasureFunc(&measureText);
    flexNode().setBaselineFunc(&textBaseline);
}

void ZPRTextShadowView::setMaximumNumberOfLines(int64_t value)
{
    // A negative count is stored as 0 and logged. The equality check comes after the clamp, so
    // repeating a value, or a value that clamps to the current one, triggers no new layout.
    if (value < 0) {
        ZPRLogWarn("numberOfLines %lld is negative; using 0 (no limit)", static_cast<long long>(value));
        value = 0;
    }
    if (value == m_maximumNumberOfLines)
        return;
    m_maximumNumberOfLines = value;
    dirtyLayout();
}

void ZPRTextShadowView::setLineBreakMode(int64_t value)
{
    if (value == m_lineBreakMode)
        return;
    m_lineBreakMode = value;
    dirtyLayout();
}

void ZPRTextShadowView::setAdjustsFontSizeToFit(bool value)
{
    if (value == m_adjustsFontSizeToFit)
        return;
    m_adjustsFontSizeToFit = value;
    dirtyLayout();
}

void ZPRTextShadowView::setMinimumFontScale(double value)
{
    // NaN and negative values clamp to 0, and values above 1 clamp to 1. For example, 3 becomes 1
    // and a warning names minimumFontScale.
    if (std::isnan(value) || value < 0 || value > 1) {
        double clamped = std::isnan(value) || value < 0 ? 0.0 : 1.0;
        ZPRLogWarn("minimumFontScale %g is outside 0...1; using %g", value, clamped);
        value = clamped;
    }
    // The comparison uses the clamped value, so a clamped repeat changes nothing and dirties
    // nothing.
    if (value == m_minimumFontScale)
        return;
    m_minimumFontScale = value;
    dirtyLayout();
}

// All three steps are needed. Without invalidateCache, the next measure would answer from a
// storage built for the old text or old props.
void ZPRTextShadowView::dirtyLayout()
{
    ZPRBaseTextShadowView::dirtyLayout();
    flexNode().markDirty();
    invalidateCache();
}

void ZPRTextShadowView::dirtyLayoutIfInlineViewsChanged()
{
    // A flex node that is already dirty is skipped, because it will be laid out anyway.
    if (!flexNode().isDirty() && hasDirtyInlineViews())
        dirtyLayout();
}

void ZPRTextShadowView::invalidateCache()
{
    m_cachedTextStorages.clear();
    m_needsUpdateView = true;
}

void ZPRTextShadowView::didSetProps(const std::vector<std::string>& changedProps)
{
    ZPRBaseTextShadowView::didSetProps(changedProps);
    // The base class has already stored the props, so the text's own background colour and opacity
    // are cleared here. Nested runs keep theirs.
    ZPRTextAttributes& attributes = mutableTextAttributes();
    attributes.backgroundColor.reset();
    attributes.opacity = kZPRUnsetNumber;
}

AttributedString ZPRTextShadowView::attributedTextWithMeasuredAttachmentsThatFitSize(CGSize size)
{
    // Views are gathered in a first pass and the string is edited in a second pass, so runs are
    // never edited while they are being iterated.
    AttributedString text = attributedTextWithBaseTextAttributes(nullptr);
    std::vector<std::pair<TextRange, std::shared_ptr<ZPRShadowView>>> embedded;
    for (const AttributedString::Run& run : text.runs()) {
        if (std::shared_ptr<ZPRShadowView> view = ZPREmbeddedShadowViewAt(text, run.range.location))
            embedded.emplace_back(run.range, std::move(view));
    }
    for (const auto& [range, view] : embedded) {
        // Each inline view is measured between zero and the container size. The measured size
        // becomes the attachment's bounds, with the origin at zero.
        CGSize measured = view->sizeThatFits({ 0, 0 }, size);
        text.editAttributes(range, [&measured](StringAttributes& attributes) {
            attributes.attachment = TextAttachment { CGRect { 0, 0, measured.width, measured.height } };
        });
    }
    return text;
}

void ZPRTextShadowView::postprocessAttributedText(AttributedString& text)
{
    // Finds the largest paragraph maximum line height and the tallest font line height in the
    // string.
    double maximumLineHeight = 0;
    double fontLineHeight = 0;
    for (const AttributedString::Run& run : text.runs()) {
        if (run.attributes.paragraphStyle)
            maximumLineHeight = std::max(maximumLineHeight, run.attributes.paragraphStyle->maximumLineHeight);
        if (run.attributes.font)
            fontLineHeight = std::max(fontLineHeight, run.attributes.font->metrics().lineHeight);
    }
    // Nothing changes when no line height is set or when it is smaller than the font's line
    // height.
    if (maximumLineHeight <= 0 || maximumLineHeight < fontLineHeight)
        return;
    // Half the extra space lifts every run. For example, a line height of 30 with a font line
    // height of 14 gives an offset of 15 - 7 = 8.
    double offset = maximumLineHeight / 2 - fontLineHeight / 2;
    text.editAttributes(text.wholeRange(), [offset](StringAttributes& attributes) { attributes.baselineOffset = offset; });
}

std::shared_ptr<TextStorage> ZPRTextShadowView::makeTextStorage(CGSize size)
{
    TextContainer container = containerOfSize(size);
    AttributedString text = attributedTextWithMeasuredAttachmentsThatFitSize(size);
    postprocessAttributedText(text);
    auto storage = std::make_shared<TextStorage>(std::move(text), container);
    // Counts only storages built from the text tree. Shared layouts and cache hits are not
    // counted.
    ++m_textStoragesMade;

    // Shrinking runs between a floor and the text's own point size. For example, size 20 with
    // scale 0.1 gives max(2, 4) = 4 as the smallest size, and 20 as the largest.
    if (m_adjustsFontSizeToFit) {
        double pointSize = textAttributes().effectiveFont().pointSize();
        ZPRScaleFontSizeToFitSize(*storage, size, std::max(m_minimumFontScale * pointSize, kMinimumShrinkFontSize), pointSize);
    }
    return storage;
}

TextContainer ZPRTextShadowView::containerOfSize(CGSize size) const
{
    TextContainer container;
    container.size = size;
    // The lineBreakMode prop applies only when there is a line limit of one or more. Without a
    // limit the text clips, and a limit of 0 reaches the container as 0.
    container.lineBreakMode = m_maximumNumberOfLines >= 1 ? static_cast<LineBreakMode>(m_lineBreakMode) : LineBreakMode::Clipping;
    container.maximumNumberOfLines = static_cast<size_t>(m_maximumNumberOfLines);
    return container;
}

std::shared_ptr<TextStorage> ZPRTextShadowView::storageSharingCachedLayout(CGSize size) const
{
    // A shrunk text's font size and an inline view's measured size depend on the container's
    // size, so their strings are made anew for each.
    if (m_adjustsFontSizeToFit)
        return nullptr;
    TextContainer container = containerOfSize(size);
    // Walks the cache from newest to oldest. A cached string with attachments ends the whole
    // search instead of being skipped.
    for (size_t i = m_cachedTextStorages.size(); i-- > 0;) {
        const TextStorage& cached = *m_cachedTextStorages[i].storage;
        if (hasAttachments(cached.attributedString()))
            return nullptr;
        // The new storage takes the cached storage's layout but uses the requested container.
        if (cached.layoutHoldsFor(container))
            return std::make_shared<TextStorage>(cached, container);
    }
    return nullptr;
}

std::shared_ptr<TextStorage> ZPRTextShadowView::textStorageThatFitsSize(CGSize size, bool exclusiveOwnership)
{
    // Optimization: the last size asked for is the likeliest, so the search runs from the back.
    for (size_t i = m_cachedTextStorages.size(); i-- > 0;) {
        // An exact size match returns the cached storage as it is.
        if (m_cachedTextStorages[i].size != size)
            continue;
        std::shared_ptr<TextStorage> storage = m_cachedTextStorages[i].storage;
        auto position = m_cachedTextStorages.begin() + static_cast<ptrdiff_t>(i);
        // Exclusive ownership removes the entry, so the caller holds a storage the cache will
        // never hand out again. Otherwise the entry moves to the back as most recently used.
        if (exclusiveOwnership)
            m_cachedTextStorages.erase(position);
        else
            std::rotate(position, position + 1, m_cachedTextStorages.end()); // Most recently used goes last.
        return storage;
    }

    // On a miss, a shared layout is tried before building and shaping a new storage.
    std::shared_ptr<TextStorage> storage = storageSharingCachedLayout(size);
    if (!storage)
        storage = makeTextStorage(size);
    if (!exclusiveOwnership) {
        // When the cache holds four entries, the front entry, which is the least recently used, is
        // evicted first. Measuring widths 100 to 109 therefore leaves only 106 to 109.
        if (m_cachedTextStorages.size() >= kMaximumCachedTextStorages)
            m_cachedTextStorages.erase(m_cachedTextStorages.begin());
        m_cachedTextStorages.push_back({ size, storage });
    }
    return storage;
}

CGSize ZPRTextShadowView::measure(CGSize offered)
{
    // Uses the cached storage for the offered size, so repeated measurements of one size shape the
    // text once.
    std::shared_ptr<TextStorage> storage = textStorageThatFitsSize(offered, false);
    CGRect used = storage->usedRect();
    double letterSpacing = textAttributes().letterSpacing;
    // A NaN letter spacing counts as 0.
    if (std::isnan(letterSpacing))
        letterSpacing = 0;
    // Negative letter spacing adds width, while positive spacing adds nothing. For example, with a
    // used width of 99.2, a spacing of -1 and scale 2, the width is ceil(200.4) / 2 = 100.5. Both
    // sides are capped at the offered size.
    double width = std::min(ceilToPixel(used.width - std::min(letterSpacing, 0.0)), offered.width);
    double height = std::min(ceilToPixel(used.height), offered.height);
    // A little slack, so the flexbox engine's single-precision rounding never makes the text
    // narrower than what it measured (and wrap once more when laid out).
    return { width + 0.001, height + 0.001 };
}

double ZPRTextShadowView::lastBaselineForSize(CGSize size)
{
    std::shared_ptr<TextStorage> storage = textStorageThatFitsSize(size, false);
    // The descender is the most negative one, so adding it lifts the baseline above the bottom of
    // the size.
    return size.height + smallestDescender(storage->attributedString());
}

void ZPRTextShadowView::layoutWithMetrics(const ZPRLayoutMetrics& metrics, ZPRLayoutContext& context)
{
    // A change of content frame only asks for a new mount.
    if (metrics.contentFrame != layoutMetrics().contentFrame)
        m_needsUpdateView = true;
    // A change of layout direction is written into the text attributes, which invalidates every
    // cached storage. This calls the base class's dirtyLayout, not this class's, so the flex node
    // is not marked dirty in the middle of layout.
    if (textAttributes().layoutDirection != metrics.layoutDirection) {
        mutableTextAttributes().layoutDirection = metrics.layoutDirection;
        ZPRBaseTextShadowView::dirtyLayout();
        invalidateCache();
    }
    ZPRBaseTextShadowView::layoutWithMetrics(metrics, context);
}

void ZPRTextShadowView::layoutSubviewsWithContext(ZPRLayoutContext& context)
{
    // Uses the storage for the available size. Each attachment placement that carries an embedded
    // view gets a pixel-rounded frame.
    std::shared_ptr<TextStorage> storage = textStorageThatFitsSize(availableSize(), false);
    const AttributedString& text = storage->attributedString();
    for (const AttachmentPlacement& placement : storage->attachmentPlacements()) {
        std::shared_ptr<ZPRShadowView> inlineView = ZPREmbeddedShadowViewAt(text, placement.characterIndex);
        if (!inlineView)
            continue;
        CGRect frame { roundToPixel(placement.frame.x), roundToPixel(placement.frame.y), roundToPixel(placement.frame.width),
            roundToPixel(placement.frame.height) };
        CGSize size { frame.width, frame.height };
        ZPRLayoutContext inlineContext = context;
        inlineContext.absolutePosition.x += frame.x;
        inlineContext.absolutePosition.y += frame.y;
        // The inline view is laid out at exactly its placement size, with its absolute position
        // offset by the placement's origin.
        inlineView->layoutWithMinimumSize(size, size, layoutMetrics().layoutDirection, inlineContext);

        // The metrics are copied after that layout so the computed size is kept while the origin
        // is set from the placement.
        ZPRLayoutMetrics metrics = inlineView->layoutMetrics();
        metrics.frame.x = frame.x;
        metrics.frame.y = frame.y;
        // A view whose placeholder was truncated away is hidden instead of being placed.
        if (placement.truncated)
            metrics.displayType = ZPRDisplayType::None;
        inlineView->layoutWithMetrics(metrics, inlineContext);
    }
    // The event is sent only when a script block is set.
    if (m_onTextLayout)
        sendTextLayoutEvent(*storage);
}

void ZPRTextShadowView::sendTextLayoutEvent(const TextStorage& storage)
{
    const AttributedString& text = storage.attributedString();
    dynamic lines = dynamic::array();
    for (const LineFragment& line : storage.lineFragments()) {
        // Each line takes its font metrics from its first character's run, or from the default
        // font when that run has no font.
        const StringAttributes& attributes = text.attributesAt(line.characterRange.location);
        const FontMetrics& metrics = attributes.font ? attributes.font->metrics() : defaultFont().metrics();
        dynamic entry = dynamic::object();
        entry.insert("text", text.substring(line.characterRange));
        entry.insert("x", line.usedRect.x);
        entry.insert("y", line.usedRect.y);
        entry.insert("width", line.usedRect.width);
        entry.insert("height", line.usedRect.height);
        // The descender is negated so the script sees a positive value.
        entry.insert("descender", -metrics.descender);
        entry.insert("capHeight", metrics.capHeight);
        entry.insert("ascender", metrics.ascender);
        entry.insert("xHeight", metrics.xHeight);
        lines.push_back(std::move(entry));
    }
    dynamic body = dynamic::object();
    body.insert("lines", std::move(lines));
    m_onTextLayout(body);
}

void ZPRTextShadowView::uiManagerWillPerformMounting(ZPRUIManager& uiManager)
{
    // Waits while the flex node is dirty, because the layout is not settled. The flag is cleared
    // before queuing so one change gives one handover.
    if (flexNode().isDirty() || !m_needsUpdateView)
        return;
    m_needsUpdateView = false;

    const CGRect contentFrame = layoutMetrics().contentFrame;
    std::shared_ptr<const TextStorage> cached = textStorageThatFitsSize({ contentFrame.width, contentFrame.height }, false);
    // Finishes the layout before the copy so the copy shares a complete layout.
    cached->ensureLayout();
    // The view gets a storage of its own that shares the cached one's finished layout: the cache
    // keeps serving measurements and layout passes without shaping the text again.
    auto storage = std::make_shared<TextStorage>(*cached, cached->container());
    const AttributedString& text = storage->attributedString();
    // Inline view tags are collected before the marker is stripped. After stripping, the string no
    // longer names its views.
    std::vector<int64_t> inlineTags;
    for (const AttributedString::Run& run : text.runs()) {
        if (std::shared_ptr<ZPRShadowView> view = ZPREmbeddedShadowViewAt(text, run.range.location))
            inlineTags.push_back(view->zephraTag());
    }
    // The marker refers to shadow views, which stay on this queue.
    if (!inlineTags.empty())
        storage->removeCustomAttribute(kZPRBaseTextShadowViewEmbeddedShadowViewAttributeName, text.wholeRange());

    // The block runs later with the native view registry. It does nothing when the tag is missing
    // or the view is not a ZPRTextView, and it skips inline views that are missing or null.
    uiManager.addUIBlock([tag = zephraTag(), storage = std::shared_ptr<const TextStorage>(std::move(storage)), contentFrame,
                             inlineTags = std::move(inlineTags)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        auto found = registry.find(tag);
        auto* textView = found == registry.end() ? nullptr : dynamic_cast<ZPRTextView*>(found->second.get());
        if (!textView)
            return;
        std::vector<std::shared_ptr<View>> descendants;
        for (int64_t inlineTag : inlineTags) {
            auto inlineView = registry.find(inlineTag);
            if (inlineView != registry.end() && inlineView->second)
                descendants.push_back(inlineView->second);
        }
        textView->setTextStorage(storage, contentFrame, std::move(descendants));
    });
}

} // namespace zephra

#pragma once

// The shadow view of a text: a flex leaf that measures its flattened text tree for the flexbox
// engine, optionally shrinks it to fit, places its inline views on their placeholder characters,
// reports its lines (onTextLayout), and before mounting hands the finished text storage to its
// native ZPRTextView.
//
// Text storages are cached per container size, a few at a time (least recently used goes first),
// so a text the flexbox engine measures several times in a pass is laid out once per size, and a
// repeated measurement of an unchanged text is a cache look-up. A size whose lines come out as a
// cached storage's (the height the text was measured without, for one) shares that storage's
// layout rather than shaping the text again.
//
// Threading: shadow queue only. The native view gets a storage of its own (sharing the finished,
// unchanging layout of the cached one), which is never touched here again.

#include "Libraries/Text/ZPRBaseTextShadowView.h"
#include "Zephra/Views/ZPREventBlocks.h"
#include "platform/text/TextStorage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zephra {

class ZPRUIManager;

class ZPRTextShadowView : public ZPRBaseTextShadowView {
public:
    // Storages kept per text; a text seldom sees more than two sizes in a pass.
    static constexpr size_t kMaximumCachedTextStorages = 4;

    ZPRTextShadowView();

    // Props.
    int64_t maximumNumberOfLines() const { return m_maximumNumberOfLines; }
    // A negative count is taken as 0 (no limit), with a log line.
    void setMaximumNumberOfLines(int64_t value);
    int64_t lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(int64_t value);
    bool adjustsFontSizeToFit() const { return m_adjustsFontSizeToFit; }
    void setAdjustsFontSizeToFit(bool value);
    double minimumFontScale() const { return m_minimumFontScale; }
    // Clamped to 0 ... 1, with a log line for a value outside.
    void setMinimumFontScale(double value);
    void setOnTextLayout(ZPRDirectEventBlock block) { m_onTextLayout = std::move(block); }
    const ZPRDirectEventBlock& onTextLayout() const { return m_onTextLayout; }

    // The storage for a container of this size, laid out on first question (or sharing the layout
    // of a cached storage whose lines hold for the size). With exclusive ownership the caller gets
    // a storage that the cache no longer holds.
    std::shared_ptr<TextStorage> textStorageThatFitsSize(CGSize size, bool exclusiveOwnership);
    // The flattened string with every inline view measured (between zero and size) into its
    // placeholder's attachment.
    AttributedString attributedTextWithMeasuredAttachmentsThatFitSize(CGSize size);
    // Centres the glyphs in lines taller than the font (a baseline offset for the whole string).
    static void postprocessAttributedText(AttributedString& text);
    // The measured height plus the smallest font descender in the storage for the size.
    double lastBaselineForSize(CGSize size);
    // What the flexbox engine's measure function answers for an offered size (NaN: undefined).
    CGSize measure(CGSize offered);
    // Before a layout pass: dirties the text when one of its inline views would lay out anew.
    void dirtyLayoutIfInlineViewsChanged();
    // Drops every cached storage and asks for a new mount.
    void invalidateCache();
    // Before mounting: queues the handover of the storage for the content frame to the native
    // view, when the text changed since the last one.
    void uiManagerWillPerformMounting(ZPRUIManager& uiManager);

    bool isFlexLeafNode() const override { return true; }
    void dirtyLayout() override;
    // The text's own background colour and opacity are drawn by its view, not inside the string.
    void didSetProps(const std::vector<std::string>& changedProps) override;
    void layoutWithMetrics(const ZPRLayoutMetrics& metrics, ZPRLayoutContext& context) override;
    void layoutSubviewsWithContext(ZPRLayoutContext& context) override;

    // For tests: storages currently cached, and how many were made (from the text tree, with their
    // own layout) since creation.
    size_t cachedTextStorageCountForTesting() const { return m_cachedTextStorages.size(); }
    size_t textStoragesMadeForTesting() const { return m_textStoragesMade; }
    bool needsUpdateViewForTesting() const { return m_needsUpdateView; }

protected:
    const char* className() const override { return "ZPRTextShadowView"; }

private:
    struct CachedStorage {
        CGSize size;
        std::shared_ptr<TextStorage> storage;
    };
    TextContainer containerOfSize(CGSize size) const;
    std::shared_ptr<TextStorage> makeTextStorage(CGSize size);
    // A storage for the size that shares a cached storage's layout, or null when none holds for it.
    std::shared_ptr<TextStorage> storageSharingCachedLayout(CGSize size) const;
    void sendTextLayoutEvent(const TextStorage& storage);

    bool m_needsUpdateView = true;
    // Most recently used last.
    std::vector<CachedStorage> m_cachedTextStorages;
    size_t m_textStoragesMade = 0;
    bool m_adjustsFontSizeToFit = false;
    int64_t m_maximumNumberOfLines = 0;
    int64_t m_lineBreakMode = 0;
    double m_minimumFontScale = 0;
    ZPRDirectEventBlock m_onTextLayout;
};

} // namespace zephra

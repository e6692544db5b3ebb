/*
 * Shows a laid-out text storage in a native view. setTextStorage swaps in a shared, unchanging
 * storage, its content frame and the views of its inline components, then marks the layer for
 * display. displayLayer snapshots the storage, the layer size and the current highlighted runs
 * into a ZPRTextViewContents. That contents draws the text and then a translucent shade over those
 * runs. Touches map through zephraTagAtPoint, which moves the point into storage coordinates and
 * reads the tag attribute of the character hit.
 */
#include "Libraries/Text/ZPRTextView.h"

#include "Libraries/Text/ZPRTextAttributes.h"
#include "platform/text/TextContents.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Pasteboard.h"

#include <cairo.h>

#include <cmath>

namespace zephra {

namespace {

// The shade over pressed runs: black at a quarter, on rectangles grown by 2 points with corners of 2.
constexpr double kHighlightInset = 2;
constexpr double kHighlightCornerRadius = 2;
constexpr double kHighlightAlpha = 0.25;

// Adds one closed sub-path. After cairo_new_sub_path there is no current point, so the first arc
// starts fresh; each later cairo_arc joins the previous arc with a straight edge, forming the four
// sides.
void addRoundedRect(cairo_t* cr, const CGRect& r, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The text, then the shade of its highlighted runs, in one layer contents.
class ZPRTextViewContents final : public TextContents {
public:
    ZPRTextViewContents(std::shared_ptr<const TextStorage> storage, CGRect contentFrame, CGSize size, std::vector<CGRect> highlights)
        : TextContents(std::move(storage), contentFrame, size)
        , m_highlights(std::move(highlights))
    {
    }

    // The text is drawn first so the shade lies over it. All rectangles form one path filled once,
    // and since they share a winding direction, overlaps are filled once rather than darkened
    // twice.
    void draw(cairo_t* cr, const CGRect& bounds) const override
    {
        TextContents::draw(cr, bounds);
        if (m_highlights.empty())
            return;
        cairo_save(cr);
        // Highlight rectangles are in storage coordinates, so they are offset by the bounds origin
        // plus the content frame. save/restore keeps this transform and the source colour out of
        // later drawing.
        cairo_translate(cr, bounds.x + contentFrame().x, bounds.y + contentFrame().y);
        for (const CGRect& rect : m_highlights)
            addRoundedRect(cr, rect, kHighlightCornerRadius);
        cairo_set_source_rgba(cr, 0, 0, 0, kHighlightAlpha);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    const std::vector<CGRect>& highlights() const { return m_highlights; }

private:
    std::vector<CGRect> m_highlights;
};

// Only runs whose highlight attribute is a bool set to true count; a missing attribute or one of
// another type is skipped. A run over several lines yields several rectangles, each grown on every
// side: {10, 5, 40, 12} becomes {8, 3, 44, 16}.
std::vector<CGRect> highlightRects(const TextStorage& storage)
{
    std::vector<CGRect> rects;
    const AttributedString& text = storage.attributedString();
    for (const AttributedString::Run& run : text.runs()) {
        const CustomAttributeValue* value = run.attributes.customValue(kZPRTextAttributesIsHighlightedAttributeName);
        const bool* highlighted = value ? std::get_if<bool>(value) : nullptr;
        if (!highlighted || !*highlighted)
            continue;
        for (const CGRect& rect : storage.enclosingRects(run.range))
            rects.push_back({ rect.x - kHighlightInset, rect.y - kHighlightInset, rect.width + 2 * kHighlightInset,
                rect.height + 2 * kHighlightInset });
    }
    return rects;
}

} // namespace

ZPRTextView::ZPRTextView()
{
    setIsAccessibilityElement(true);
    setAccessibilityTraits(accessibilityTraits() | AccessibilityTraitStaticText);
    setOpaque(false);
    layer().setNeedsDisplayOnBoundsChange(true);
}

// A missing tag prints "(null)", and no storage prints an empty text.
std::string ZPRTextView::description() const
{
    std::string base = View::description();
    if (!base.empty() && base.back() == '>')
        base.pop_back();
    std::optional<int64_t> tag = zephra::zephraTag(*this);
    return base + "; zephraTag: " + (tag ? std::to_string(*tag) : std::string("(null)"))
        + "; text: " + (m_textStorage ? m_textStorage->attributedString().string() : std::string()) + ">";
}

// The old inline views leave before the new ones are added, so a view in both lists ends up
// attached again.
void ZPRTextView::setTextStorage(
    std::shared_ptr<const TextStorage> storage, CGRect contentFrame, std::vector<std::shared_ptr<View>> descendantViews)
{
    m_textStorage = std::move(storage);
    m_contentFrame = contentFrame;
    for (const std::shared_ptr<View>& view : m_descendantViews)
        view->removeFromSuperview();
    m_descendantViews = std::move(descendantViews);
    for (const std::shared_ptr<View>& view : m_descendantViews)
        addSubview(view);
    layer().setNeedsDisplay();
}

void ZPRTextView::displayLayer(Layer& layer)
{
    // Without a storage the layer's contents are cleared.
    if (!m_textStorage) {
        layer.setContents(nullptr);
        return;
    }
    CGSize size { layer.bounds().width, layer.bounds().height };
    layer.setContentsCenter({ 0, 0, 1, 1 });
    // Highlights are recomputed on every display, so a change in highlighting shows only after the
    // layer is marked for display again.
    layer.setContents(std::make_shared<ZPRTextViewContents>(m_textStorage, m_contentFrame, size, highlightRects(*m_textStorage)));
}

// A storage set while the view had no window is drawn again once it gains one.
void ZPRTextView::didMoveToWindow()
{
    if (m_textStorage && window())
        layer().setNeedsDisplay();
}

void ZPRTextView::setSelectable(bool selectable)
{
    // Only stored here. canBecomeFirstResponder and canPerformCopy read it, but copy() itself does
    // not check it.
    m_selectable = selectable;
}

void ZPRTextView::copy()
{
    if (!m_textStorage)
        return;
    Pasteboard::general().setItem({ { "text/plain", m_textStorage->attributedString().string() } });
}

// With five characters, a hit at index 4 and fraction 1 lies past the end and yields the view's
// own tag. A hit at index 2 and fraction 0.3 yields the tag attribute at index 2, or none if that
// character has no tag. An empty text always yields the view's tag.
std::optional<int64_t> ZPRTextView::zephraTagAtPoint(CGPoint point) const
{
    std::optional<int64_t> tag = zephra::zephraTag(*this);
    if (!m_textStorage)
        return tag;
    const AttributedString& text = m_textStorage->attributedString();
    const size_t length = text.length();
    CharacterHit hit = m_textStorage->characterIndex({ point.x - m_contentFrame.x, point.y - m_contentFrame.y });
    if (length > 0 && (hit.fraction > 0 || hit.index > 0) && (hit.fraction < 1 || hit.index < length - 1)) {
        const CustomAttributeValue* value = text.attributesAt(hit.index).customValue(kZPRTextAttributesTagAttributeName);
        const int64_t* runTag = value ? std::get_if<int64_t>(value) : nullptr;
        return runTag ? std::optional(*runTag) : std::nullopt;
    }
    return tag;
}

std::optional<std::string> ZPRTextView::accessibilityLabel() const
{
    if (std::optional<std::string> label = View::accessibilityLabel())
        return label;
    if (!m_textStorage)
        return std::nullopt;
    return m_textStorage->attributedString().string();
}

} // namespace zephra

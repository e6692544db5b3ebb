#pragma once

// An attributed string laid out in one text container: the platform's text storage with its one
// layout manager. Layout happens on the first question that needs it and is kept until the string
// or the container changes, so geometry and drawing of an unchanged text never shape it again.
//
// Coordinates are in points with the container's top-left corner at (0, 0). Character indices and
// ranges are UTF-16 code units; the characters a line shows are its characterRange less its
// truncatedRange.
//
// Lines: every line but the last wraps at word boundaries (at characters with CharWrapping, and a
// word too long for a line is broken between characters). A line is kept when it fits in the
// container's height and under its line limit. When text is left over, the last kept line ends as
// the line-break mode says: the truncating modes put an ellipsis where characters were left out
// (at the end, start or middle of that line's paragraph) and report those characters as the line's
// truncated range; the others just stop (a clipped last line still wraps at a word boundary).
//
// Line heights: a line is as tall as its tallest font or attachment, then held between the
// minimum and maximum line height of its paragraph style; extra height goes above the glyphs and
// missing height is taken from above them, so the baseline keeps its distance to the line's bottom.
//
// A storage made from another in a container where the text would come out the same shares that
// storage's finished layout instead of shaping the text again: a text measured with no height limit
// and then shown in a frame its lines fit is shaped once.
//
// Threading: one thread at a time. Layout may run on any thread (each thread lays out with its own
// Pango context). draw() may run on another thread than the layout did, as long as not at the same
// time, and uses only what layout prepared (Cairo fonts and glyphs), never Pango. A finished layout
// never changes, so storages that share one may be used on different threads.

#include "platform/graphics/Geometry.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextRange.h"

#include <memory>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace zephra {

struct LineFragment {
    CGRect rect; // The whole width of the container, the height of the line.
    CGRect usedRect; // The part the glyphs take, from the first glyph's left to the last's right.
    double baseline = 0; // From the container's top.
    TextRange characterRange;
    TextRange truncatedRange; // Empty unless characters of this line were left out for an ellipsis.
    friend bool operator==(const LineFragment&, const LineFragment&) = default;
};

// The character nearest a point and how far the point lies from the character's leading edge
// towards the next insertion point (0 to 1).
struct CharacterHit {
    size_t index = 0;
    double fraction = 0;
    friend bool operator==(const CharacterHit&, const CharacterHit&) = default;
};

// Where an attachment was placed: its frame (the attachment's size, standing on the baseline and
// moved up by its bounds' y) and whether its character was left out for an ellipsis.
struct AttachmentPlacement {
    size_t characterIndex = 0;
    CGRect frame;
    bool truncated = false;
    friend bool operator==(const AttachmentPlacement&, const AttachmentPlacement&) = default;
};

class TextStorage {
public:
    TextStorage(AttributedString string, TextContainer container);
    // Source's string in the container, sharing source's layout when layoutHoldsFor(container);
    // laid out on first need otherwise.
    TextStorage(const TextStorage& source, TextContainer container);
    ~TextStorage();
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;

    const AttributedString& attributedString() const { return m_string; }
    const TextContainer& container() const { return m_container; }
    // Both drop the layout, unless nothing that matters for it changed.
    void setAttributedString(AttributedString string);
    void setContainer(TextContainer container);
    // Custom attributes never matter for layout: this keeps it.
    void removeCustomAttribute(std::string_view key, TextRange range);

    // Lays the text out now if it is not already.
    void ensureLayout() const;
    // Whether laying the text out in the container would give this storage's finished layout: the
    // same width, line limit and line-break mode, and every line shown here fits the container's
    // height. False before the layout is made.
    bool layoutHoldsFor(const TextContainer& container) const;

    // The union of the lines' used rectangles; zero for an empty text.
    CGRect usedRect() const;
    const std::vector<LineFragment>& lineFragments() const;
    // The characters of the kept lines, truncated ones included (the glyph range of the container).
    TextRange laidOutRange() const;
    // Whether some character is not shown: left out for an ellipsis, or in no kept line.
    bool isTruncated() const;
    // The line fragment that holds the character, or nothing when it is in no kept line.
    std::optional<size_t> lineIndexForCharacter(size_t index) const;

    // The union of the rectangles of the range's glyphs, each the height of its line; zero when the
    // range has no laid-out character.
    CGRect boundingRect(TextRange range) const;
    // One rectangle per line the range covers, from its leftmost to its rightmost glyph there.
    std::vector<CGRect> enclosingRects(TextRange range) const;
    // The character under or nearest to the point: a point above the first line or before a line's
    // first character gives fraction 0, one below the last line or after a line's last character
    // gives fraction 1. Index 0 and fraction 0 for an empty text.
    CharacterHit characterIndex(CGPoint point) const;
    std::vector<AttachmentPlacement> attachmentPlacements() const;

    // Draws the laid-out text with the container's top-left corner at origin: backgrounds,
    // shadows, glyphs, then underlines and strike-throughs. Colours resolve against the current
    // appearance.
    void draw(cairo_t* cr, CGPoint origin) const;

    // For benchmarks and tests: how many times this storage shaped its text.
    unsigned layoutCountForTesting() const;

    struct Layout;

private:
    AttributedString m_string;
    TextContainer m_container;
    // Made by ensureLayout() or shared with the storage this one was made from; dropped by changes.
    mutable std::shared_ptr<const Layout> m_layout;
    mutable unsigned m_layoutCount = 0;
};

} // namespace zephra

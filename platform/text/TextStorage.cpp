/*
 * Lays out an attributed string in a text container with Pango, draws it with cairo, and answers
 * geometry queries about the result. ensureLayout builds a Layout on first use and caches it.
 * Pango shapes and wraps the whole text, and lines are kept while they fit the line limit and
 * height. The last kept line may then be rebuilt by a second, single-paragraph layout that
 * ellipsizes, and LineBuilder turns each Pango line into clusters (for rectangles and hit testing)
 * and glyph segments (for drawing) before an alignment pass places each line. The queries call
 * ensureLayout and then read only the cached Layout, which setAttributedString and setContainer
 * drop when their input changes. Offsets are UTF-8 bytes inside and are converted to UTF-16 ranges
 * through the string's index at the public edges.
 */
#include "platform/text/TextStorage.h"

#include "platform/graphics/ShadowBlur.h"
#include "platform/text/PangoThreadContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace zephra {

namespace {

// Multiplying a Pango distance by kUnit gives points: PANGO_SCALE Pango units make 1.
constexpr double kUnit = 1.0 / PANGO_SCALE;
// Lines that overflow the container's height by less than this still fit: the engine sizes
// containers from measured heights rounded to device pixels.
constexpr double kFitTolerance = 0.01;

int toPango(double points)
{
    // Rounds to the nearest Pango unit and clamps to half the int range, so even a huge or
    // unlimited extent fits in an int and a sum of two results stays within int. For example, 12.5
    // points with PANGO_SCALE 1024 gives 12800.
    return static_cast<int>(std::clamp(std::lround(points * PANGO_SCALE), static_cast<long>(INT_MIN / 2), static_cast<long>(INT_MAX / 2)));
}

bool isLimited(double extent)
{
    // Infinity, NaN and any value at or above kUnlimited all count as no limit.
    return std::isfinite(extent) && extent < TextContainer::kUnlimited;
}

bool isParagraphSeparator(std::string_view text, size_t at)
{
    // The caller must pass at below text.size(). Each of CR and LF counts on its own, so CR LF
    // holds two separators.
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\n' || c == '\r')
        return true;
    // U+2029 PARAGRAPH SEPARATOR and U+2028 LINE SEPARATOR.
    return c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80
        && (static_cast<unsigned char>(text[at + 2]) == 0xA9 || static_cast<unsigned char>(text[at + 2]) == 0xA8);
}

size_t paragraphEnd(std::string_view text, size_t from)
{
    // Returns the offset of the first separator at or after from, not past it. With no separator
    // it returns text.size(), so the text's end also ends a paragraph.
    for (size_t at = from; at < text.size(); ++at) {
        if (isParagraphSeparator(text, at))
            return at;
    }
    return text.size();
}

// Whether a line ends its paragraph: the text ends, or a paragraph separator lies within the line.
bool endsParagraph(std::string_view text, size_t byteStart, size_t byteEnd)
{
    // A separator exactly at byteEnd also counts, because the comparison is <=.
    return paragraphEnd(text, byteStart) <= byteEnd;
}

size_t utf8CharacterCount(std::string_view text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per code
    // point. A three-byte character counts once.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What drawing needs of a run's attributes, copied so that drawing never reads the string.
struct DrawStyle {
    std::optional<ZPRColor> foreground;
    std::optional<ZPRColor> background;
    UnderlineStyle underline = UnderlineStyle::None;
    std::optional<ZPRColor> underlineColor;
    UnderlineStyle strikethrough = UnderlineStyle::None;
    std::optional<ZPRColor> strikethroughColor;
    std::optional<TextShadow> shadow;
    // Left default unless an underline or strike-through is set, because only decorations read it.
    FontMetrics metrics;
};

DrawStyle drawStyleOf(const StringAttributes& attributes)
{
    // Missing underline and strike-through styles become None. The font, or the default font when
    // none is set, is asked for metrics only when one of the two is drawn.
    DrawStyle style;
    style.foreground = attributes.foregroundColor;
    style.background = attributes.backgroundColor;
    style.underline = attributes.underlineStyle.value_or(UnderlineStyle::None);
    style.underlineColor = attributes.underlineColor;
    style.strikethrough = attributes.strikethroughStyle.value_or(UnderlineStyle::None);
    style.strikethroughColor = attributes.strikethroughColor;
    style.shadow = attributes.shadow;
    if (style.underline != UnderlineStyle::None || style.strikethrough != UnderlineStyle::None)
        style.metrics = attributes.font.value_or(defaultFont()).metrics();
    return style;
}

// A cluster: the smallest piece of text that maps to whole glyphs. x is from the line's start.
struct Cluster {
    size_t byteStart = 0;
    size_t byteEnd = 0;
    double x = 0;
    double width = 0;
    // Taken from the Pango run's bidi level. It decides from which edge a partial cluster or a hit
    // is measured.
    bool rightToLeft = false;
};

// Glyphs of one Pango run that share one attribute run. Positions are from the line's start and
// its baseline.
struct GlyphSegment {
    double x = 0;
    double width = 0;
    cairo_scaled_font_t* font = nullptr; // One reference held by the layout.
    std::vector<cairo_glyph_t> glyphs;
    DrawStyle style;
};

// One placed line. Its clusters and segments use x from the line's start, and line.x adds the
// alignment offset to bring them into the container.
struct Line {
    LineFragment fragment;
    double x = 0; // Where the line's start lies in the container.
    bool rightToLeft = false; // The paragraph's direction.
    size_t byteStart = 0;
    size_t byteEnd = 0;
    // The bytes of the run Pango inserted as an ellipsis. It stays empty on lines that were not
    // ellipsized.
    ByteRange truncatedBytes;
    std::vector<Cluster> clusters; // In visual order.
    // In the order of Pango's runs. Each segment covers consecutive glyphs of one attribute run
    // and starts where the previous one ended.
    std::vector<GlyphSegment> segments;
};

// A line as Pango made it, before it is placed.
struct PangoLine {
    // Belongs to the Pango layout it came from, so it is valid only while that layout lives.
    PangoLayoutLine* line;
    size_t byteBase; // Where the text of the line's layout starts in the whole text.
    size_t byteStart;
    // Exclusive end in the whole text. The caller sets it from the next line's start, or it stays
    // at the end passed to measureLine for the last line.
    size_t byteEnd;
    double ascent; // Natural distance from the line's top to its baseline.
    double height; // Natural height.
    bool ellipsized = false; // Made by the ellipsising layout rather than the main one.
};

PangoAttrList* makeAttributes(const AttributedString& string, size_t byteFrom, size_t byteTo)
{
    // The list covers only bytes byteFrom..byteTo, with indices relative to byteFrom because the
    // layout holds only that slice. Hyphen insertion is turned off across the whole slice. Each
    // attribute run is clipped to the slice and skipped when nothing is left. The caller owns the
    // returned list.
    PangoAttrList* list = pango_attr_list_new();
    const Utf16Index& index = string.index();
    const std::string& text = string.string();
    auto insert = [&](PangoAttribute* attribute, size_t start, size_t end) {
        // Every start passed in is at least byteFrom (the slice start, a clipped run start or an
        // attachment inside it), so the subtraction does not wrap.
        attribute->start_index = static_cast<guint>(start - byteFrom);
        attribute->end_index = static_cast<guint>(end - byteFrom);
        pango_attr_list_insert(list, attribute);
    };
    PangoAttribute* noHyphens = pango_attr_insert_hyphens_new(FALSE);
    insert(noHyphens, byteFrom, byteTo);
    for (const auto& run : string.runs()) {
        ByteRange bytes = index.byteRange(run.range);
        size_t start = std::max(bytes.start, byteFrom);
        size_t end = std::min(bytes.end, byteTo);
        if (start >= end)
            continue;
        const StringAttributes& attributes = run.attributes;
        const Font font = attributes.font.value_or(defaultFont());
        insert(pango_attr_font_desc_new(font.pangoDescription()), start, end);
        if (!font.pangoFeatures().empty())
            insert(pango_attr_font_features_new(font.pangoFeatures().c_str()), start, end);
        if (attributes.kern && *attributes.kern != 0)
            insert(pango_attr_letter_spacing_new(toPango(*attributes.kern)), start, end);
        if (attributes.baselineOffset && *attributes.baselineOffset != 0)
            insert(pango_attr_rise_new(toPango(*attributes.baselineOffset)), start, end);
        if (attributes.attachment) {
            const CGRect& bounds = attributes.attachment->bounds;
            // The logical box runs from -(y + height) to -y, where negative is above the baseline.
            // So bounds.y is the attachment's bottom above the baseline: y 2 and height 10 give a
            // box from 12 above to 2 above. The same rectangle serves as ink and logical extents.
            PangoRectangle logical { 0, -toPango(bounds.y + bounds.height), toPango(bounds.width), toPango(bounds.height) };
            // Each attachment character inside the clipped run gets its own shape attribute
            // covering exactly that character's bytes.
            for (size_t at = text.find(kAttachmentCharacter, start); at != std::string::npos && at < end;
                 at = text.find(kAttachmentCharacter, at + kAttachmentCharacter.size()))
                insert(pango_attr_shape_new(&logical, &logical), at, at + kAttachmentCharacter.size());
        }
    }
    return list;
}

const StringAttributes& paragraphAttributes(const AttributedString& string, size_t byteOffset)
{
    // Looks up the attributes of the run at the byte's UTF-16 offset. Callers read paragraphStyle
    // from the result.
    return string.attributesAt(string.index().utf16Offset(byteOffset));
}

} // namespace

struct TextStorage::Layout {
    std::vector<Line> lines;
    std::vector<LineFragment> fragments; // The lines' fragments, once more, for lineFragments().
    CGRect usedRect;
    // From 0 to the end of the last kept line, in UTF-16 units. It stays default when no line is
    // kept.
    TextRange laidOutRange;
    // Set when text is left after the kept lines or a kept line holds an ellipsis run.
    bool truncated = false;
    double height = 0; // The kept lines' heights added up in order, as the height check adds them.

    ~Layout()
    {
        // Releases the reference each segment took in addSegment.
        for (auto& line : lines) {
            for (auto& segment : line.segments)
                cairo_scaled_font_destroy(segment.font);
        }
    }
};

namespace {

// Builds a placed line from a Pango line: its clusters and glyph segments, with x from the line's
// start and y from its baseline.
class LineBuilder {
public:
    // m_layoutText is the text the Pango items' offsets refer to. m_byteBase turns those offsets
    // into offsets in the whole string, and is non-zero only for the ellipsizing layout's slice.
    LineBuilder(const AttributedString& string, PangoLayout* layout, size_t byteBase)
        : m_string(string)
        , m_layoutText(pango_layout_get_text(layout))
        , m_byteBase(byteBase)
        , m_ellipsized(pango_layout_is_ellipsized(layout))
    {
    }

    Line build(PangoLayoutLine* pangoLine)
    {
        // Runs are walked in Pango's line order, each starting at the width the previous runs
        // added up to, so every x is from the line's visual start.
        Line line;
        size_t glyphCount = 0;
        for (GSList* item = pangoLine->runs; item; item = item->next)
            glyphCount += static_cast<size_t>(static_cast<PangoGlyphItem*>(item->data)->glyphs->num_glyphs);
        // A cluster holds at least one glyph; most hold exactly one.
        line.clusters.reserve(glyphCount);
        double x = 0;
        for (GSList* item = pangoLine->runs; item; item = item->next)
            x += addRun(line, static_cast<PangoGlyphItem*>(item->data), x);
        return line;
    }

private:
    bool isEllipsis(const PangoGlyphItem* run) const
    {
        // Only an ellipsized layout can hold an inserted ellipsis. A run whose covered text equals
        // the literal checked below is real text, and so are three real full stops, so text that
        // already reads like an ellipsis is not taken for one. A glyph match counts only when the
        // run has exactly one glyph equal to the font's glyph for the character looked up, or
        // exactly three full-stop glyphs.
        if (!m_ellipsized || run->glyphs->num_glyphs < 1 || !run->item->analysis.font)
            return false;
        std::string_view covered(m_layoutText + run->item->offset, run->item->length);
        if (covered == "\xE2\x80\xA6")
            return false;
        hb_codepoint_t ellipsis = 0;
        hb_font_t* font = pango_font_get_hb_font(run->item->analysis.font);
        if (font && hb_font_get_nominal_glyph(font, 0x2026, &ellipsis) && run->glyphs->num_glyphs == 1)
            return run->glyphs->glyphs[0].glyph == ellipsis;
        // Fonts without the character get three full stops.
        hb_codepoint_t stop = 0;
        return font && hb_font_get_nominal_glyph(font, '.', &stop) && run->glyphs->num_glyphs == 3
            && std::all_of(run->glyphs->glyphs, run->glyphs->glyphs + 3, [&](const PangoGlyphInfo& g) { return g.glyph == stop; })
            && covered != "...";
    }

    // Returns the run's width.
    double addRun(Line& line, PangoGlyphItem* run, double runX)
    {
        // glyphX holds prefix sums of advances, so glyphX[i] is where glyph i starts from the
        // run's start. Advances 5, 7 and 3 give 0, 5, 12 and 15, and a width of 15.
        PangoGlyphString* glyphs = run->glyphs;
        const int count = glyphs->num_glyphs;
        std::vector<double> glyphX(count + 1);
        for (int i = 0; i < count; ++i)
            glyphX[i + 1] = glyphX[i] + glyphs->glyphs[i].geometry.width * kUnit;
        const double width = glyphX[count];
        // Odd bidi levels are right-to-left.
        const bool rightToLeft = run->item->analysis.level % 2 == 1;

        // The ellipsis run becomes a single cluster over its item's bytes and a single segment,
        // and its bytes become the line's truncated bytes. Its glyphs are not split by cluster or
        // attribute run.
        if (isEllipsis(run)) {
            size_t start = m_byteBase + run->item->offset;
            size_t end = start + run->item->length;
            line.truncatedBytes = { start, end };
            line.clusters.push_back({ start, end, runX, width, rightToLeft });
            addSegment(line, run, runX, 0, count, start);
            return width;
        }

        PangoGlyphItemIter iter;
        for (gboolean more = pango_glyph_item_iter_init_start(&iter, run, m_layoutText); more; more = pango_glyph_item_iter_next_cluster(&iter)) {
            // In a right-to-left run a cluster's glyphs run backwards: start_glyph is its last
            // glyph in storage and end_glyph is one before its first. Start 4 and end 2 therefore
            // give glyphs 3..4, that is low 3 and high 5.
            int low = rightToLeft ? iter.end_glyph + 1 : iter.start_glyph;
            int high = rightToLeft ? iter.start_glyph + 1 : iter.end_glyph;
            // Clamping keeps both indices in 0..count with low <= high, so a cluster with no
            // glyphs gets zero width.
            low = std::clamp(low, 0, count);
            high = std::clamp(high, low, count);
            line.clusters.push_back({ m_byteBase + iter.start_index, m_byteBase + iter.end_index, runX + glyphX[low],
                glyphX[high] - glyphX[low], rightToLeft });
        }
        // Segments: consecutive glyphs whose characters share one attribute run. Each starts
        // where the one before it ended.
        int segmentStart = 0;
        // SIZE_MAX means no run yet, so the first glyph always opens a segment. At i == count the
        // last open segment is flushed.
        size_t segmentRun = SIZE_MAX;
        size_t segmentByte = 0;
        double segmentX = runX;
        AttributeRunLookup lookup(m_string);
        for (int i = 0; i <= count; ++i) {
            size_t attributeRun = SIZE_MAX;
            size_t byte = 0;
            if (i < count) {
                // log_clusters gives each glyph's byte within the item. Adding the item's offset
                // and m_byteBase makes it a byte of the whole string.
                byte = m_byteBase + run->item->offset + glyphs->log_clusters[i];
                attributeRun = lookup.runAt(byte);
            }
            if (i == count || attributeRun != segmentRun) {
                if (i > segmentStart)
                    segmentX = addSegment(line, run, segmentX, segmentStart, i, segmentByte);
                segmentStart = i;
                segmentRun = attributeRun;
                segmentByte = byte;
            }
        }
        return width;
    }

    // Finds the attribute run holding a byte; a glyph's run is most often the last one found, so
    // that one is tried first.
    class AttributeRunLookup {
    public:
        // The string's runs must be ordered with increasing range ends for the binary search
        // below.
        explicit AttributeRunLookup(const AttributedString& string)
            : m_string(string)
        {
        }

        size_t runAt(size_t byte)
        {
            // The cached range is the found run's bytes, so consecutive glyphs of one run skip the
            // search.
            if (m_found != SIZE_MAX && byte >= m_bytes.start && byte < m_bytes.end)
                return m_found;
            size_t unit = m_string.index().utf16Offset(byte);
            const auto& runs = m_string.runs();
            // Finds the first run whose end lies past the offset. With runs ending at 4 and 9,
            // offset 4 gives index 1. An offset past every run gives runs.size(), and the cached
            // range is reset.
            auto it = std::upper_bound(runs.begin(), runs.end(), unit, [](size_t i, const AttributedString::Run& run) { return i < run.range.end(); });
            m_found = static_cast<size_t>(it - runs.begin());
            m_bytes = it == runs.end() ? ByteRange {} : m_string.index().byteRange(it->range);
            return m_found;
        }

    private:
        const AttributedString& m_string;
        // SIZE_MAX until the first search, so the cache is not consulted before a range is stored.
        size_t m_found = SIZE_MAX;
        ByteRange m_bytes;
    };

    // Adds the glyphs first..last, the first of them at x; returns where the last one ends.
    double addSegment(Line& line, PangoGlyphItem* run, double x, int first, int last, size_t byte)
    {
        // Takes its own reference on the run's cairo font, which Layout's destructor releases.
        // Empty glyphs and glyphs with the unknown flag are left out, and so is every glyph when
        // there is no cairo font. Their advances still move x and count in the width.
        PangoGlyphString* glyphs = run->glyphs;
        GlyphSegment segment;
        segment.x = x;
        if (run->item->analysis.font && PANGO_IS_CAIRO_FONT(run->item->analysis.font)) {
            segment.font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
            if (segment.font)
                cairo_scaled_font_reference(segment.font);
        }
        // Glyph y is from the baseline in cairo's downward y. Subtracting the run's y_offset makes
        // a positive rise draw higher.
        const double rise = run->y_offset * kUnit;
        segment.glyphs.reserve(static_cast<size_t>(last - first));
        for (int i = first; i < last; ++i) {
            const PangoGlyphInfo& info = glyphs->glyphs[i];
            if (info.glyph != PANGO_GLYPH_EMPTY && !(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && segment.font)
                segment.glyphs.push_back({ info.glyph, x + info.geometry.x_offset * kUnit, info.geometry.y_offset * kUnit - rise });
            x += info.geometry.width * kUnit;
        }
        segment.width = x - segment.x;
        // The whole segment takes the attributes at byte, the first glyph's character, since its
        // glyphs share one attribute run.
        segment.style = drawStyleOf(m_string.attributesAt(m_string.index().utf16Offset(byte)));
        line.segments.push_back(std::move(segment));
        return x;
    }

    const AttributedString& m_string;
    const char* m_layoutText;
    size_t m_byteBase;
    bool m_ellipsized;
};

PangoLine measureLine(PangoLayoutLine* line, size_t byteBase, size_t byteEnd)
{
    PangoRectangle logical;
    // Logical y is negative above the baseline, so -y is the ascent. Values -12800 and 16384 at
    // PANGO_SCALE 1024 give ascent 12.5 and height 16. byteStart adds byteBase to the line's index
    // within its layout, and byteEnd is taken as given.
    pango_layout_line_get_extents(line, nullptr, &logical);
    return { line, byteBase, byteBase + line->start_index, byteEnd, -logical.y * kUnit, logical.height * kUnit };
}

void configureLayout(PangoLayout* layout, const TextContainer& container, const ParagraphStyle& firstParagraph)
{
    // Sets each option explicitly. Alignment is always left here because each line is aligned
    // later from its own paragraph's style. Justification and automatic direction follow the first
    // paragraph only.
    pango_layout_set_font_description(layout, defaultFont().pangoDescription());
    // A width of -1 turns wrapping off. A limited width is clamped at 0.
    pango_layout_set_width(layout, isLimited(container.size.width) ? std::max(0, toPango(container.size.width)) : -1);
    pango_layout_set_height(layout, -1);
    // Character wrapping wraps anywhere. Every other mode, including the truncating ones, wraps at
    // words and falls back to characters.
    pango_layout_set_wrap(layout, container.lineBreakMode == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_single_paragraph_mode(layout, FALSE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_justify(layout, firstParagraph.alignment == TextAlignment::Justified && isLimited(container.size.width));
    pango_layout_set_auto_dir(layout, firstParagraph.baseWritingDirection == WritingDirection::Natural);
    pango_layout_set_spacing(layout, 0);
    pango_layout_set_indent(layout, 0);
}

ContextDirection contextDirection(WritingDirection direction)
{
    // Natural leaves the direction to the context.
    switch (direction) {
    case WritingDirection::LeftToRight:
        return ContextDirection::LeftToRight;
    case WritingDirection::RightToLeft:
        return ContextDirection::RightToLeft;
    case WritingDirection::Natural:
        break;
    }
    return ContextDirection::Natural;
}

bool isTruncatingMode(LineBreakMode mode)
{
    // Only these three modes ellipsize left-over text.
    return mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail || mode == LineBreakMode::TruncatingMiddle;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
{
    // Any mode but head and middle maps to end. The only caller has already checked for a
    // truncating mode.
    switch (mode) {
    case LineBreakMode::TruncatingHead:
        return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncatingMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    default:
        return PANGO_ELLIPSIZE_END;
    }
}

// The width of the whitespace a wrapped line ends with, which the line does not use.
double trailingWhitespaceWidth(const Line& line, std::string_view text)
{
    // Clusters are sorted by byte start to get logical order. Then the widths of clusters made
    // only of spaces and tabs are summed from the logical end backwards, stopping at the first
    // other cluster. Two trailing spaces of width 3 give 6.
    double width = 0;
    // Clusters are in visual order; the line's logical end is at the right of a left-to-right line.
    std::vector<const Cluster*> logical;
    for (const auto& cluster : line.clusters)
        logical.push_back(&cluster);
    std::sort(logical.begin(), logical.end(), [](const Cluster* a, const Cluster* b) { return a->byteStart < b->byteStart; });
    for (auto it = logical.rbegin(); it != logical.rend(); ++it) {
        std::string_view characters = text.substr((*it)->byteStart, (*it)->byteEnd - (*it)->byteStart);
        if (characters.find_first_not_of(" \t") != std::string_view::npos)
            break;
        width += (*it)->width;
    }
    return width;
}

} // namespace

TextStorage::TextStorage(AttributedString string, TextContainer container)
    : m_string(std::move(string))
    , m_container(container)
{
}

// Copies the string and reuses the source's layout only when it holds for the new container.
// Otherwise layout runs again on first use.
TextStorage::TextStorage(const TextStorage& source, TextContainer container)
    : m_string(source.m_string)
    , m_container(container)
{
    if (source.layoutHoldsFor(container))
        m_layout = source.m_layout;
}

TextStorage::~TextStorage() = default;

bool TextStorage::layoutHoldsFor(const TextContainer& container) const
{
    // A layout holds when one exists and the containers are equal, or when only the height differs
    // in a way that keeps the same lines.
    if (!m_layout)
        return false;
    if (container == m_container)
        return true;
    // Only the height differs: the same lines come out when none was left out here and all of
    // them fit the other height (the check of the layout's second step).
    auto sameWidth = [](double a, double b) { return a == b || (!isLimited(a) && !isLimited(b)); };
    if (!sameWidth(container.size.width, m_container.size.width) || container.lineBreakMode != m_container.lineBreakMode
        || container.maximumNumberOfLines != m_container.maximumNumberOfLines || m_layout->truncated)
        return false;
    // Uses the same test as step 2, with its tolerance, and an unlimited height fits anything.
    // Lines adding up to 40.005 fit a height of 40, but 40.02 do not.
    return !isLimited(container.size.height) || !(m_layout->height > container.size.height + kFitTolerance);
}

void TextStorage::setAttributedString(AttributedString string)
{
    // An equal string keeps the cached layout, and any change drops it so the next query lays out
    // again.
    if (string == m_string)
        return;
    m_string = std::move(string);
    m_layout.reset();
}

void TextStorage::setContainer(TextContainer container)
{
    // Same rule as for the string: only a different container drops the layout.
    if (container == m_container)
        return;
    m_container = container;
    m_layout.reset();
}

void TextStorage::removeCustomAttribute(std::string_view key, TextRange range)
{
    // Does not drop the cached layout.
    m_string.removeCustomAttribute(key, range);
}

unsigned TextStorage::layoutCountForTesting() const
{
    // Counts each time ensureLayout built a layout, including empty ones for empty text.
    return m_layoutCount;
}

// Lays the text out in four steps: shape and wrap with Pango, keep the lines that fit, end the
// last kept line with an ellipsis when text is left over, then place the lines.
void TextStorage::ensureLayout() const
{
    // A cached layout is reused until a setter drops it.
    if (m_layout)
        return;
    ++m_layoutCount;
    auto layout = std::make_unique<Layout>();
    const std::string& text = m_string.string();
    // Empty text gets no lines, a default usedRect and laidOutRange, and is not truncated.
    if (text.empty()) {
        m_layout = std::move(layout);
        return;
    }
    // The context direction and the layout-wide options come from the first paragraph's style
    // only.
    const ParagraphStyle firstParagraph = paragraphAttributes(m_string, 0).paragraphStyle.value_or(ParagraphStyle {});
    const ContextDirection direction = contextDirection(firstParagraph.baseWritingDirection);

    // 1. Shape and wrap the whole text.
    PangoLayout* pango = threadScratchLayout(direction);
    configureLayout(pango, m_container, firstParagraph);
    pango_layout_set_text(pango, text.data(), static_cast<int>(text.size()));
    PangoAttrList* attributes = makeAttributes(m_string, 0, text.size());
    pango_layout_set_attributes(pango, attributes);
    // The layout keeps its own reference to the list, so this one is released.
    pango_attr_list_unref(attributes);

    std::vector<PangoLine> all;
    // Pango gives only each line's start, so each line's end is set from the next line's start.
    // The last line keeps text.size().
    for (GSList* item = pango_layout_get_lines_readonly(pango); item; item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        if (!all.empty())
            all.back().byteEnd = line->start_index;
        all.push_back(measureLine(line, 0, text.size()));
    }

    // 2. Keep the lines under the line limit that fit in the height, each held between its
    // paragraph's minimum and maximum line height.
    auto heldHeight = [&](const PangoLine& line) {
        // A minimum or maximum of 0 or less means no bound. Natural height 14 with minimum 18
        // gives 18, and with maximum 12 it gives 12. With both 18 and 12 the maximum is applied
        // last, giving 12.
        const auto& style = paragraphAttributes(m_string, line.byteStart).paragraphStyle;
        double height = line.height;
        if (style && style->minimumLineHeight > 0)
            height = std::max(height, style->minimumLineHeight);
        if (style && style->maximumLineHeight > 0)
            height = std::min(height, style->maximumLineHeight);
        return height;
    };
    const bool heightLimited = isLimited(m_container.size.height);
    size_t kept = 0;
    double top = 0;
    for (const auto& line : all) {
        // A maximumNumberOfLines of 0 means no line limit.
        if (m_container.maximumNumberOfLines > 0 && kept == m_container.maximumNumberOfLines)
            break;
        double height = heldHeight(line);
        // The first line that does not fit ends the keeping, even if a later, shorter line would
        // fit. A first line that is too tall leaves no lines.
        if (heightLimited && top + height > m_container.size.height + kFitTolerance)
            break;
        top += height;
        ++kept;
    }
    all.resize(kept);
    layout->height = top;

    // 3. With text left over, the last kept line ends with an ellipsis, taking the rest of its
    // paragraph into one line.
    const size_t shownEnd = all.empty() ? 0 : all.back().byteEnd;
    PangoLayout* ellipsized = nullptr;
    if (!all.empty() && shownEnd < text.size() && isTruncatingMode(m_container.lineBreakMode) && isLimited(m_container.size.width)) {
        PangoLine& last = all.back();
        // The rest of the paragraph from the last kept line's start is laid out as one line, so
        // the ellipsis stands for everything up to the paragraph's end.
        const size_t end = paragraphEnd(text, last.byteStart);
        // Shares the first layout's Pango context. It is released only after step 4, because the
        // rebuilt line belongs to it.
        ellipsized = pango_layout_new(pango_layout_get_context(pango));
        configureLayout(ellipsized, m_container, firstParagraph);
        pango_layout_set_justify(ellipsized, FALSE);
        pango_layout_set_ellipsize(ellipsized, ellipsizeMode(m_container.lineBreakMode));
        pango_layout_set_single_paragraph_mode(ellipsized, TRUE);
        pango_layout_set_text(ellipsized, text.data() + last.byteStart, static_cast<int>(end - last.byteStart));
        PangoAttrList* lineAttributes = makeAttributes(m_string, last.byteStart, end);
        pango_layout_set_attributes(ellipsized, lineAttributes);
        pango_attr_list_unref(lineAttributes);
        // byteBase becomes the slice's start, so offsets inside the slice map back to the whole
        // text. The end never shrinks below the old line's end: with a separator at 20 and an old
        // line over 10..21, end is 20 but the line keeps 21.
        last = measureLine(pango_layout_get_line_readonly(ellipsized, 0), last.byteStart, std::max(end, last.byteEnd));
        last.ellipsized = true;
    }
    // Step 4 can also set it, when a built line turns out to hold an ellipsis run.
    layout->truncated = shownEnd < text.size();

    // 4. Place the lines: stack them, build their clusters and glyphs, and align them.
    top = 0;
    double widest = 0;
    for (const auto& pangoLine : all) {
        // Each line is built against the layout that made it, since Pango's offsets refer to that
        // layout's text.
        LineBuilder builder(m_string, pangoLine.ellipsized ? ellipsized : pango, pangoLine.byteBase);
        Line line = builder.build(pangoLine.line);
        line.byteStart = pangoLine.byteStart;
        line.byteEnd = pangoLine.byteEnd;
        if (line.truncatedBytes.end > line.truncatedBytes.start)
            layout->truncated = true;
        const double height = heldHeight(pangoLine);
        // Extra height goes above the glyphs; missing height is taken from above them.
        const double baseline = top + height - (pangoLine.height - pangoLine.ascent);
        double fullWidth = 0;
        // The line's extent is the right edge of its farthest cluster.
        for (const auto& cluster : line.clusters)
            fullWidth = std::max(fullWidth, cluster.x + cluster.width);
        const bool rightToLeft = pangoLine.line->resolved_dir == PANGO_DIRECTION_RTL;
        line.rightToLeft = rightToLeft;
        // A line that ends its paragraph keeps its trailing whitespace in the used width, and a
        // wrapped line drops it. A right-to-left line's logical end is on its left, so with full
        // width 100 and trailing 6 its used rect starts at 6 with width 94.
        const double trailing = endsParagraph(text, line.byteStart, line.byteEnd) ? 0 : trailingWhitespaceWidth(line, text);
        line.fragment.usedRect = { rightToLeft ? trailing : 0, top, fullWidth - trailing, height };
        line.fragment.baseline = baseline;
        // Starts with zero width, and the alignment pass gives it the container width.
        line.fragment.rect = { 0, top, 0, height };
        const Utf16Index& index = m_string.index();
        line.fragment.characterRange = index.utf16Range({ line.byteStart, line.byteEnd });
        line.fragment.truncatedRange = line.truncatedBytes.end > line.truncatedBytes.start ? index.utf16Range(line.truncatedBytes) : TextRange {};
        widest = std::max(widest, line.fragment.usedRect.width);
        top += height;
        layout->lines.push_back(std::move(line));
    }
    // Released only now, after the ellipsized line has been built from it.
    if (ellipsized)
        g_object_unref(ellipsized);

    // With an unlimited width, lines align against the widest used width.
    const double containerWidth = isLimited(m_container.size.width) ? m_container.size.width : widest;
    bool first = true;
    for (auto& line : layout->lines) {
        LineFragment& fragment = line.fragment;
        const auto style = paragraphAttributes(m_string, line.byteStart).paragraphStyle.value_or(ParagraphStyle {});
        const bool rightToLeft = line.rightToLeft;
        TextAlignment alignment = style.alignment;
        // Justified falls back to natural on a paragraph's last line and when the width is
        // unlimited.
        if (alignment == TextAlignment::Justified && (endsParagraph(text, line.byteStart, line.byteEnd) || !isLimited(m_container.size.width)))
            alignment = TextAlignment::Natural;
        if (alignment == TextAlignment::Natural)
            alignment = rightToLeft ? TextAlignment::Right : TextAlignment::Left;
        const double usedWidth = fragment.usedRect.width;
        double left = 0;
        // With container width 200 and used width 150, right gives left 50 and center gives 25.
        if (alignment == TextAlignment::Right)
            left = containerWidth - usedWidth;
        else if (alignment == TextAlignment::Center)
            left = (containerWidth - usedWidth) / 2;
        // line.x moves the clusters and glyphs so that the used rect starts at left. A
        // right-to-left line with trailing 6 and left 50 gets line.x 44.
        line.x = left - fragment.usedRect.x;
        fragment.usedRect.x = left;
        fragment.rect.width = containerWidth;
        // Unites the used rects: x and width span the leftmost to the rightmost edge, y stays at
        // the first line's top, and height reaches the current line's bottom, since lines stack
        // downward in order.
        layout->usedRect = first ? fragment.usedRect
                                 : CGRect { std::min(layout->usedRect.x, fragment.usedRect.x), layout->usedRect.y,
                                       std::max(layout->usedRect.x + layout->usedRect.width, fragment.usedRect.x + fragment.usedRect.width)
                                           - std::min(layout->usedRect.x, fragment.usedRect.x),
                                       fragment.usedRect.y + fragment.usedRect.height - layout->usedRect.y };
        first = false;
    }
    for (const auto& line : layout->lines)
        layout->fragments.push_back(line.fragment);
    if (!layout->lines.empty()) {
        const auto& last = layout->lines.back();
        // Runs from 0 to the end of the last line, so for an ellipsized line it also covers the
        // hidden rest of its paragraph.
        layout->laidOutRange = { 0, last.fragment.characterRange.end() };
    }
    m_layout = std::move(layout);
}

CGRect TextStorage::usedRect() const
{
    // The queries below each lay out on first use and then read the cached result.
    ensureLayout();
    return m_layout->usedRect;
}

const std::vector<LineFragment>& TextStorage::lineFragments() const
{
    ensureLayout();
    return m_layout->fragments;
}

TextRange TextStorage::laidOutRange() const
{
    ensureLayout();
    return m_layout->laidOutRange;
}

bool TextStorage::isTruncated() const
{
    ensureLayout();
    return m_layout->truncated;
}

std::optional<size_t> TextStorage::lineIndexForCharacter(size_t index) const
{
    ensureLayout();
    // A linear search over the kept lines. An index past the last line's range gives nullopt.
    for (size_t i = 0; i < m_layout->lines.size(); ++i) {
        if (m_layout->lines[i].fragment.characterRange.contains(index))
            return i;
    }
    return std::nullopt;
}

namespace {

// The part of a cluster a byte range covers, as an x range from the line's start: a cluster of
// several characters (a ligature) is shared evenly between them.
std::optional<std::pair<double, double>> coveredSpan(const Cluster& cluster, ByteRange bytes, std::string_view text)
{
    // A cluster of three characters, width 30 at x 10: covering the second gives 20..30 in either
    // direction. Covering the first gives 10..20 left-to-right but 30..40 right-to-left.
    size_t start = std::max(cluster.byteStart, bytes.start);
    size_t end = std::min(cluster.byteEnd, bytes.end);
    if (start >= end)
        return std::nullopt;
    if (start == cluster.byteStart && end == cluster.byteEnd)
        return std::pair { cluster.x, cluster.x + cluster.width };
    std::string_view all = text.substr(cluster.byteStart, cluster.byteEnd - cluster.byteStart);
    const double characters = std::max<size_t>(1, utf8CharacterCount(all));
    const double before = utf8CharacterCount(text.substr(cluster.byteStart, start - cluster.byteStart));
    const double inside = utf8CharacterCount(text.substr(start, end - start));
    double share = cluster.width / characters;
    double from = cluster.rightToLeft ? cluster.x + cluster.width - (before + inside) * share : cluster.x + before * share;
    return std::pair { from, from + inside * share };
}

} // namespace

std::vector<CGRect> TextStorage::enclosingRects(TextRange range) const
{
    // Returns one rect per line that the range touches, spanning the leftmost to the rightmost
    // covered part of its clusters at the line's full height. In mixed-direction text the rect
    // also covers any gaps between covered parts.
    ensureLayout();
    std::vector<CGRect> rects;
    const ByteRange bytes = m_string.index().byteRange(range);
    // An empty or reversed range gives no rects.
    if (bytes.start >= bytes.end)
        return rects;
    for (const auto& line : m_layout->lines) {
        if (line.byteEnd <= bytes.start || line.byteStart >= bytes.end)
            continue;
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const auto& cluster : line.clusters) {
            if (auto span = coveredSpan(cluster, bytes, m_string.string())) {
                low = std::min(low, span->first);
                high = std::max(high, span->second);
            }
        }
        // Lines where no cluster overlaps the bytes give no rect.
        if (low <= high)
            rects.push_back({ line.x + low, line.fragment.rect.y, high - low, line.fragment.rect.height });
    }
    return rects;
}

CGRect TextStorage::boundingRect(TextRange range) const
{
    // Unites the per-line rects. A range that touches no laid-out cluster gives an empty rect.
    std::vector<CGRect> rects = enclosingRects(range);
    if (rects.empty())
        return {};
    CGRect result = rects.front();
    for (const auto& rect : rects) {
        double left = std::min(result.x, rect.x);
        double right = std::max(result.x + result.width, rect.x + rect.width);
        double bottom = std::max(result.y + result.height, rect.y + rect.height);
        result = { left, std::min(result.y, rect.y), right - left, bottom - std::min(result.y, rect.y) };
    }
    return result;
}

CharacterHit TextStorage::characterIndex(CGPoint point) const
{
    ensureLayout();
    const auto& lines = m_layout->lines;
    // With no lines the hit stays at its default.
    if (lines.empty())
        return {};
    // The line under the point; above the first line is the first, below the last is the last.
    const Line* line = &lines.back();
    for (const auto& candidate : lines) {
        if (point.y < candidate.fragment.rect.y + candidate.fragment.rect.height) {
            line = &candidate;
            break;
        }
    }
    const std::string& text = m_string.string();
    const Utf16Index& index = m_string.index();
    // A line without clusters hits its start with fraction 0.
    if (line->clusters.empty())
        return { index.utf16Offset(line->byteStart), 0 };
    // Clusters in logical order, so that before the start and after the end read the same in
    // both directions.
    std::vector<const Cluster*> logical;
    for (const auto& cluster : line->clusters)
        logical.push_back(&cluster);
    std::sort(logical.begin(), logical.end(), [](const Cluster* a, const Cluster* b) { return a->byteStart < b->byteStart; });
    // Makes the point relative to the line's start, the frame the clusters use.
    const double x = point.x - line->x;
    const Cluster* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const Cluster* cluster : logical) {
        // Distance is 0 inside a cluster. A tie keeps the logically earlier cluster, because only
        // a strictly smaller distance replaces the nearest one.
        double distance = x < cluster->x ? cluster->x - x : x > cluster->x + cluster->width ? x - cluster->x - cluster->width : 0;
        if (distance < nearestDistance) {
            nearest = cluster;
            nearestDistance = distance;
        }
    }
    // Within the cluster: which of its characters, and how far into it from its leading edge.
    std::string_view characters(text.data() + nearest->byteStart, nearest->byteEnd - nearest->byteStart);
    const size_t count = std::max<size_t>(1, utf8CharacterCount(characters));
    const double share = nearest->width / count;
    // along is measured from the cluster's leading edge, which is its right edge for
    // right-to-left. A two-character cluster of width 20 at x 40 hit at x 53 gives along 13, share
    // 10, character 1 and fraction 0.3.
    double along = nearest->rightToLeft ? nearest->x + nearest->width - x : x - nearest->x;
    along = std::clamp(along, 0.0, nearest->width);
    size_t character = share > 0 ? std::min(count - 1, static_cast<size_t>(along / share)) : 0;
    double fraction = share > 0 ? std::clamp((along - character * share) / share, 0.0, 1.0) : 0;
    size_t byte = nearest->byteStart;
    // Steps forward byte by byte, counting each lead byte reached, until the chosen character's
    // first byte.
    for (size_t skipped = 0; skipped < character && byte < nearest->byteEnd;) {
        ++byte;
        if (byte >= text.size() || (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80)
            ++skipped;
    }
    // fraction runs from 0 at the character's leading edge to 1 at its trailing edge.
    return { index.utf16Offset(byte), fraction };
}

std::vector<AttachmentPlacement> TextStorage::attachmentPlacements() const
{
    // Each attachment character on a kept line is placed at its cluster's left edge, in container
    // coordinates. Its top lies bounds.y + bounds.height above the baseline, matching the shape
    // box given to Pango. Characters past the kept lines get no placement, and those inside an
    // ellipsis run are flagged truncated.
    ensureLayout();
    std::vector<AttachmentPlacement> placements;
    const std::string& text = m_string.string();
    const Utf16Index& index = m_string.index();
    for (const auto& run : m_string.runs()) {
        if (!run.attributes.attachment)
            continue;
        const CGRect& bounds = run.attributes.attachment->bounds;
        ByteRange bytes = index.byteRange(run.range);
        for (size_t at = text.find(kAttachmentCharacter, bytes.start); at != std::string::npos && at < bytes.end;
             at = text.find(kAttachmentCharacter, at + kAttachmentCharacter.size())) {
            for (const auto& line : m_layout->lines) {
                if (at < line.byteStart || at >= line.byteEnd)
                    continue;
                auto cluster = std::find_if(line.clusters.begin(), line.clusters.end(), [&](const Cluster& c) { return at >= c.byteStart && at < c.byteEnd; });
                // When no cluster holds the byte, the character gets no placement and the search
                // over lines ends.
                if (cluster == line.clusters.end())
                    break;
                const bool truncated = at >= line.truncatedBytes.start && at < line.truncatedBytes.end;
                placements.push_back({ index.utf16Offset(at),
                    { line.x + cluster->x, line.fragment.baseline - bounds.y - bounds.height, bounds.width, bounds.height }, truncated });
                break;
            }
        }
    }
    return placements;
}

namespace {

ZPRRGBA resolve(const std::optional<ZPRColor>& color, ZPRRGBA fallback)
{
    // A missing colour takes the fallback. A present one is resolved for the current appearance.
    return color ? color->resolvedColor(ZPRCurrentColorAppearance()) : fallback;
}

void setSource(cairo_t* cr, const ZPRRGBA& color)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void showGlyphs(cairo_t* cr, const GlyphSegment& segment, double dx, double dy)
{
    // Uses whatever source is set on cr and shifts the glyphs by dx, dy. A segment without a font
    // or drawable glyphs draws nothing.
    if (!segment.font || segment.glyphs.empty())
        return;
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    cairo_set_scaled_font(cr, segment.font);
    cairo_show_glyphs(cr, segment.glyphs.data(), static_cast<int>(segment.glyphs.size()));
    cairo_restore(cr);
}

// One underline or strike-through of a segment, centred on y (from the baseline).
void drawDecoration(cairo_t* cr, const GlyphSegment& segment, UnderlineStyle style, double y, double thickness, const ZPRRGBA& color)
{
    const int64_t kind = underlineLineKind(style);
    // A kind of 0 draws nothing, and neither does a segment without width.
    if (kind == 0 || segment.width <= 0)
        return;
    // Thickness is at least 0.5 and doubled for the thick kind. Thickness 1 becomes 2, and a dash
    // pattern then uses 8 on and 4 off.
    thickness = std::max(thickness, 0.5);
    if (kind == static_cast<int64_t>(UnderlineStyle::Thick))
        thickness *= 2;
    std::vector<double> dashes;
    switch (underlinePattern(style)) {
    case static_cast<int64_t>(UnderlineStyle::PatternDot):
        dashes = { thickness, thickness * 2 };
        break;
    case static_cast<int64_t>(UnderlineStyle::PatternDash):
        dashes = { thickness * 4, thickness * 2 };
        break;
    case static_cast<int64_t>(UnderlineStyle::PatternDashDot):
        dashes = { thickness * 4, thickness * 2, thickness, thickness * 2 };
        break;
    case static_cast<int64_t>(UnderlineStyle::PatternDashDotDot):
        dashes = { thickness * 4, thickness * 2, thickness, thickness * 2, thickness, thickness * 2 };
        break;
    default:
        break;
    }
    cairo_save(cr);
    setSource(cr, color);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // An empty list, for the solid pattern, turns dashing off.
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    auto stroke = [&](double lineY) {
        cairo_move_to(cr, segment.x, lineY);
        cairo_line_to(cr, segment.x + segment.width, lineY);
        cairo_stroke(cr);
    };
    // A double line strokes one thickness above and one below y, so their centres are two
    // thicknesses apart.
    if (kind == static_cast<int64_t>(UnderlineStyle::Double)) {
        stroke(y - thickness);
        stroke(y + thickness);
    } else {
        stroke(y);
    }
    cairo_restore(cr);
}

void drawShadow(cairo_t* cr, const GlyphSegment& segment, const LineFragment& fragment)
{
    // Works in the caller's frame, where the baseline is y 0. Without a colour it uses black at
    // one-third alpha. Nothing is drawn when the resolved alpha is not positive, NaN included.
    const TextShadow& shadow = *segment.style.shadow;
    const ZPRRGBA color = resolve(shadow.color, { 0, 0, 0, 1.0 / 3 });
    if (!(color.alpha > 0) || segment.glyphs.empty() || !segment.font)
        return;
    // A negative radius is treated as 0, giving a sharp copy at the offset.
    const double radius = std::max(0.0, shadow.blurRadius);
    if (radius == 0) {
        cairo_save(cr);
        setSource(cr, color);
        showGlyphs(cr, segment, shadow.offset.width, shadow.offset.height);
        cairo_restore(cr);
        return;
    }
    // Blurred: the glyphs go into an alpha mask at device resolution, which is blurred and then
    // filled with the colour.
    double scaleX = 1, scaleY = 0;
    // The length of one user unit in device pixels, clamped to 0.25..8, sets the mask's
    // resolution. A context scaled by 2 gets a mask of twice the pixels.
    cairo_user_to_device_distance(cr, &scaleX, &scaleY);
    const double scale = std::clamp(std::hypot(scaleX, scaleY), 0.25, 8.0);
    // Leaves room on every side for the blur to spread past the glyphs.
    const double margin = radius * 2;
    // The fragment's top relative to the baseline the caller translated to.
    const double top = fragment.rect.y - fragment.baseline;
    const CGRect area { segment.x - margin, top - margin, segment.width + 2 * margin, fragment.rect.height + 2 * margin };
    const int width = static_cast<int>(std::ceil(area.width * scale));
    const int height = static_cast<int>(std::ceil(area.height * scale));
    // An empty mask, or one over 16384 pixels on a side, is skipped and no shadow is drawn.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* maskContext = cairo_create(mask);
    // Maps the area's top-left corner to pixel 0,0 at the device scale.
    cairo_scale(maskContext, scale, scale);
    cairo_translate(maskContext, -area.x, -area.y);
    cairo_set_source_rgba(maskContext, 0, 0, 0, 1);
    showGlyphs(maskContext, segment, 0, 0);
    cairo_destroy(maskContext);
    // Cairo needs a flush before its pixel data is written directly, and mark_dirty afterwards.
    cairo_surface_flush(mask);
    // The blur radius is about two standard deviations.
    blurAlpha(cairo_image_surface_get_data(mask), width, height, cairo_image_surface_get_stride(mask), radius / 2 * scale);
    cairo_surface_mark_dirty(mask);
    cairo_save(cr);
    // Maps mask pixels back: to the area's corner plus the shadow offset, scaled down by the same
    // factor.
    cairo_translate(cr, area.x + shadow.offset.width, area.y + shadow.offset.height);
    cairo_scale(cr, 1 / scale, 1 / scale);
    setSource(cr, color);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

} // namespace

// Backgrounds of every line first, so that no background covers a neighbour's glyphs; then per
// line its shadows, glyphs and decorations.
void TextStorage::draw(cairo_t* cr, CGPoint origin) const
{
    // All drawing is translated by origin, so the layout's coordinates start there.
    ensureLayout();
    cairo_save(cr);
    cairo_translate(cr, origin.x, origin.y);
    for (const auto& line : m_layout->lines) {
        for (const auto& segment : line.segments) {
            if (!segment.style.background)
                continue;
            setSource(cr, resolve(segment.style.background, {}));
            // A background fills the line's full height across the segment's width.
            cairo_rectangle(cr, line.x + segment.x, line.fragment.rect.y, segment.width, line.fragment.rect.height);
            cairo_fill(cr);
        }
    }
    for (const auto& line : m_layout->lines) {
        cairo_save(cr);
        // From here on coordinates are relative to the line's start and baseline, the frame of the
        // segments.
        cairo_translate(cr, line.x, line.fragment.baseline);
        for (const auto& segment : line.segments) {
            // All of a line's shadows are drawn before any of its glyphs.
            if (segment.style.shadow)
                drawShadow(cr, segment, line.fragment);
        }
        for (const auto& segment : line.segments) {
            // Text without a foreground colour is black. Decorations default to this resolved
            // colour.
            const ZPRRGBA foreground = resolve(segment.style.foreground, { 0, 0, 0, 1 });
            setSource(cr, foreground);
            showGlyphs(cr, segment, 0, 0);
            const FontMetrics& metrics = segment.style.metrics;
            if (segment.style.underline != UnderlineStyle::None)
                drawDecoration(cr, segment, segment.style.underline, metrics.underlinePosition + metrics.underlineThickness / 2,
                    metrics.underlineThickness, resolve(segment.style.underlineColor, foreground));
            if (segment.style.strikethrough != UnderlineStyle::None)
                drawDecoration(cr, segment, segment.style.strikethrough, -metrics.strikethroughPosition + metrics.strikethroughThickness / 2,
                    metrics.strikethroughThickness, resolve(segment.style.strikethroughColor, foreground));
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

} // namespace zephra

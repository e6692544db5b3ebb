#pragma once

// Text with attributes on ranges of it. The text is kept as UTF-8 (what Pango lays out) and every
// index and range of the interface is in UTF-16 code units (what the script counts). Ranges are
// clamped to the text and widened to whole characters (Utf16Index), so a range from the script
// never splits a surrogate pair.
//
// The attributes are kept as runs: consecutive, non-overlapping, covering the whole text, and
// neighbours with equal attributes are merged.
//
// Threading: a plain value; one thread at a time.

#include "platform/text/StringAttributes.h"
#include "platform/text/TextRange.h"
#include "platform/text/Utf16Index.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class AttributedString {
public:
    struct Run {
        TextRange range;
        StringAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string utf8, StringAttributes attributes = {});

    const std::string& string() const { return m_text; }
    size_t length() const { return index().length(); }
    bool empty() const { return m_text.empty(); }
    const Utf16Index& index() const;
    std::string substring(TextRange range) const;

    // The attributes of the character at the index (the last character's for an index past the
    // end, empty attributes for an empty string), and the run they cover.
    const StringAttributes& attributesAt(size_t index, TextRange* effectiveRange = nullptr) const;
    const std::vector<Run>& runs() const { return m_runs; }
    // Calls body for each run clipped to the range, in order.
    void forEachRun(TextRange range, const std::function<void(TextRange, const StringAttributes&)>& body) const;

    void append(const AttributedString& other);
    void append(std::string_view utf8, const StringAttributes& attributes);
    // Replaces the attributes on the range.
    void setAttributes(const StringAttributes& attributes, TextRange range);
    // Lets edit change the attributes of each run inside the range (runs are split at its ends).
    void editAttributes(TextRange range, const std::function<void(StringAttributes&)>& edit);
    void addCustomAttribute(std::string_view key, CustomAttributeValue value, TextRange range);
    void removeCustomAttribute(std::string_view key, TextRange range);

    TextRange wholeRange() const { return { 0, length() }; }

    friend bool operator==(const AttributedString& a, const AttributedString& b);

private:
    void splitAt(size_t index);
    void mergeRuns();

    std::string m_text;
    std::vector<Run> m_runs;
    mutable std::shared_ptr<const Utf16Index> m_index; // Made on first use; dropped on a change of text.
};

} // namespace zephra

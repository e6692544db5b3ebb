/*
 * Holds UTF-8 text with attribute runs in ascending order, measured in the units of length() and
 * of the lazily built Utf16Index. The constructor and append keep the runs adjacent over the whole
 * text; empty text has no runs. Attribute edits split runs at both ends of the range, edit the
 * runs inside it, then merge equal neighbours and drop empty runs. Each change to the text drops
 * the index so it is rebuilt on next use.
 */
#include "platform/text/AttributedString.h"

#include <algorithm>

namespace zephra {

AttributedString::AttributedString(std::string utf8, StringAttributes attributes)
    : m_text(std::move(utf8))
{
    // Empty text gets no run, so attributesAt answers with the shared empty attributes.
    if (!m_text.empty())
        m_runs.push_back({ { 0, length() }, std::move(attributes) });
}

const Utf16Index& AttributedString::index() const
{
    // Built on first use and kept until the text changes.
    if (!m_index)
        m_index = std::make_shared<const Utf16Index>(m_text);
    return *m_index;
}

std::string AttributedString::substring(TextRange range) const
{
    ByteRange bytes = index().byteRange(range);
    return m_text.substr(bytes.start, bytes.end - bytes.start);
}

const StringAttributes& AttributedString::attributesAt(size_t index, TextRange* effectiveRange) const
{
    static const StringAttributes kEmpty;
    if (m_runs.empty()) {
        if (effectiveRange)
            *effectiveRange = {};
        return kEmpty;
    }
    // Finds the first run ending after index: with runs [0,3) and [3,5), index 3 gives the second;
    // an index of 5 or more runs off the end and falls back to the last run.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index, [](size_t i, const Run& run) { return i < run.range.end(); });
    if (it == m_runs.end())
        --it;
    if (effectiveRange)
        *effectiveRange = it->range;
    return it->attributes;
}

void AttributedString::forEachRun(TextRange range, const std::function<void(TextRange, const StringAttributes&)>& body) const
{
    TextRange covered = index().rangeCovering(range);
    for (const auto& run : m_runs) {
        size_t start = std::max(run.range.location, covered.location);
        size_t end = std::min(run.range.end(), covered.end());
        // Runs are in order, so once one starts at or past the covered end, no later run can
        // overlap.
        if (start < end)
            body({ start, end - start }, run.attributes);
        else if (run.range.location >= covered.end())
            break;
    }
}

void AttributedString::append(const AttributedString& other)
{
    if (other.empty())
        return;
    size_t offset = length();
    m_text += other.m_text;
    m_index.reset();
    for (const auto& run : other.m_runs)
        m_runs.push_back({ { run.range.location + offset, run.range.length }, run.attributes });
    mergeRuns();
}

void AttributedString::append(std::string_view utf8, const StringAttributes& attributes)
{
    if (utf8.empty())
        return;
    size_t offset = length();
    m_text += utf8;
    m_index.reset();
    m_runs.push_back({ { offset, length() - offset }, attributes });
    mergeRuns();
}

void AttributedString::splitAt(size_t index)
{
    // Only an index strictly inside a run splits it: run [2,8) at 5 becomes [2,5) and [5,8); a
    // boundary or out-of-range index does nothing.
    auto it = std::find_if(m_runs.begin(), m_runs.end(), [&](const Run& run) { return run.range.location < index && index < run.range.end(); });
    if (it == m_runs.end())
        return;
    Run tail { { index, it->range.end() - index }, it->attributes };
    it->range.length = index - it->range.location;
    m_runs.insert(it + 1, std::move(tail));
}

void AttributedString::mergeRuns()
{
    if (m_runs.size() < 2)
        return;
    std::vector<Run> merged;
    merged.reserve(m_runs.size());
    for (auto& run : m_runs) {
        // Empty runs are dropped, and only neighbours with equal attributes merge.
        if (run.range.empty())
            continue;
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().range.length += run.range.length;
        else
            merged.push_back(std::move(run));
    }
    m_runs = std::move(merged);
}

void AttributedString::editAttributes(TextRange range, const std::function<void(StringAttributes&)>& edit)
{
    TextRange covered = index().rangeCovering(range);
    if (covered.empty())
        return;
    // Splitting at both ends makes every run touched lie wholly inside or outside the range.
    splitAt(covered.location);
    splitAt(covered.end());
    for (auto& run : m_runs) {
        if (run.range.location >= covered.location && run.range.end() <= covered.end())
            edit(run.attributes);
    }
    mergeRuns();
}

void AttributedString::setAttributes(const StringAttributes& attributes, TextRange range)
{
    editAttributes(range, [&](StringAttributes& run) { run = attributes; });
}

void AttributedString::addCustomAttribute(std::string_view key, CustomAttributeValue value, TextRange range)
{
    editAttributes(range, [&](StringAttributes& run) { run.custom.insert_or_assign(std::string(key), value); });
}

void AttributedString::removeCustomAttribute(std::string_view key, TextRange range)
{
    editAttributes(range, [&](StringAttributes& run) {
        // Removing a key a run lacks leaves it unchanged.
        if (auto it = run.custom.find(key); it != run.custom.end())
            run.custom.erase(it);
    });
}

bool operator==(const AttributedString& a, const AttributedString& b)
{
    // The index is left out; it is derived from the text.
    return a.m_text == b.m_text && a.m_runs == b.m_runs;
}

} // namespace zephra

/*
 * Records timings and counters per tag in a fixed table of atomic start and value pairs, with
 * slots() bounds-checking every tag. A mark pair stores the absolute stop time in value, so the
 * duration is value minus start. An append pair adds each elapsed interval to value and clears
 * start. setValue and addValue also clear start, so the duration of such a tag is its value.
 */
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"

#include "Zephra/Base/Logging/ZPRLog.h"

#include <chrono>

namespace zephra {

int64_t ZPRPerformanceLogger::now()
{
    auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

ZPRPerformanceLogger::Slots* ZPRPerformanceLogger::slots(uint32_t tag)
{
    // Tags 19 and above are logged as errors and make the caller do nothing, or read 0.
    if (tag >= ZPRPLSize) {
        ZPRLogError("Performance logger tag %u is out of range", tag);
        return nullptr;
    }
    return &m_data[tag];
}

const ZPRPerformanceLogger::Slots* ZPRPerformanceLogger::slots(uint32_t tag) const
{
    // Reuses the non-const bounds check; callers only read through the result.
    return const_cast<ZPRPerformanceLogger*>(this)->slots(tag);
}

void ZPRPerformanceLogger::markStartForTag(uint32_t tag)
{
    if (Slots* s = slots(tag)) {
        s->start = now();
        // Zeroing value lets markStop accept exactly one stop after this start.
        s->value = 0;
    }
}

void ZPRPerformanceLogger::markStopForTag(uint32_t tag)
{
    Slots* s = slots(tag);
    if (!s)
        return;
    // A second stop finds value already set, logs, and keeps the first stop time.
    if (s->start != 0 && s->value == 0)
        s->value = now();
    else
        ZPRLogInfo("Unbalanced calls start/end for tag %li", static_cast<long>(tag));
}

void ZPRPerformanceLogger::setValue(int64_t value, uint32_t tag)
{
    if (Slots* s = slots(tag)) {
        // Clearing start makes durationForTag return the value itself, for example -1 for
        // setValue(-1).
        s->start = 0;
        s->value = value;
    }
}

void ZPRPerformanceLogger::addValue(int64_t value, uint32_t tag)
{
    if (Slots* s = slots(tag)) {
        s->start = 0;
        s->value += value;
    }
}

void ZPRPerformanceLogger::appendStartForTag(uint32_t tag)
{
    if (Slots* s = slots(tag))
        s->start = now();
}

void ZPRPerformanceLogger::appendStopForTag(uint32_t tag)
{
    Slots* s = slots(tag);
    if (!s)
        return;
    int64_t start = s->start;
    if (start != 0) {
        // For example, value 5, start 1000 and now 1003 give 8; start is then cleared, so a
        // further stop without a start only logs.
        double sum = static_cast<double>(s->value) + (static_cast<double>(now()) - static_cast<double>(start));
        s->value = static_cast<int64_t>(sum);
        s->start = 0;
    } else {
        ZPRLogInfo("Unbalanced calls start/end for tag %li", static_cast<long>(tag));
    }
}

int64_t ZPRPerformanceLogger::durationForTag(uint32_t tag) const
{
    const Slots* s = slots(tag);
    // After a mark pair this is stop minus start; when start is 0 it is just the value.
    return s ? s->value - s->start : 0;
}

int64_t ZPRPerformanceLogger::valueForTag(uint32_t tag) const
{
    const Slots* s = slots(tag);
    return s ? s->value.load() : 0;
}

std::vector<int64_t> ZPRPerformanceLogger::valuesForTags() const
{
    std::vector<int64_t> values;
    // Two numbers per tag: 38 in all.
    values.reserve(ZPRPLSize * 2);
    for (const Slots& s : m_data) {
        values.push_back(s.start);
        values.push_back(s.value);
    }
    return values;
}

} // namespace zephra

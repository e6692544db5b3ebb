#pragma once

// Start-up timings and counters of one bridge: a fixed table of 19 tags, each with a start and a
// value slot. Times are milliseconds of the monotonic clock.
//
// Threading: any method from any thread; each slot is atomic. A start/stop pair on one tag is
// expected to come from one thread at a time, as the bridge marks them.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zephra {

enum ZPRPLTag : uint32_t {
    ZPRPerfScriptFetch = 0,
    ZPRPerfScriptRun = 1,
    ZPRPerfIndexedBundleOpen = 2,
    ZPRPerfIndexedStartupSize = 3,
    ZPRPerfStartupRequireTime = 4,
    ZPRPerfStartupRequireCount = 5,
    ZPRPerfRequireTime = 6,
    ZPRPerfRequireCount = 7,
    ZPRPerfModuleRegistration = 8,
    ZPRPerfMainQueueModuleSetup = 9,
    ZPRPerfModuleRegistryBuild = 10,
    ZPRPerfMainQueueModuleCount = 11,
    ZPRPerfModuleConfigSetup = 12,
    ZPRPerfTypedModuleSetup = 13,
    ZPRPerfUnused14 = 14,
    ZPRPerfStartup = 15,
    ZPRPerfTimeToContent = 16,
    ZPRPerfScriptSize = 17,
    ZPRPerfUnused18 = 18,
    ZPRPLSize = 19,
};

class ZPRPerformanceLogger {
public:
    ZPRPerformanceLogger() = default;

    // start = now, value = 0.
    void markStartForTag(uint32_t tag);
    // value = now, when started and not yet stopped; otherwise logs "Unbalanced calls start/end".
    void markStopForTag(uint32_t tag);
    void setValue(int64_t value, uint32_t tag);
    void addValue(int64_t value, uint32_t tag);
    // Accumulates durations: appendStop adds now - start to value.
    void appendStartForTag(uint32_t tag);
    void appendStopForTag(uint32_t tag);

    int64_t durationForTag(uint32_t tag) const;
    int64_t valueForTag(uint32_t tag) const;
    // Start and value of tag 0, then of tag 1, ... up to tag 18: 38 numbers.
    std::vector<int64_t> valuesForTags() const;

    // Milliseconds of the monotonic clock, truncated toward zero.
    static int64_t now();

private:
    struct Slots {
        std::atomic<int64_t> start { 0 };
        std::atomic<int64_t> value { 0 };
    };
    Slots* slots(uint32_t tag);
    const Slots* slots(uint32_t tag) const;

    std::array<Slots, ZPRPLSize> m_data;
};

} // namespace zephra

#pragma once

// The platform-independent memory trim levels passed to Instance::handleMemoryPressure.

namespace zephra {

inline constexpr int kTrimMemoryRunningModerate = 5;
inline constexpr int kTrimMemoryRunningLow = 10;
inline constexpr int kTrimMemoryRunningCritical = 15;
inline constexpr int kTrimMemoryUIHidden = 20;
inline constexpr int kTrimMemoryBackground = 40;
inline constexpr int kTrimMemoryModerate = 60;
inline constexpr int kTrimMemoryComplete = 80;

} // namespace zephra

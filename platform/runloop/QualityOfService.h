#pragma once

namespace zephra {

// How urgent a thread's or queue's work is. Recorded on threads and queues and otherwise ignored:
// on Linux every thread runs at the default priority.
enum class QualityOfService {
    UserInteractive,
    UserInitiated,
    Default,
    Utility,
    Background,
};

}

#pragma once

// An input event delivered to the view tree. Hit testing takes one to tell a touch from a plain
// query (none); the touch handling that fills it in builds on this type.

namespace zephra {

class Event {
public:
    virtual ~Event() = default;
};

} // namespace zephra

#pragma once

// The callables a view or shadow view holds for an event prop. Component data makes them when the
// script sets the prop; the view calls one with the event's body, and it reaches the script through
// the event dispatcher. Calling one after its view has gone does nothing.

#include "dynamic/dynamic.h"

#include <functional>

namespace zephra {

using ZPRDirectEventBlock = std::function<void(const dynamic& body)>;
using ZPRBubblingEventBlock = std::function<void(const dynamic& body)>;
using ZPRCapturingEventBlock = std::function<void(const dynamic& body)>;

} // namespace zephra

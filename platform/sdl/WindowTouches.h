#pragma once

// Hands a touch made from pointer input to a window's touch entry point.
//
// Threading: main thread only.

#include "platform/sdl/PointerTranslator.h"

namespace zephra {

class Window;

void deliverTouch(Window&, const PointerTouch&);

} // namespace zephra

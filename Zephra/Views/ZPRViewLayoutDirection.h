#pragma once

// Whether a view's left and right border props are read as start and end in right-to-left layouts:
// the application's stored right-to-left setting (on when it was never written).
//
// Threading: any thread.

#include "Zephra/Views/ZPRBorderValues.h"

namespace zephra {

ZPRLeftAndRightInRTL ZPRCurrentLeftAndRightInRTL();

} // namespace zephra

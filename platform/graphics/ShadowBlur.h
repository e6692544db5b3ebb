#pragma once

// Blurs an 8-bit alpha image in place with three box passes each way, which together come close
// to a Gaussian of the given standard deviation (in pixels).
//
// Threading: pure function of its arguments.

#include <cstdint>

namespace zephra {

void blurAlpha(uint8_t* pixels, int width, int height, int stride, double sigma);

} // namespace zephra

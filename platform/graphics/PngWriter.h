#pragma once

// Encodes a 32-bit ARGB Cairo image surface (premultiplied) as an RGBA PNG file with libpng.
//
// Threading: any thread, given the surface is not being drawn into meanwhile.

#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace zephra {

// Writes the surface to path; an error message when it cannot.
std::optional<std::string> writeSurfacePNG(cairo_surface_t*, const std::string& path);

} // namespace zephra

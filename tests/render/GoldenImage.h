#pragma once

// Compares a painted surface with a golden PNG kept in the tree. A pixel matches when each of its
// four premultiplied channels is within the tolerance of the golden's. On a mismatch the actual
// image and a difference image (the golden faded to grey, with mismatching pixels in red, brighter
// for a larger difference) are written into the build tree and named in the failure message.
//
// With ZEPHRA_UPDATE_GOLDENS=1 in the environment the actual image replaces the golden instead:
// regenerate deliberately, then look at every changed file before committing it.

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace zephra {

struct GoldenComparison {
    bool matches = false;
    // Why it does not match, with the paths of the images written for a look.
    std::string message;
};

// goldenDirectory holds NAME.png; outputDirectory receives NAME.actual.png and NAME.diff.png.
GoldenComparison compareWithGolden(cairo_surface_t* actual, const std::string& name, const std::string& goldenDirectory,
    const std::string& outputDirectory, int tolerance);

} // namespace zephra

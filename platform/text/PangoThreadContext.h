#pragma once

// Internal to platform/text: the Pango font map and contexts of the calling thread. Pango objects
// are not safe to share between threads, so each thread that lays out text gets its own, made on
// first use, made again when the font configuration changes, and released when the thread ends.
// Contexts lay out in points (72 dots per inch), unhinted, with fractional glyph positions.

#include <pango/pango.h>

namespace zephra {

enum class ContextDirection { Natural, LeftToRight, RightToLeft };

PangoFontMap* threadFontMap();
// Natural: each paragraph's direction comes from its first strong character; the others fix the
// base direction of every paragraph.
PangoContext* threadPangoContext(ContextDirection direction = ContextDirection::Natural);
// A layout of the thread's context for the direction, reused by every layout on the thread: the
// caller sets all of its text, attributes and settings before use and keeps nothing of it after.
PangoLayout* threadScratchLayout(ContextDirection direction);
// Changes whenever the calling thread's font map is made again; layouts made with an older one
// must not be reused.
unsigned threadContextGeneration();

} // namespace zephra

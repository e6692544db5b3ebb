#pragma once

namespace zephra {

// Settings shared by every node of a tree: the pixel grid that results snap to, and the legacy
// stretch switch.
//
// Legacy stretch behaviour (off by default): with it on, a flex container whose cross size is
// bounded but not fixed (an at-most constraint: a root with only a maximum, or a column
// container offered a width it may shrink into) takes the whole bounded cross size whenever one
// of its items stretches, and the items stretch to it. With it off the container takes its
// content's size, as CSS does, and stretched items fill that.
//
// Threading: set up before the first layout, then read-only on the queue that lays out.
class YGConfig {
public:
    // Points per pixel; 0 turns rounding off.
    void setPointScaleFactor(float scale) { m_pointScaleFactor = scale > 0 ? scale : 0; }
    float pointScaleFactor() const { return m_pointScaleFactor; }

    void setUseLegacyStretchBehaviour(bool on) { m_useLegacyStretchBehaviour = on; }
    bool useLegacyStretchBehaviour() const { return m_useLegacyStretchBehaviour; }

private:
    float m_pointScaleFactor = 1;
    bool m_useLegacyStretchBehaviour = false;
};

} // namespace zephra

#pragma once

// An SDL window showing a platform Window's view tree. The tree is painted by a ViewPainter into
// an ARGB surface of the window's size in pixels; each frame repaints only the damaged part of the
// tree and copies only that rectangle into the window's own framebuffer (SDL's window surface: X11
// shared memory, or plain memory for the offscreen driver), then shows that rectangle. No renderer
// and no texture: a copy of the whole window less in memory and per frame. Sizes: the content is
// a number of points; the SDL window is that many points times the user's scale (zephra-run's
// --scale) in screen coordinates, and the pixel scale is the user's scale times the display's own
// (framebuffer pixels per screen coordinate on HiDPI displays). A resize of the SDL window
// resizes the Window, and the main Screen, in points.
//
// Threading: main thread only (SDL video and the view tree live there). Owner: the event loop's
// host; SDL's video subsystem must stay initialised while it exists.

#include "platform/graphics/Geometry.h"
#include "platform/graphics/ViewPainter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

struct SDL_Window;
struct SDL_Surface;

namespace zephra {

class Window;

class SdlWindow {
public:
    struct Options {
        std::string title = "Zephra";
        CGSize size { 390, 844 }; // Points.
        double scale = 1; // The user's points-to-pixels factor.
        bool resizable = true;
    };

    // Opens the window (SDL video must be initialised); an error message when SDL refuses.
    static std::variant<std::unique_ptr<SdlWindow>, std::string> open(const Options&);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    uint32_t windowID() const;
    SDL_Window* sdlWindow() const { return m_window; }

    // The tree shown; it is sized to the window's points.
    void setContent(std::shared_ptr<Window>);
    const std::shared_ptr<Window>& content() const { return m_content; }

    CGSize sizeInPoints() const { return m_points; }
    double pixelScale() const { return m_pixelScale; }
    double userScale() const { return m_userScale; }
    // SDL's mouse and window coordinates (screen coordinates) to points.
    CGPoint pointFromScreenCoordinates(double x, double y) const { return { x / m_userScale, y / m_userScale }; }

    // Re-reads the window's size after SDL reported a change: new points, screen, surfaces; the
    // next frame repaints everything. Answers whether the size in points changed.
    bool windowSizeChanged();

    // Lays out and repaints what changed, copies the damaged pixels into the framebuffer and shows
    // them. Returns the pixels copied (empty when nothing changed: then nothing is shown either).
    PixelRect presentFrame();
    // Presents the last frame again, unchanged (the window system lost the window's pixels).
    void presentAgain();

    // The painter's pixel at (x, y): what the window shows there after the last frame.
    uint32_t pixelAt(int x, int y) const { return m_painter ? m_painter->pixelAt(x, y) : 0; }
    uint64_t framesPresented() const { return m_framesPresented; }

private:
    SdlWindow() = default;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr; // The window's framebuffer, owned by SDL.
    std::unique_ptr<ViewPainter> m_painter;
    std::shared_ptr<Window> m_content;
    CGSize m_points;
    double m_userScale = 1;
    double m_pixelScale = 1;
    bool m_needsFullFrame = true;
    uint64_t m_framesPresented = 0;
};

} // namespace zephra

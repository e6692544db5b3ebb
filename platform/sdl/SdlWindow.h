#pragma once

// An SDL window showing a platform Window's view tree. The tree is painted by a ViewPainter into
// an ARGB surface of the window's size in pixels; each frame repaints only the damaged part of the
// tree and uploads only that rectangle into a streaming ARGB8888 texture of SDL's software
// renderer, then presents. Sizes: the content is a number of points; the SDL window is that many
// points times the user's scale (zephra-run's --scale) in screen coordinates, and the pixel scale
// is the user's scale times the display's own (drawable pixels per screen coordinate on HiDPI
// displays). A resize of the SDL window resizes the Window, and the main Screen, in points.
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
struct SDL_Renderer;
struct SDL_Texture;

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

    // Lays out and repaints what changed, uploads the damaged pixels and presents them. Returns
    // the pixels uploaded (empty when nothing changed: then nothing is presented either).
    PixelRect presentFrame();
    // Presents the last frame again, unchanged (the window system lost the window's pixels).
    void presentAgain();

    // The painter's pixel at (x, y): what the window shows there after the last frame.
    uint32_t pixelAt(int x, int y) const { return m_painter ? m_painter->pixelAt(x, y) : 0; }
    uint64_t framesPresented() const { return m_framesPresented; }

private:
    SdlWindow() = default;
    // Makes the painter and texture for the window's current size in pixels.
    bool rebuildSurfaces();

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    std::unique_ptr<ViewPainter> m_painter;
    std::shared_ptr<Window> m_content;
    CGSize m_points;
    double m_userScale = 1;
    double m_pixelScale = 1;
    bool m_needsFullFrame = true;
    uint64_t m_framesPresented = 0;
};

} // namespace zephra

/*
 * Shows a Window's view tree in an SDL window whose size is the content's points times the user's
 * scale. open creates the SDL window and then calls windowSizeChanged, which derives the points,
 * the pixel scale, the main Screen's bounds, the content's frame and a fresh ViewPainter.
 * presentFrame relies on that state. After any resize or new content, m_needsFullFrame makes the
 * next frame a full repaint; otherwise only the damaged rectangle is copied into SDL's framebuffer
 * and shown.
 */
#include "platform/sdl/SdlWindow.h"

#include "platform/sdl/SdlLibrary.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace zephra {

std::variant<std::unique_ptr<SdlWindow>, std::string> SdlWindow::open(const Options& options)
{
    // Rejects zero, negative, infinite and NaN sizes; NaN already fails the comparisons.
    if (!(options.size.width > 0 && options.size.height > 0 && std::isfinite(options.size.width) && std::isfinite(options.size.height)))
        return std::string("The window needs a positive size");
    std::unique_ptr<SdlWindow> window(new SdlWindow);
    // A non-positive or non-finite scale falls back to 1.
    window->m_userScale = options.scale > 0 && std::isfinite(options.scale) ? options.scale : 1;
    // Screen coordinates, at least 1: 390 points at scale 1.5 give 585.
    int width = std::max(1, int(std::lround(options.size.width * window->m_userScale)));
    int height = std::max(1, int(std::lround(options.size.height * window->m_userScale)));
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window->m_window = sdl().CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    // Returning the error drops the unique_ptr; m_window is null, so the destructor destroys
    // nothing.
    if (!window->m_window)
        return std::string("SDL could not open a window: ") + sdl().GetError();
    // A missing surface leaves the SDL window open, and the destructor closes it as window goes
    // out of scope.
    window->windowSizeChanged();
    if (!window->m_surface)
        return std::string("SDL could not give the window's framebuffer: ") + sdl().GetError();
    return window;
}

SdlWindow::~SdlWindow()
{
    // The window's framebuffer goes with the window.
    if (m_window)
        sdl().DestroyWindow(m_window);
}

uint32_t SdlWindow::windowID() const
{
    return sdl().GetWindowID(m_window);
}

void SdlWindow::setContent(std::shared_ptr<Window> content)
{
    m_content = std::move(content);
    if (m_content) {
        // Uses the current points, which open has already set through windowSizeChanged.
        m_content->setFrame({ 0, 0, m_points.width, m_points.height });
        m_content->setNeedsLayout();
    }
    // The new tree has not been painted yet, so its first frame must be whole.
    m_needsFullFrame = true;
}

bool SdlWindow::windowSizeChanged()
{
    int width = 0;
    int height = 0;
    sdl().GetWindowSize(m_window, &width, &height);
    // The framebuffer is made again for the new size; the old one is gone.
    m_surface = sdl().GetWindowSurface(m_window);
    // A 585-wide window on a 2x display gives a 1170-pixel surface, so displayScale 2 and, with
    // user scale 1.5, a pixel scale of 3; without a surface the display scale is 1.
    int pixelWidth = m_surface && m_surface->w > 0 ? m_surface->w : width;
    double displayScale = width > 0 ? double(pixelWidth) / double(width) : 1;
    CGSize points { width / m_userScale, height / m_userScale };
    // Compared before m_points is overwritten, so the answer reflects this change only.
    bool changed = points.width != m_points.width || points.height != m_points.height;
    m_points = points;
    m_pixelScale = m_userScale * displayScale;

    // The screen follows the window: this platform shows one window, the size of its screen.
    Screen& screen = Screen::main();
    screen.setBounds({ 0, 0, m_points.width, m_points.height });
    screen.setScale(m_pixelScale);
    if (m_content) {
        m_content->setFrame({ 0, 0, m_points.width, m_points.height });
        m_content->setNeedsLayout();
    }
    // A painter sized for the new pixels; the old painter's pixels are discarded, hence the full
    // frame.
    m_painter = std::make_unique<ViewPainter>(m_points, m_pixelScale);
    m_needsFullFrame = true;
    return changed;
}

PixelRect SdlWindow::presentFrame()
{
    if (!m_content || !m_surface)
        return {};
    m_content->layoutIfNeeded();
    // paintAll after a resize or new content, otherwise paintFrame for the changed part; the flag
    // is cleared either way.
    PaintResult result = m_needsFullFrame ? m_painter->paintAll(*m_content) : m_painter->paintFrame(*m_content);
    m_needsFullFrame = false;
    // Only what lies in the framebuffer (the painter's size in pixels is rounded the same way).
    int right = std::min(result.painted.x + result.painted.width, std::min(m_surface->w, m_painter->pixelWidth()));
    int bottom = std::min(result.painted.y + result.painted.height, std::min(m_surface->h, m_painter->pixelHeight()));
    int left = std::max(result.painted.x, 0);
    int top = std::max(result.painted.y, 0);
    // Nothing to copy: nothing is shown and the frame counter is unchanged.
    if (right <= left || bottom <= top)
        return {};
    cairo_surface_t* surface = m_painter->surface();
    // Cairo requires a flush before its pixel data is read directly, so pending drawing lands in
    // memory.
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Cairo's ARGB32 is a native-endian 0xAARRGGBB word, which is SDL's ARGB8888; the framebuffer
    // is usually the same layout without alpha (the copy is then a plain one), else converted.
    auto* target = static_cast<unsigned char*>(m_surface->pixels) + size_t(top) * size_t(m_surface->pitch)
        + size_t(left) * size_t(m_surface->format->BytesPerPixel);
    // The source offset uses 4 bytes per ARGB32 pixel and Cairo's stride; the target uses the
    // framebuffer's own bytes per pixel and pitch.
    sdl().ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_ARGB8888, pixels + size_t(top) * size_t(stride) + size_t(left) * 4, stride,
        m_surface->format->format, target, m_surface->pitch);
    SDL_Rect rect { left, top, right - left, bottom - top };
    // Only the copied rectangle is pushed to the screen.
    sdl().UpdateWindowSurfaceRects(m_window, &rect, 1);
    ++m_framesPresented;
    return { left, top, right - left, bottom - top };
}

void SdlWindow::presentAgain()
{
    if (!m_surface)
        return;
    // Shows the whole framebuffer as it stands, with no repaint or copy.
    sdl().UpdateWindowSurface(m_window);
    ++m_framesPresented;
}

} // namespace zephra

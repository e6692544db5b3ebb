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
    if (!(options.size.width > 0 && options.size.height > 0 && std::isfinite(options.size.width) && std::isfinite(options.size.height)))
        return std::string("The window needs a positive size");
    std::unique_ptr<SdlWindow> window(new SdlWindow);
    window->m_userScale = options.scale > 0 && std::isfinite(options.scale) ? options.scale : 1;
    int width = std::max(1, int(std::lround(options.size.width * window->m_userScale)));
    int height = std::max(1, int(std::lround(options.size.height * window->m_userScale)));
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window->m_window = sdl().CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window->m_window)
        return std::string("SDL could not open a window: ") + sdl().GetError();
    window->m_renderer = sdl().CreateRenderer(window->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!window->m_renderer)
        return std::string("SDL could not make a software renderer: ") + sdl().GetError();
    window->windowSizeChanged();
    if (!window->m_texture)
        return std::string("SDL could not make the window's texture: ") + sdl().GetError();
    return window;
}

SdlWindow::~SdlWindow()
{
    if (m_texture)
        sdl().DestroyTexture(m_texture);
    if (m_renderer)
        sdl().DestroyRenderer(m_renderer);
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
        m_content->setFrame({ 0, 0, m_points.width, m_points.height });
        m_content->setNeedsLayout();
    }
    m_needsFullFrame = true;
}

bool SdlWindow::windowSizeChanged()
{
    int width = 0;
    int height = 0;
    sdl().GetWindowSize(m_window, &width, &height);
    int pixelWidth = width;
    int pixelHeight = height;
    if (sdl().GetRendererOutputSize(m_renderer, &pixelWidth, &pixelHeight) != 0 || pixelWidth <= 0) {
        pixelWidth = width;
        pixelHeight = height;
    }
    double displayScale = width > 0 ? double(pixelWidth) / double(width) : 1;
    CGSize points { width / m_userScale, height / m_userScale };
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
    rebuildSurfaces();
    return changed;
}

bool SdlWindow::rebuildSurfaces()
{
    m_painter = std::make_unique<ViewPainter>(m_points, m_pixelScale);
    if (m_texture) {
        sdl().DestroyTexture(m_texture);
        m_texture = nullptr;
    }
    if (m_painter->pixelWidth() <= 0 || m_painter->pixelHeight() <= 0)
        return false;
    // Cairo's ARGB32 is a native-endian 0xAARRGGBB word, which is SDL's ARGB8888.
    m_texture = sdl().CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, m_painter->pixelWidth(), m_painter->pixelHeight());
    if (m_texture)
        sdl().SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
    m_needsFullFrame = true;
    return m_texture != nullptr;
}

PixelRect SdlWindow::presentFrame()
{
    if (!m_content || !m_texture)
        return {};
    m_content->layoutIfNeeded();
    PaintResult result = m_needsFullFrame ? m_painter->paintAll(*m_content) : m_painter->paintFrame(*m_content);
    m_needsFullFrame = false;
    if (result.painted.isEmpty())
        return {};
    cairo_surface_t* surface = m_painter->surface();
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const PixelRect& damaged = result.painted;
    SDL_Rect rect { damaged.x, damaged.y, damaged.width, damaged.height };
    sdl().UpdateTexture(m_texture, &rect, pixels + size_t(damaged.y) * size_t(stride) + size_t(damaged.x) * 4, stride);
    presentAgain();
    return damaged;
}

void SdlWindow::presentAgain()
{
    if (!m_texture)
        return;
    sdl().RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    sdl().RenderPresent(m_renderer);
    ++m_framesPresented;
}

} // namespace zephra

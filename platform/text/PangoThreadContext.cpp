#include "platform/text/PangoThreadContext.h"

#include "platform/text/FontCatalog.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <atomic>

namespace zephra {

namespace {

// Generations are unique across threads, so a layout made on one thread is never taken for one
// made on another.
std::atomic<unsigned> s_lastGeneration { 0 };

struct ThreadContexts {
    unsigned configuration = 0; // The catalog's generation the font map was made for.
    unsigned generation = 0;
    PangoFontMap* fontMap = nullptr;
    PangoContext* contexts[3] = {};
    PangoLayout* layouts[3] = {};

    ~ThreadContexts() { release(); }

    void release()
    {
        for (auto*& layout : layouts) {
            if (layout)
                g_object_unref(layout);
            layout = nullptr;
        }
        for (auto*& context : contexts) {
            if (context)
                g_object_unref(context);
            context = nullptr;
        }
        if (fontMap)
            g_object_unref(fontMap);
        fontMap = nullptr;
    }

    void ensureCurrent()
    {
        unsigned current = FontCatalog::configurationGeneration();
        if (fontMap && configuration == current)
            return;
        release();
        configuration = current;
        generation = ++s_lastGeneration;
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
        FcConfig* config = FontCatalog::referenceConfiguration();
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        FcConfigDestroy(config);
    }

    PangoContext* context(ContextDirection direction)
    {
        ensureCurrent();
        PangoContext*& context = contexts[static_cast<int>(direction)];
        if (context)
            return context;
        context = pango_font_map_create_context(fontMap);
        // Unhinted outlines and metrics, so that a text measures the same at every scale, and
        // positions kept in fractions of a point.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        pango_context_set_base_dir(context, direction == ContextDirection::RightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
        return context;
    }
};

ThreadContexts& threadContexts()
{
    thread_local ThreadContexts contexts;
    return contexts;
}

} // namespace

PangoLayout* threadScratchLayout(ContextDirection direction)
{
    auto& contexts = threadContexts();
    PangoContext* context = contexts.context(direction);
    PangoLayout*& layout = contexts.layouts[static_cast<int>(direction)];
    if (!layout)
        layout = pango_layout_new(context);
    return layout;
}

PangoFontMap* threadFontMap()
{
    auto& contexts = threadContexts();
    contexts.ensureCurrent();
    return contexts.fontMap;
}

PangoContext* threadPangoContext(ContextDirection direction)
{
    return threadContexts().context(direction);
}

unsigned threadContextGeneration()
{
    auto& contexts = threadContexts();
    contexts.ensureCurrent();
    return contexts.generation;
}

} // namespace zephra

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

// Under ThreadSanitizer only (here, because every process that lays out text links this file):
// HarfBuzz, fontconfig, GLib, GObject and Pango publish their lazily made tables (interned languages and
// names, shaper data, slab magazines) with atomic operations inside the libraries, which the sanitizer does not see because the libraries are not instrumented. It
// then reports the plain reads and writes those libraries make through memset, strdup and friends
// as races between our layout threads. Those are documented as thread-safe, so the sanitizer is
// told to ignore accesses those libraries make; our own code stays fully checked.

#if defined(__SANITIZE_THREAD__)
#define ZEPHRA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEPHRA_THREAD_SANITIZER 1
#endif
#endif

#if defined(ZEPHRA_THREAD_SANITIZER)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libharfbuzz.so.0\n"
           "called_from_lib:libfontconfig.so.1\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libpangocairo-1.0.so.0\n"
           // Class and type set-up in these libraries takes recursive mutexes made inside the
           // uninstrumented code, which the sanitizer takes for plain ones locked twice, unlocked
           // when not held, or held for ever.
           "mutex:libglib-2.0.so.0\n"
           "mutex:libgobject-2.0.so.0\n"
           "mutex:libpango-1.0.so.0\n"
           "mutex:libpangocairo-1.0.so.0\n"
           "mutex:libpangoft2-1.0.so.0\n"
           "mutex:libcairo.so.2\n"
           "mutex:libfontconfig.so.1\n"
           "mutex:libharfbuzz.so.0\n"
           "deadlock:libglib-2.0.so.0\n"
           "deadlock:libgobject-2.0.so.0\n"
           "deadlock:libpango-1.0.so.0\n"
           "deadlock:libpangocairo-1.0.so.0\n"
           "deadlock:libpangoft2-1.0.so.0\n"
           "deadlock:libcairo.so.2\n"
           "deadlock:libfontconfig.so.1\n"
           "called_from_lib:libpango-1.0.so.0\n"
           "called_from_lib:libpangoft2-1.0.so.0\n";
}
#endif

// Under AddressSanitizer only: fontconfig leaks a few blocks while it parses the machine's
// configuration files (Pango's font map starts that parse on a thread of its own, whatever
// configuration we then give it). Those leaks are fontconfig's; ours are still reported.
#if defined(__SANITIZE_ADDRESS__)
#define ZEPHRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEPHRA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZEPHRA_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so.1\n";
}
#endif

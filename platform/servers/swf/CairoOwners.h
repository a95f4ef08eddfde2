// Owners of cairo objects: one std::unique_ptr alias per cairo type the renderer holds.
#pragma once

#include <cairo.h>

#include <memory>

namespace swf {

template <auto Destroy>
struct CairoDeleter {
    template <typename T>
    void operator()(T* object) const {
        Destroy(object);
    }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter<cairo_surface_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, CairoDeleter<cairo_destroy>>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter<cairo_pattern_destroy>>;

// A new premultiplied ARGB32 surface, or null when it cannot be made.
inline SurfacePtr MakeSurface(int width, int height) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

}  // namespace swf

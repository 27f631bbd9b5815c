#include "XcbFlushHook.h"

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

std::atomic<FlushHook> installedHook{nullptr};

void runHook()
{
    if (const FlushHook hook = installedHook.load())
        hook();
}

// Preloaded, the real function is the next one of its name. Linked into a program, it may live
// in a library that Qt loaded privately with its platform plugin, which only a handle of that
// library reaches.
template <typename Function> Function realFunction(const char* library, const char* name)
{
    if (void* next = dlsym(RTLD_NEXT, name))
        return reinterpret_cast<Function>(next);
    return reinterpret_cast<Function>(dlsym(dlopen(library, RTLD_LAZY | RTLD_NOLOAD), name));
}

} // namespace

void setFlushHook(FlushHook hook)
{
    installedHook.store(hook);
}

// Same names and arguments as libxcb's, so the dynamic linker binds Qt's calls here first. The
// MIT-SHM request is declared by hand: its header is not among the installed development files.
extern "C" {

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset)
{
    using Real = decltype(&xcb_shm_put_image);
    static const Real real = realFunction<Real>("libxcb-shm.so.0", "xcb_shm_put_image");
    runHook();
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,
                dst_x, dst_y, depth, format, send_event, shmseg, offset);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable,
                                xcb_gcontext_t gc, uint16_t width, uint16_t height, int16_t dst_x,
                                int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                                const uint8_t* data)
{
    using Real = decltype(&xcb_put_image);
    static const Real real = realFunction<Real>("libxcb.so.1", "xcb_put_image");
    runHook();
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len,
                data);
}

xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t src_drawable,
                                xcb_drawable_t dst_drawable, xcb_gcontext_t gc, int16_t src_x,
                                int16_t src_y, int16_t dst_x, int16_t dst_y, uint16_t width,
                                uint16_t height)
{
    using Real = decltype(&xcb_copy_area);
    static const Real real = realFunction<Real>("libxcb.so.1", "xcb_copy_area");
    runHook();
    return real(c, src_drawable, dst_drawable, gc, src_x, src_y, dst_x, dst_y, width, height);
}
}

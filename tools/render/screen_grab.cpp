/*
 * On Linux, reads the pixels of the window's native peer straight from the X display, so child
 * windows drawn by a hosted editor are included. The X11 functions are looked up at run time with
 * dlopen/dlsym, so there is no link-time dependency on X11. The 32-bit pixels are copied into an
 * opaque RGB juce::Image. On other platforms it falls back to a component snapshot.
 */
#include "render/screen_grab.h"

#if defined(__linux__)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

juce::Image grabWindow (juce::Component& window)
{
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);

    auto* peer = window.getPeer();
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

    if (peer == nullptr || x11 == nullptr)
        return {};

    const auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    const auto get = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
    auto* display = open != nullptr ? open (nullptr) : nullptr;

    if (display == nullptr || close == nullptr || get == nullptr)
        return {};

    const auto w = window.getWidth();
    const auto h = window.getHeight();
    // The peer's native handle is the X window id, cast to a Drawable through a pointer-sized
    // integer.
    const auto handle = (Drawable) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* grabbed = get (display, handle, 0, 0, (unsigned int) w, (unsigned int) h, AllPlanes, ZPixmap);
    juce::Image image;

    // Any other pixel depth leaves `image` null.
    if (grabbed != nullptr && grabbed->bits_per_pixel == 32)
    {
        image = juce::Image (juce::Image::RGB, w, h, false);
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Rows are `bytes_per_line` apart, which can exceed w * 4, so the row offset is in
                // bytes and the column offset in 32-bit pixels.
                const auto* p = reinterpret_cast<const juce::uint32*> (grabbed->data + y * grabbed->bytes_per_line) + x;
                // Keeps the low 24 bits as RGB and forces alpha opaque, so 0x00336699 becomes
                // 0xff336699.
                out.setPixelColour (x, y, juce::Colour ((*p & 0x00ffffffu) | 0xff000000u));
            }
    }

    // Frees the image through its own destroy function, which is what XDestroyImage does.
    if (grabbed != nullptr)
        grabbed->f.destroy_image (grabbed);

    close (display);
    return image;
}
#else
juce::Image grabWindow (juce::Component& window)
{
    return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
}
#endif

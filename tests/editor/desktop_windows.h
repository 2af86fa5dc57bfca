#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

// Lets a test put windows on the desktop of a bare virtual display. Without a window manager
// the display lacks some of the atoms the framework sets on a new window, and since a plug-in
// does not install the framework's X error handler, Xlib's default one would end the process.
// Errors are ignored here instead, as the framework does in a standalone application.
inline void allowDesktopWindows()
{
#if JUCE_LINUX || JUCE_BSD
    static const bool done = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });

        return true;
    }();
    juce::ignoreUnused (done);
#endif
}

#pragma once

// A virtual X display without a window manager lacks the window-manager atoms that the
// framework looks up without creating (window type, state, protocols), and the first window
// it opens then fails with BadAtom. This creates them on the display first, from a connection
// kept open for the life of the process (the server forgets atoms when its last client goes).
// _NET_WORKAREA stays absent, so a display's usable area is the whole screen.
#if defined(__linux__)
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <thread>

inline void prepareBareDisplay()
{
    static const bool done = []
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

        if (x11 == nullptr)
            return false;

        const auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        void* display = nullptr;

        // A server that resets when its last client leaves closes a connection made in that
        // instant; the framework's own, made a moment later, would then find no atoms. Try again
        // briefly rather than go on without them.
        const char* displayName = std::getenv ("DISPLAY");
        const int attempts = displayName != nullptr && *displayName != 0 ? 50 : 1;

        for (int attempt = 0; open != nullptr && display == nullptr && attempt < attempts; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            display = open (nullptr);
        }

        if (display == nullptr || intern == nullptr)
            return false;

        for (const auto* name :
             { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
               "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
               "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_WIN_HINTS" })
            intern (display, name, 0);

        return true;
    }();
    (void) done;
}
#else
inline void prepareBareDisplay() {}
#endif

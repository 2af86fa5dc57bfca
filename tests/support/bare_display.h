#pragma once

#include <dlfcn.h>

// A bare virtual display has no window manager, so the protocol atoms a window manager would
// have made do not exist, and the framework's first window fails on them. They are made here,
// at start-up before the framework opens its connection, on a connection kept open for the
// whole run (the display forgets its atoms when its last client goes).
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
            if (open != nullptr && intern != nullptr)
                if (void* display = open (nullptr))
                    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_STATE" })
                        intern (display, name, 0);
        }
    }
};

inline WindowManagerAtoms windowManagerAtoms;

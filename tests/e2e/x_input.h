#pragma once

// Real input on the display through the X test extension, as a user's mouse and keyboard make
// it, and the display's keyboard focus moved as a window manager moves it.

#include "render/plugin_host.h"

#include <dlfcn.h>

#include <functional>

class XInput
{
public:
    XInput()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr || xtst == nullptr)
            return;

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        rootWindow = reinterpret_cast<RootWindow> (dlsym (x11, "XDefaultRootWindow"));
        translate = reinterpret_cast<Translate> (dlsym (x11, "XTranslateCoordinates"));
        setFocus = reinterpret_cast<SetFocus> (dlsym (x11, "XSetInputFocus"));
        keycodeOf = reinterpret_cast<KeycodeOf> (dlsym (x11, "XKeysymToKeycode"));
        motion = reinterpret_cast<Motion> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<Button> (dlsym (xtst, "XTestFakeButtonEvent"));
        key = reinterpret_cast<Key> (dlsym (xtst, "XTestFakeKeyEvent"));
        if (openDisplay != nullptr && flush != nullptr && sync != nullptr && rootWindow != nullptr &&
            translate != nullptr && setFocus != nullptr && keycodeOf != nullptr && motion != nullptr &&
            button != nullptr && key != nullptr)
            display = openDisplay (nullptr);
    }

    bool ready() const { return display != nullptr; }

    // The framework's embedding of the plug-in's window asks about that window for a moment
    // after the plug-in has destroyed it; Xlib's default handler would end the process on the
    // first such reply, and the framework's own handler is not always the one installed.
    void tolerateStaleWindows()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }

    void moveTo (juce::Point<int> screen)
    {
        motion (display, -1, screen.x, screen.y, 0);
        flush (display);
    }

    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        PluginHost::runMessages (50);
        button (display, 1, 1, 0);
        flush (display);
        PluginHost::runMessages (50);
        button (display, 1, 0, 0);
        flush (display);
    }

    // Two clicks in one go, before the window reads any of them.
    void doubleClick (juce::Point<int> screen)
    {
        moveTo (screen);
        PluginHost::runMessages (50);
        for (int i = 0; i < 2; ++i)
        {
            button (display, 1, 1, 0);
            button (display, 1, 0, 0);
        }
        flush (display);
    }

    // Printable ASCII characters, '\n' for Return and '\t' for Tab.
    void type (const juce::String& text)
    {
        for (auto c : text)
            press (c == '\n' ? returnKey : c == '\t' ? tabKey : (unsigned long) c);
    }

    // One key, by its X key symbol (for printable ASCII the character itself).
    void press (unsigned long keysym)
    {
        const auto code = keycodeOf (display, keysym);
        key (display, code, 1, 0);
        key (display, code, 0, 0);
        flush (display);
        PluginHost::runMessages (20);
    }

    static constexpr unsigned long returnKey = 0xff0d, tabKey = 0xff09, leftKey = 0xff51, upKey = 0xff52,
                                   rightKey = 0xff53, downKey = 0xff54;

    // The innermost window at a point of the screen.
    unsigned long windowAt (juce::Point<int> screen)
    {
        unsigned long window = rootWindow (display);
        for (;;)
        {
            int x = 0, y = 0;
            unsigned long child = 0;
            if (translate (display, rootWindow (display), window, screen.x, screen.y, &x, &y, &child) == 0 ||
                child == 0)
                return window;
            window = child;
        }
    }

    // The keyboard focus to a window, or to the root window (away from every application's).
    void focus (unsigned long window)
    {
        setFocus (display, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync (display, 0);
    }

    void focusAway() { focus (rootWindow (display)); }

    // A click, and then messages until the plug-in's state shows its effect (the events reach
    // the window whenever the loaded machine lets the message loop read them). A click that
    // does the same when repeated is repeated now and then, in case the window was not yet
    // taking input.
    bool clickAndWaitForAChange (juce::Point<int> screen, const PluginHost& host, bool repeatable = false)
    {
        const auto before = host.getState();
        const auto start = juce::Time::getMillisecondCounter();
        auto lastClick = start;
        click (screen);

        while (host.getState() == before)
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now - start > 10000)
                return false;

            if (repeatable && now - lastClick > 2000)
            {
                click (screen);
                lastClick = now;
            }

            PluginHost::runMessages (20);
        }

        return true;
    }

private:
    using OpenDisplay = void* (*) (const char*);
    using Flush = int (*) (void*);
    using Sync = int (*) (void*, int);
    using RootWindow = unsigned long (*) (void*);
    using Translate = int (*) (void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
    using SetFocus = int (*) (void*, unsigned long, int, unsigned long);
    using KeycodeOf = unsigned char (*) (void*, unsigned long);
    using Motion = int (*) (void*, int, int, int, unsigned long);
    using Button = int (*) (void*, unsigned int, int, unsigned long);
    using Key = int (*) (void*, unsigned int, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    Flush flush = nullptr;
    Sync sync = nullptr;
    RootWindow rootWindow = nullptr;
    Translate translate = nullptr;
    SetFocus setFocus = nullptr;
    KeycodeOf keycodeOf = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;
    Key key = nullptr;
};

// Messages until `done` holds or ten seconds have passed (the events reach the window whenever
// the loaded machine lets the message loop read them).
inline bool waitFor (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        PluginHost::runMessages (20);
    }

    return true;
}

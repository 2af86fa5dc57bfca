#pragma once

#include "editor/text_field_focus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

// The plug-in window: one panel laid out at its own design size and drawn through a uniform
// scale, so the whole picture grows and shrinks as one. The scale the window was last shown
// at is kept as the property "ui_scale" on the root of the processor's parameter state, so
// that it travels with the host's project and sizes the next window opened.
//
// Keys belong to the host except while the user types into a text field (TextFieldFocus): no
// other component in the window takes the keyboard focus, and the editor uses no key itself.
//
// Processor needs a public `apvts` and the `messageLock` its state calls take; Panel a constructor from the processor,
// a fixed size set by that constructor, and a public `std::function<void()> onRebuild`.
template <typename Panel, typename Processor> class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr const char* scaleProperty = "ui_scale";

    explicit ScaledEditor (Processor& p) : juce::AudioProcessorEditor (p), processor (p), textFields (*this)
    {
        openEditors().add (this);
        make();

        const auto w = panel->getWidth();
        const auto h = panel->getHeight();

        // Read before the limits are set: setting them resizes the still empty window to its
        // minimum, and that resize must not count as the user's choice.
        const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int>();
        const auto s = firstScale (storedScale(), display != nullptr ? &area : nullptr, w, h);

        setResizable (true, true);
        setResizeLimits (w / 2, h / 2, 2 * w, 2 * h);

        if (auto* c = getConstrainer())
            c->setFixedAspectRatio ((double) w / (double) h);

        sized = true;
        const auto newWidth = juce::roundToInt (w * s);
        const auto newHeight = juce::roundToInt (h * s);

        if (getWidth() == newWidth && getHeight() == newHeight)
            resized();
        else
            setSize (newWidth, newHeight);
    }

    ~ScaledEditor() override
    {
        openEditors().removeFirstMatchingValue (this);
        panel.reset();
    }

    // The scale a new window opens at: a stored scale above 0, else the fit to the display's
    // user area (at most 1), else 1; always within 0.5 to 2.
    static double firstScale (const juce::var& stored, const juce::Rectangle<int>* userArea, int w, int h)
    {
        auto s = (double) stored;

        if (!(s > 0.0))
            s = userArea == nullptr
                    ? 1.0
                    : std::min ({ 1.0, 0.95 * userArea->getWidth() / w, 0.85 * userArea->getHeight() / h });

        return juce::jlimit (0.5, 2.0, s);
    }

    // Builds a fresh panel in place of the current one.
    void make()
    {
        panel.reset();
        panel = std::make_unique<Panel> (processor);
        panel->onRebuild = [] { rebuildAll(); };
        addAndMakeVisible (panel.get());

        if (resizableCorner != nullptr)
            resizableCorner->toFront (false);
    }

    void resized() override
    {
        if (panel == nullptr || panel->getWidth() <= 0)
            return;

        const auto scale = (float) getWidth() / (float) panel->getWidth();
        panel->setTransform (juce::AffineTransform::scale (scale));

        if (sized)
            storeScale (scale);
    }

    // Every open window builds a fresh panel, after the current message has been handled
    // (a theme pick calls this from inside one of the panels it replaces).
    static void rebuildAll()
    {
        for (auto* editor : openEditors())
        {
            juce::Component::SafePointer<ScaledEditor> safe (editor);
            juce::MessageManager::callAsync (
                [safe]
                {
                    if (auto* e = safe.getComponent())
                    {
                        e->make();
                        e->resized();
                    }
                });
        }
    }

    Panel* getPanel() const noexcept { return panel.get(); }

    // Tab and the framework's own hand-overs of the focus reach text fields only.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return TextFieldFocus::traverser (*this);
    }

private:
    // Always the processor's tree as it is now (a host state, a kit or an undo may have
    // replaced it), under the lock the host's state calls take.
    juce::var storedScale() const
    {
        const juce::ScopedLock sl (processor.messageLock);
        return processor.apvts.state[scaleProperty];
    }

    void storeScale (float scale)
    {
        const juce::ScopedLock sl (processor.messageLock);
        processor.apvts.state.setProperty (scaleProperty, (double) scale, nullptr);
    }

    static juce::Array<ScaledEditor*>& openEditors()
    {
        static juce::Array<ScaledEditor*> editors;
        return editors;
    }

    Processor& processor;
    TextFieldFocus textFields;
    std::unique_ptr<Panel> panel;
    bool sized = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};

/*
 * Command-line driver that loads one VST3 plug-in through PluginHost, applies the options that
 * parseRenderOptions produced, then optionally lists parameters, saves state, snapshots the editor
 * and renders audio. The order matters: a saved state is loaded before the --set and
 * --set-normalised values, so those override it, and --state-out is written after both. The editor
 * snapshot runs while audio plays on a second thread, and the offline render comes afterwards
 * under a transport of its own. Exit code 1 means an error or a call with no arguments; 2 means
 * the render held non-finite samples.
 */
#include "render/bare_display.h"
#include "render/render_options.h"

#include <iostream>
#include <thread>

namespace
{
// Prints the message to standard error and returns 1, so callers can end main with `return fail
// (...)`.
int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 1;
}

// Prints one tab-separated line per parameter: index, hosted ID (empty when the parameter is not a
// HostedAudioProcessorParameter), name, current text, label and step count, plus a marker for
// parameters that cannot be automated.
void listParameters (juce::AudioPluginInstance& plugin)
{
    const auto& params = plugin.getParameters();
    std::cout << params.size() << " parameters\n";

    for (auto* p : params)
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        std::cout << p->getParameterIndex() << '\t' << (hosted != nullptr ? hosted->getParameterID() : juce::String())
                  << '\t' << p->getName (256) << '\t' << p->getCurrentValueAsText() << '\t' << p->getLabel() << '\t'
                  << p->getNumSteps() << (p->isAutomatable() ? "" : "\tnot automatable") << '\n';
    }
}

// Prints peak and RMS per channel, both linear and in decibels, and flags any channel that held
// NaN or infinity.
void printLevels (const juce::AudioBuffer<float>& buffer)
{
    for (const auto& level : PluginHost::levelsOf (buffer))
    {
        static int channel = 0;
        std::cout << "channel " << channel++ << ": peak " << level.peak << " ("
                  << juce::Decibels::toString (juce::Decibels::gainToDecibels (level.peak)) << ") rms " << level.rms
                  << " (" << juce::Decibels::toString (juce::Decibels::gainToDecibels (level.rms)) << ")"
                  << (level.finite ? "" : " NON-FINITE SAMPLES") << '\n';
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // Before the framework connects to the display, in case the editor is opened.
    prepareBareDisplay();
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // No arguments at all is treated as a usage error (exit 1), while an explicit --help exits
    // with 0.
    if (args.isEmpty() || args.contains ("--help"))
    {
        std::cout << renderUsage();
        return args.isEmpty() ? 1 : 0;
    }

    RenderOptions options;
    juce::String error;

    if (!parseRenderOptions (args, options, error))
        return fail (error + "\n\n" + renderUsage());

    PluginHost host;

    if (!host.load (options.plugin, options.sampleRate, options.blockSize, error))
        return fail (error);

    std::cout << host.description().manufacturerName << " " << host.description().name << " "
              << host.description().version << " (" << host.description().category << ")\n";

    // An empty File stands for a file option that was not given on the command line.
    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;

        if (!options.stateIn.loadFileAsData (state))
            return fail ("Could not read " + options.stateIn.getFullPathName());

        // The file must hold the plug-in's own state bytes, as getState writes them, not the
        // host's wrapped form.
        host.setState (state);
    }

    for (const auto& [id, text] : options.texts)
        if (!host.setParameterText (id, text, error))
            return fail (error);

    for (const auto& [id, value] : options.normalised)
        if (!host.setParameterNormalised (id, value, error))
            return fail (error);

    if (options.list)
        listParameters (*host.plugin());

    if (options.stateOut != juce::File())
    {
        const auto state = host.getState();

        if (!options.stateOut.replaceWithData (state.getData(), state.getSize()))
            return fail ("Could not write " + options.stateOut.getFullPathName());
    }

    if (options.editorSnapshot != juce::File())
    {
        // `idle` is a Transport separate from the one the later render builds, so the editor phase
        // leaves no position behind for it.
        std::atomic<bool> stop{ false };
        auto idle = transportOf (options);
        std::thread audio ([&] { host.renderUntil (stop, idle); });

        auto editor = host.openEditor (error);
        auto written = editor != nullptr;

        if (written)
        {
            // Lets the window appear and the editor's timers run for --editor-ms before the
            // picture is taken.
            PluginHost::runMessages (options.editorMs);
            written = PluginHost::writeSnapshot (*editor, options.editorSnapshot, error);
            // The editor is deleted and the message loop run a little longer while the audio
            // thread is still rendering; the thread is stopped only after that.
            editor.reset();
            PluginHost::runMessages (50);
        }

        // The audio thread is stopped and joined even when the editor failed to open, because it
        // was started before openEditor.
        stop = true;
        audio.join();

        if (!written)
            return fail (error);

        std::cout << "wrote " << options.editorSnapshot.getFullPathName() << '\n';
    }

    // A run that only lists parameters, or only snapshots the editor, ends here; an output file or
    // any note makes it render.
    if (options.list && options.output == juce::File() && options.events.empty())
        return 0;

    if (options.editorSnapshot != juce::File() && options.output == juce::File() && options.events.empty())
        return 0;

    auto transport = transportOf (options);

    const auto rendered = host.render (options.events, options.seconds, transport);
    printLevels (rendered);

    if (options.output != juce::File())
    {
        if (!PluginHost::writeWav (rendered, options.sampleRate, options.output, error))
            return fail (error);

        std::cout << "wrote " << options.output.getFullPathName() << '\n';
    }

    // Non-finite samples still give exit code 2 after the WAV has been written.
    for (const auto& level : PluginHost::levelsOf (rendered))
        if (!level.finite)
            return 2;

    return 0;
}

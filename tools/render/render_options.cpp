/*
 * Turns command-line arguments into RenderOptions, and RenderOptions into a Transport.
 * parseRenderOptions walks the arguments once, left to right: an option that takes a value
 * consumes the next argument, a repeated single-value option keeps its last value, and notes from
 * --note and --events accumulate in command-line order. Each numeric field is checked with
 * isNumber before its parsed value is used, because the framework's string-to-number conversion
 * gives 0 for text it cannot read. parseEventLines reads the same note fields from lines of text,
 * and renderUsage describes the accepted syntax.
 */
#include "render/render_options.h"

#include <cmath>

namespace
{
// Checks characters only: surrounding space is ignored, and the text must be non-empty and made of
// signs, digits, dots and exponent letters, e.g. " 1e3 " passes and "1k" does not.
bool isNumber (const juce::String& text)
{
    return text.trim().isNotEmpty() && text.trim().containsOnly ("+-0123456789.eE");
}

// Adds a note-on at `seconds` and its note-off `length` later.
bool addNote (const juce::StringArray& fields, std::vector<TimedMidi>& events, juce::String& error)
{
    // Fields in order: seconds, note number, then optionally velocity, length in seconds and
    // channel.
    if (fields.size() < 2 || fields.size() > 5)
    {
        error = "A note needs seconds and note number, then optionally velocity, length and channel";
        return false;
    }

    for (const auto& f : fields)
        if (!isNumber (f))
        {
            error = "Not a number in a note: " + f;
            return false;
        }

    const auto seconds = fields[0].getDoubleValue();
    const auto note = fields[1].getIntValue();
    // Defaults: velocity 100, a length of 0.1 s and channel 1.
    const auto velocity = fields.size() > 2 ? fields[2].getIntValue() : 100;
    const auto length = fields.size() > 3 ? fields[3].getDoubleValue() : 0.1;
    const auto channel = fields.size() > 4 ? fields[4].getIntValue() : 1;

    // Accepted ranges: start and length finite and not negative, note 0..127, velocity 1..127 (0
    // is refused), channel 1..16.
    if (!std::isfinite (seconds) || seconds < 0.0 || note < 0 || note > 127 || velocity < 1 || velocity > 127 ||
        !std::isfinite (length) || length < 0.0 || channel < 1 || channel > 16)
    {
        error = "A note out of range: " + fields.joinIntoString (":");
        return false;
    }

    // E.g. "0.5:60" adds a note-on at 0.5 s with velocity 100 and a note-off at 0.6 s, both on
    // channel 1; a length of 0 puts both at the same time.
    events.push_back ({ seconds, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) });
    events.push_back ({ seconds + length, juce::MidiMessage::noteOff (channel, note) });
    return true;
}

bool splitAssignment (const juce::String& arg, juce::String& key, juce::String& value, juce::String& error)
{
    if (!arg.containsChar ('='))
    {
        error = "Expected id=value, got " + arg;
        return false;
    }

    // Splits at the first '=' only, so "a=b=c" gives key "a" and value "b=c"; both sides are
    // trimmed.
    key = arg.upToFirstOccurrenceOf ("=", false, false).trim();
    value = arg.fromFirstOccurrenceOf ("=", false, false).trim();
    return true;
}
} // namespace

bool parseEventLines (const juce::String& text, std::vector<TimedMidi>& events, juce::String& error)
{
    for (auto line : juce::StringArray::fromLines (text))
    {
        // '#' starts a comment running to the end of the line, and lines left empty are skipped.
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();

        if (line.isEmpty())
            continue;

        // Fields are separated by spaces or tabs; removing empty strings lets runs of separators
        // count as one.
        auto fields = juce::StringArray::fromTokens (line, " \t", "");
        fields.removeEmptyStrings();

        // Parsing stops at the first bad line, but notes added from earlier lines stay in
        // `events`.
        if (!addNote (fields, events, error))
            return false;
    }

    return true;
}

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the next argument as this option's value and moves `i` past it, so the loop's own
        // increment lands on the following option.
        const auto needsValue = [&] (juce::String& value)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }

            value = args[++i];
            return true;
        };

        juce::String value, key;

        if (arg == "--list")
        {
            options.list = true;
        }
        else if (arg == "--play")
        {
            options.play = true;
        }
        else if (arg == "--no-host-tempo")
        {
            options.hostTempo = false;
        }
        else if (arg == "--no-split")
        {
            options.loopSplits = false;
        }
        else if (arg == "--hide-loop")
        {
            options.loopReported = false;
        }
        else if (arg == "--loop-change")
        {
            if (!needsValue (value))
                return false;

            // Accepts BEAT:START:END or BEAT:off, split at colons.
            const auto fields = juce::StringArray::fromTokens (value, ":", "");
            const auto off = fields.size() == 2 && fields[1] == "off";
            bool valid = (off || fields.size() == 3) && isNumber (fields[0]);

            for (int f = 0; valid && f < fields.size(); ++f)
            {
                const auto number = fields[f].getDoubleValue();
                // E.g. "8:off" checks only the beat, "8:4:16" checks all three numbers, and
                // "8:4:2" passes here but is refused below because END is not after START.
                valid = (off && f == 1) ||
                        (isNumber (fields[f]) && std::isfinite (number) && number >= 0.0 && number <= 1.0e6);
            }

            if (!valid || (!off && fields[2].getDoubleValue() <= fields[1].getDoubleValue()))
            {
                error = "--loop-change needs BEAT:START:END (END after START) or BEAT:off";
                return false;
            }

            options.loopChangeBeat = fields[0].getDoubleValue();
            // BEAT:off records that looping stops at that beat and zeroes the later loop's bounds.
            options.laterLoop = !off;
            options.laterLoopStart = off ? 0.0 : fields[1].getDoubleValue();
            options.laterLoopEnd = off ? 0.0 : fields[2].getDoubleValue();
        }
        else if (arg == "--editor-snapshot")
        {
            if (!needsValue (value))
                return false;

            options.editorSnapshot = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--editor-ms")
        {
            if (!needsValue (value))
                return false;

            if (!isNumber (value) || value.getIntValue() < 0)
            {
                error = "--editor-ms needs a number of milliseconds";
                return false;
            }

            // Capped at 600000 ms, ten minutes.
            options.editorMs = juce::jmin (value.getIntValue(), 600000);
        }
        else if (arg == "--plugin" || arg == "--state-in" || arg == "--state-out" || arg == "--out")
        {
            if (!needsValue (value))
                return false;

            // Relative paths are resolved against the current working directory.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            (arg == "--plugin"      ? options.plugin
             : arg == "--state-in"  ? options.stateIn
             : arg == "--state-out" ? options.stateOut
                                    : options.output) = file;
        }
        else if (arg == "--rate" || arg == "--block" || arg == "--seconds" || arg == "--bpm")
        {
            if (!needsValue (value))
                return false;

            const auto number = value.getDoubleValue();

            if (!isNumber (value) || !std::isfinite (number) || number <= 0.0)
            {
                error = arg + " needs a positive number";
                return false;
            }

            if (arg == "--rate")
                options.sampleRate = number;
            else if (arg == "--block")
                options.blockSize = juce::jlimit (1, 65536, (int) number);
            else if (arg == "--seconds")
                options.seconds = juce::jmin (number, 600.0);
            else
                options.bpm = number;
        }
        else if (arg == "--start" || arg == "--ahead")
        {
            if (!needsValue (value))
                return false;

            const auto number = value.getDoubleValue();

            if (!isNumber (value) || !std::isfinite (number) || number < 0.0 || number > 1.0e6)
            {
                error = arg + " needs a number from 0";
                return false;
            }

            if (arg == "--start")
                options.startBeat = number;
            else
                options.aheadSamples = (int) number;
        }
        else if (arg == "--loop" || arg == "--tempo-change")
        {
            if (!needsValue (value))
                return false;

            const auto fields = juce::StringArray::fromTokens (value, ":", "");
            const auto a = fields[0].getDoubleValue(), b = fields[1].getDoubleValue();

            // --loop needs END after START, e.g. "4:4" is refused; --tempo-change needs a tempo
            // above 0, e.g. "8:90".
            if (fields.size() != 2 || !isNumber (fields[0]) || !isNumber (fields[1]) || !std::isfinite (a) ||
                !std::isfinite (b) || a < 0.0 || b <= (arg == "--loop" ? a : 0.0) || b > 1.0e6)
            {
                error = arg == "--loop" ? "--loop needs START:END in beats, END after START"
                                        : "--tempo-change needs BEAT:BPM";
                return false;
            }

            if (arg == "--loop")
            {
                options.loop = true;
                options.loopStart = a;
                options.loopEnd = b;
            }
            else
            {
                options.tempoChangeBeat = a;
                options.laterBpm = b;
            }
        }
        else if (arg == "--set" || arg == "--set-normalised")
        {
            // `value` is first the whole ID=V argument and is then overwritten by splitAssignment
            // with its right-hand side.
            if (!needsValue (value) || !splitAssignment (value, key, value, error))
                return false;

            // Text values are not checked here; the plug-in's own text conversion interprets them
            // when they are applied.
            if (arg == "--set")
                options.texts.emplace_back (key, value);
            else if (isNumber (value))
                options.normalised.emplace_back (key, value.getFloatValue());
            else
            {
                error = "--set-normalised needs a number: " + value;
                return false;
            }
        }
        else if (arg == "--note")
        {
            // Note fields on the command line are separated by colons, where an events file uses
            // spaces.
            if (!needsValue (value) || !addNote (juce::StringArray::fromTokens (value, ":", ""), options.events, error))
                return false;
        }
        else if (arg == "--events")
        {
            if (!needsValue (value))
                return false;

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);

            if (!file.existsAsFile())
            {
                error = "No events file " + file.getFullPathName();
                return false;
            }

            if (!parseEventLines (file.loadFileAsString(), options.events, error))
                return false;
        }
        else
        {
            error = "Unknown argument " + arg;
            return false;
        }
    }

    // The plug-in path is checked only after every argument is read, so --plugin may appear
    // anywhere.
    if (options.plugin == juce::File())
    {
        error = "--plugin is required";
        return false;
    }

    return true;
}

// Copies the transport settings across one by one; main calls this once for the editor's audio
// thread and once more for the render, giving each its own Transport.
Transport transportOf (const RenderOptions& options)
{
    Transport transport{ options.play, options.bpm };
    transport.reportsTempo = options.hostTempo;
    transport.startBeat = options.startBeat;
    transport.looping = options.loop;
    transport.loopStart = options.loopStart;
    transport.loopEnd = options.loopEnd;
    transport.aheadSamples = options.aheadSamples;
    transport.splitsAtLoopEnd = options.loopSplits;
    transport.reportsLoop = options.loopReported;
    transport.loopChangeBeat = options.loopChangeBeat;
    transport.laterLooping = options.laterLoop;
    transport.laterLoopStart = options.laterLoopStart;
    transport.laterLoopEnd = options.laterLoopEnd;
    transport.tempoChangeBeat = options.tempoChangeBeat;
    transport.laterTempo = options.laterBpm;
    return transport;
}

// The usage text that main prints for --help, for a call with no arguments and after a parse
// error.
juce::String renderUsage()
{
    return "klonkar_render --plugin Klonkar.vst3 [options]\n"
           "  --list                      list the parameters\n"
           "  --rate HZ --block N         sample rate (48000) and block size (512)\n"
           "  --seconds S                 length of the render (2)\n"
           "  --set ID=TEXT               set a parameter from text, e.g. tune=-7 or b_env_r=Hold\n"
           "  --set-normalised ID=V       set a parameter's normalised value 0..1\n"
           "  --state-in FILE             load a saved plug-in state first\n"
           "  --state-out FILE            save the plug-in state after setting parameters\n"
           "  --note S:NOTE[:VEL[:LEN[:CH]]]  play a note at S seconds (velocity 100, 0.1 s, channel 1)\n"
           "  --events FILE               notes, one per line: seconds note [velocity [length [channel]]]\n"
           "  --play [--bpm BPM]          render under a playing host transport (120 BPM)\n"
           "  --no-host-tempo             the transport reports no tempo\n"
           "  --start BEAT                the first position the transport reports (0)\n"
           "  --loop START:END            loop playback between two beats, reported to the plug-in\n"
           "  --ahead SAMPLES             report positions this far ahead of where the loop wraps\n"
           "  --no-split                  run blocks on past the loop's end; the next starts wrapped\n"
           "  --hide-loop                 loop without reporting the loop to the plug-in\n"
           "  --loop-change BEAT:START:END  from the block reported at BEAT on, loop START:END\n"
           "                              (BEAT:off stops looping there)\n"
           "  --tempo-change BEAT:BPM     the tempo from that beat on\n"
           "  --out FILE.wav              write the render as 24-bit WAV\n"
           "  --editor-snapshot FILE.png  open the editor (needs a display) while audio runs, write\n"
           "                              what it shows after --editor-ms (1000), then close it\n";
}

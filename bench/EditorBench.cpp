// The editor as the standalone app runs it: the starter patch in a real window on the X display
// while another thread plays 16 held notes through processBlock in real time (512-sample blocks
// at 48 kHz). Reports, for the message thread: its CPU time per second of wall time over 10 s,
// its longest stall over 5 s (the slowest timer tick or paint), the time of a full-window paint, and the
// process's resident memory at zoom 100 % and 200 % and over a minute of running.
//
// Needs a display: run it under xvfb-run (xvfb-run -a -s "-noreset -screen 0 1920x1200x24"
// build/bench/vondrel_bench --benchmark_filter=Editor). Without one the benchmarks report an
// error and measure nothing.
//
// Also the start-up update step (up to seven reads of the settings file) and the building of the
// RACK menu, each in ms on the message thread.
//
// Targets: a full paint within one 30 Hz tick (33 ms); the idle message thread at most 15 % of a
// core; resident memory flat over 60 s; the update step and the RACK menu within 5 ms each (no
// visible pause).
//
// The controls' tick: one 30 Hz refresh pass over the starter patch's controls with the paint of
// what it marked, the share of that which the switches' every-tick repaints take, and a full
// repaint of every panel. Target: the controls' work of a tick at most 3 ms (a tenth of a tick).
//
// The displays' tick: every display of the starter patch (meters, lamps, voice lamps, envelopes,
// wavetable views) and of an added SCOPE showing 500 ms, refreshed 30 times a second while the
// patch plays, with the paint of what they marked. Target: at most 3 ms per tick for all of them.
//
// The first paint: a new editor at its start size painted once, its caches cold (the rack's case,
// the panels' faces, the cables), against a repaint of it with the caches warm, in the same run.
// Wall time and the process's CPU time over all its threads, in ms. The first editor of the
// process also finds the caches shared by all editors cold (textures, wood, knob and jack parts,
// glyphs): run alone (--benchmark_filter=FirstPaint) for a start's first paint.
//
// A jack's tip: showJackHelp (help lookup, suggestion and cable names, text layout, placement)
// for the starter patch's busiest jack. Target: at most 2 ms, so the tip never stretches a tick.

#include "app/PluginEditor.h"
#include "app/Settings.h"
#include "bench/BenchSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/XDisplay.h"
#include "ui/DisplayComponent.h"
#include "ui/KnobComponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace juce
{
// JUCE's own wait for the next message (blocking in poll), defined in its Linux messaging code:
// the loop the standalone app runs. runDispatchLoopUntil instead polls every millisecond, which
// would make an idle message thread look busy.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Plays the processor in real time on its own thread: 16 notes held, a block every 10.7 ms.
class Player
{
public:
    explicit Player (VondrelAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (rate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~Player()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);

        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
        while (running)
        {
            processor.processBlock (buffer, midi);   // uses the MIDI up
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    VondrelAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// The longest gap between the callbacks of a 1 ms timer: how long the message thread was busy
// with one piece of work (a timer tick of the views, a paint).
class StallProbe : private juce::Timer
{
public:
    StallProbe() { startTimer (1); }
    ~StallProbe() override { stopTimer(); }

    double longestMs() const { return longest; }
    void reset()
    {
        longest = 0.0;
        last = 0.0;
    }

private:
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            longest = std::max (longest, now - last - 1.0);
        last = now;
    }

    double last = 0.0, longest = 0.0;
};

// The real processor and editor in a top-level window.
struct EditorInWindow
{
    explicit EditorInWindow (float zoom)
    {
        processor.uiState.setProperty ("zoom", zoom, nullptr);
        editor.reset (dynamic_cast<VondrelAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setTopLeftPosition (64, 64);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        run (500);
    }

    ~EditorInWindow()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Runs the message loop as the app does for the given time (at most a tick longer).
    static void run (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    // One paint of the whole window into an image, as a repaint of everything draws it (ms).
    double paintMs()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        const double start = juce::Time::getMillisecondCounterHiRes();
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    VondrelAudioProcessor processor;
    std::unique_ptr<VondrelAudioProcessorEditor> editor;
};

// Runs body (EditorInWindow&) once per iteration with the editor open at the zoom. Without a
// display the benchmark reports an error and runs nothing.
template <typename Body>
void withEditorOpen (benchmark::State& state, float zoom, Body&& body)
{
    if (! vond::test::hasDisplay())
    {
        state.SkipWithError ("needs an X display: run under xvfb-run");
        return;
    }
    vond::test::registerWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        EditorInWindow window (zoom);
        body (window);
    }
}

// As withEditorOpen, with the player playing.
template <typename Body>
void whilePlaying (benchmark::State& state, float zoom, Body&& body)
{
    withEditorOpen (state, zoom, [&] (EditorInWindow& window)
    {
        Player player (window.processor);
        body (window);
    });
}

void editorWhilePlaying (benchmark::State& state)
{
    whilePlaying (state, 1.0f, [&] (EditorInWindow& window)
    {
        const double coldPaint = window.paintMs();
        double slowestPaint = 0.0, paints = 0.0;
        for (int i = 0; i < 20; ++i)
        {
            const double ms = window.paintMs();
            slowestPaint = std::max (slowestPaint, ms);
            paints += ms;
        }

        // The CPU share first: the probe's own 1 kHz wake-ups would add to it.
        const double cpuStart = vond::bench::cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        EditorInWindow::run (10000);
        const double cpuShare = (vond::bench::cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart) / 10.0;

        StallProbe probe;
        EditorInWindow::run (200);
        probe.reset();
        EditorInWindow::run (5000);

        state.counters["message_cpu_pct"] = 100.0 * cpuShare;
        state.counters["longest_stall_ms"] = probe.longestMs();
        state.counters["paint_ms"] = paints / 20.0;
        state.counters["paint_max_ms"] = slowestPaint;
        state.counters["paint_cold_ms"] = coldPaint;
        std::printf ("editor, starter patch playing 16 notes: message thread %.2f %% of a core over 10 s, longest stall %.2f ms, "
                     "full paint %.2f ms (slowest %.2f, first %.2f)\n",
                     100.0 * cpuShare, probe.longestMs(), paints / 20.0, slowestPaint, coldPaint);
    });
}

// Argument: the zoom in percent. Run each alone for its peak (--benchmark_filter=editorMemoryAtZoom/200).
void editorMemoryAtZoom (benchmark::State& state)
{
    const float zoom = (float) state.range (0) / 100.0f;
    whilePlaying (state, zoom, [&] (EditorInWindow& window)
    {
        // Scrolled over the whole rack, so that every panel has been drawn at this zoom.
        auto& viewport = window.editor->viewport;
        const auto step = viewport.getViewArea().getHeight() / 2;
        for (int y = 0; y < viewport.getViewedComponent()->getHeight(); y += step)
            for (int x = 0; x < viewport.getViewedComponent()->getWidth(); x += viewport.getViewArea().getWidth() / 2)
            {
                viewport.setViewPosition (x, y);
                window.paintMs();
            }
        EditorInWindow::run (2000);
        state.counters["rss_MB"] = residentMegabytes();
        std::printf ("editor at zoom %d %%: resident %.1f MB, peak so far %.1f MB\n", (int) state.range (0), residentMegabytes(),
                     vond::bench::peakMemoryMegabytes());
    });
}

void editorMemoryOverAMinute (benchmark::State& state)
{
    whilePlaying (state, 1.0f, [&] (EditorInWindow&)
    {
        EditorInWindow::run (1000);
        const double first = residentMegabytes();
        std::printf ("editor over 60 s, resident MB: %.1f", first);
        double last = first;
        for (int s = 0; s < 6; ++s)
        {
            EditorInWindow::run (10000);
            last = residentMegabytes();
            std::printf (" %.1f", last);
        }
        std::printf ("\n");
        state.counters["rss_MB_start"] = first;
        state.counters["rss_MB_after_60s"] = last;
    });
}

// Times one piece of message-thread work: the first run, then the mean and the slowest of 200
// more (ms).
template <typename Work>
void timeOnMessageThread (benchmark::State& state, const char* what, Work&& work)
{
    const auto once = [&]
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };
    const double first = once();
    double total = 0.0, slowest = 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const double ms = once();
        total += ms;
        slowest = std::max (slowest, ms);
    }
    state.counters["first_ms"] = first;
    state.counters["mean_ms"] = total / 200.0;
    state.counters["max_ms"] = slowest;
    std::printf ("%s: %.3f ms (slowest %.3f, first %.3f)\n", what, total / 200.0, slowest, first);
}

// A settings file as a user's looks after some months: every key set, a newer release cached
// (the start-up step offers it) and the last check an hour old (no check is scheduled). No
// request can leave the machine.
struct UsedSettings
{
    UsedSettings()
    {
        vond::settings::fileForTests = folder / "Settings.xml";
        vond::updates::serviceAddress = {};
        vond::settings::set ({ { "autoUpdateCheck", "1" },
                               { "lastUpdateCheck", juce::String (juce::Time::currentTimeMillis() - 3600000) },
                               { "latestVersion", "1.1.0" },
                               { "latestPage", "https://tamberlow.com/vondrel/1.1.0" },
                               { "latestMac", "https://tamberlow.com/dl/Vondrel-1.1.0.pkg" },
                               { "latestWindows", "https://tamberlow.com/dl/Vondrel-1.1.0.exe" },
                               { "skippedVersion", "1.0.5" } });
    }

    ~UsedSettings()
    {
        vond::settings::fileForTests = juce::File();
        vond::updates::serviceAddress = vond::updates::siteAddress;
    }

    vond::test::TempFolder folder;
};

// The editor's start-up update step: seven reads of the settings file and the cached offer
// shown. Target: 5 ms.
void editorStartupUpdateStep (benchmark::State& state)
{
    UsedSettings settings;
    withEditorOpen (state, 1.0f, [&] (EditorInWindow& window)
    {
        timeOnMessageThread (state, "start-up update step, seven settings reads", [&] { window.editor->startAutomaticUpdateCheck(); });
    });
}

// Building the RACK menu: the diagnostics, the peak taken, one settings read. Target: 5 ms.
void editorRackMenu (benchmark::State& state)
{
    UsedSettings settings;
    withEditorOpen (state, 1.0f, [&] (EditorInWindow& window)
    {
        timeOnMessageThread (state, "RACK menu built", [&] { benchmark::DoNotOptimize (window.editor->rackMenu()); });
    });
}

double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

juce::Rectangle<int> areaIn (const juce::Component& window, const juce::Component& c)
{
    return window.getLocalArea (&c, c.getLocalBounds());
}

// The window's paint of a region, as the peer performs it (without the blit to the X server):
// what lies outside the viewport is clipped away there too.
void paintRegion (juce::Component& window, juce::Image& image, const juce::RectangleList<int>& region)
{
    juce::Graphics g (image);
    g.reduceClipRegion (region);
    window.paintEntireComponent (g, true);
}

void controlsTick (benchmark::State& state)
{
    whilePlaying (state, 1.0f, [&] (EditorInWindow& window)
    {
        auto& editor = *window.editor;
        auto& view = editor.rackView;

        std::vector<vond::ControlComponent*> controls, switches;
        for (auto& panel : view.panels)
            for (auto& control : panel->controls)
            {
                controls.push_back (control.get());
                if (dynamic_cast<vond::KnobComponent*> (control.get()) == nullptr)
                    switches.push_back (control.get());
            }

        // What refresh() is about to mark, in the window's coordinates: the same comparison it makes.
        const auto marks = [] (const vond::ControlComponent& c)
        {
            const auto& m = *c.panel->module;
            return std::abs (m.paramValues[(size_t) c.index].load() - c.lastValue) > 1.0e-6f
                   || m.macroForParam[(size_t) c.index] != c.lastMacro;
        };
        const auto areaOf = [&] (const juce::Component& c) { return areaIn (editor, c); };
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        constexpr int ticks = 300;
        double refreshMs = 0.0, paintMs = 0.0, switchPaintMs = 0.0;
        long markedControls = 0;
        for (int t = 0; t < ticks; ++t)
        {
            juce::RectangleList<int> marked, switchesOnly;
            for (auto* c : controls)
                if (marks (*c))
                {
                    marked.add (areaOf (*c));
                    ++markedControls;
                }
            for (auto* c : switches)
                switchesOnly.add (areaOf (*c));

            auto start = juce::Time::getMillisecondCounterHiRes();
            for (auto* c : controls)
                c->refresh();
            refreshMs += msSince (start);

            start = juce::Time::getMillisecondCounterHiRes();
            paintRegion (editor, image, marked);
            paintMs += msSince (start);

            start = juce::Time::getMillisecondCounterHiRes();
            paintRegion (editor, image, switchesOnly);
            switchPaintMs += msSince (start);
        }

        // Every panel painted whole into its own image, children included, visible or not.
        std::vector<juce::Image> faces;
        for (auto& panel : view.panels)
            faces.emplace_back (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        constexpr int fullRepaints = 20;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int r = 0; r < fullRepaints; ++r)
            for (size_t i = 0; i < view.panels.size(); ++i)
            {
                juce::Graphics g (faces[i]);
                view.panels[i]->paintEntireComponent (g, true);
            }
        const double panelsMs = msSince (start) / fullRepaints;

        const double tickMs = (refreshMs + paintMs) / ticks;
        const double share = tickMs > 0.0 ? (switchPaintMs / ticks) / tickMs : 0.0;
        state.counters["tick_ms"] = tickMs;
        state.counters["refresh_ms"] = refreshMs / ticks;
        state.counters["tick_paint_ms"] = paintMs / ticks;
        state.counters["switch_share_pct"] = 100.0 * share;
        state.counters["all_panels_ms"] = panelsMs;
        std::printf ("controls of the starter patch (%d, %d switches), playing: a tick %.3f ms (refresh %.3f, paint of %.1f marked "
                     "controls %.3f), the switches' every-tick repaint %.3f ms = %.0f %% of it; all %d panels painted whole %.2f ms\n",
                     (int) controls.size(), (int) switches.size(), tickMs, refreshMs / ticks, (double) markedControls / ticks,
                     paintMs / ticks, switchPaintMs / ticks, 100.0 * share, (int) view.panels.size(), panelsMs);
    });
}

void displaysTick (benchmark::State& state)
{
    whilePlaying (state, 1.0f, [&] (EditorInWindow& window)
    {
        auto& editor = *window.editor;
        auto& view = editor.rackView;
        auto& rack = window.processor.rack;

        // A SCOPE at 500 ms on the first output of the first module that has one.
        if (rack.addModuleAnywhere ("scope", 0, 0) == 0)
        {
            rack.setRackSize (rack.rows + 1, rack.width);
            rack.addModuleAnywhere ("scope", rack.rows - 1, 0);
        }
        view.syncWithRack (true);
        {
            const juce::ScopedLock hold (rack.lock);
            auto& scope = *rack.placements.back().module;
            scope.setParam (0, 500.0f);
            for (const auto& p : rack.placements)
                if (! p.module->spec.outputs.empty() && p.module.get() != &scope)
                {
                    rack.connect (p.module->id, 0, scope.id, 0, 0);
                    break;
                }
        }
        EditorInWindow::run (300);

        std::vector<vond::DisplayComponent*> displays;
        vond::DisplayComponent* scopeDisplay = nullptr;
        for (auto& panel : view.panels)
            for (auto& display : panel->displays)
            {
                displays.push_back (display.get());
                if (display->kind == vond::DisplayKind::scope)
                    scopeDisplay = display.get();
            }

        // Ticks 33 ms apart, as the view's timer makes them (the loop does not run meanwhile, so
        // the view's own timer takes nothing from the meters).
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        constexpr int ticks = 90;
        double refreshMs = 0.0, paintMs = 0.0, scopeMs = 0.0;
        long repainted = 0;
        for (int t = 0; t < ticks; ++t)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
            juce::RectangleList<int> marked;
            auto start = juce::Time::getMillisecondCounterHiRes();
            for (auto* d : displays)
                if (d->refresh())
                {
                    marked.add (areaIn (editor, *d));
                    ++repainted;
                }
            refreshMs += msSince (start);

            start = juce::Time::getMillisecondCounterHiRes();
            paintRegion (editor, image, marked);
            paintMs += msSince (start);

            if (scopeDisplay != nullptr)
            {
                juce::Image own (juce::Image::ARGB, scopeDisplay->getWidth(), scopeDisplay->getHeight(), true);
                juce::Graphics g (own);
                start = juce::Time::getMillisecondCounterHiRes();
                scopeDisplay->paintEntireComponent (g, true);
                scopeMs += msSince (start);
            }
        }

        const double tickMs = (refreshMs + paintMs) / ticks;
        state.counters["tick_ms"] = tickMs;
        state.counters["refresh_ms"] = refreshMs / ticks;
        state.counters["tick_paint_ms"] = paintMs / ticks;
        state.counters["scope_paint_ms"] = scopeMs / ticks;
        std::printf ("displays of the starter patch and a SCOPE at 500 ms (%d), playing: a tick %.3f ms (refresh %.3f, paint of "
                     "%.1f repainted displays %.3f); the scope alone paints in %.3f ms\n",
                     (int) displays.size(), tickMs, refreshMs / ticks, (double) repainted / ticks, paintMs / ticks, scopeMs / ticks);
    });
}

void jackHelp (benchmark::State& state)
{
    whilePlaying (state, 1.0f, [&] (EditorInWindow& window)
    {
        auto& view = window.editor->rackView;
        auto& rack = window.processor.rack;

        // The jack with the most cables.
        vond::JackComponent* busiest = nullptr;
        int most = -1;
        for (auto& panel : view.panels)
            for (auto& jack : panel->jacks)
            {
                int count = 0;
                const juce::ScopedLock hold (rack.lock);
                for (const auto& c : rack.cables)
                    count += jack->isOutput ? (c.fromModule == panel->module->id && c.fromPort == jack->index)
                                            : (c.toModule == panel->module->id && c.toPort == jack->index);
                if (count > most)
                {
                    most = count;
                    busiest = jack.get();
                }
            }
        if (busiest == nullptr)
            return;

        const auto timeOneShow = [&]
        {
            view.helpBubble.setVisible (false);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            view.showJackHelp (*busiest);
            return msSince (start);
        };

        // The first show also fills the font's glyph caches; then the steady state.
        const double first = timeOneShow();
        constexpr int shows = 500;
        std::vector<double> times;
        for (int i = 0; i < shows; ++i)
            times.push_back (timeOneShow());
        std::sort (times.begin(), times.end());
        double total = 0.0;
        for (const double ms : times)
            total += ms;

        const auto& spec = busiest->panel->module->spec;
        const auto& port = (busiest->isOutput ? spec.outputs : spec.inputs)[(size_t) busiest->index];
        state.counters["show_ms"] = total / shows;
        state.counters["show_median_ms"] = times[shows / 2];
        state.counters["show_max_ms"] = times.back();
        state.counters["show_first_ms"] = first;
        std::printf ("jack tip of the starter patch's busiest jack (%s %s, %d cables), playing: mean %.3f ms, median %.3f, "
                     "slowest of %d %.3f; the first %.3f\n",
                     spec.title.toRawUTF8(), port.label.toRawUTF8(), most, total / shows, times[shows / 2], shows, times.back(), first);
    });
}

// The cables: a cable dragged across the starter patch, each frame the partial repaint the
// window performs (the cable's old and new areas and the panels whose jacks may glow), timed
// as the whole window's paint of that region and as the cable layer's alone; and a full render
// of the cable layer's cached image with all the patch's cables. Targets: a drag frame within
// 16 ms (smooth at 60 Hz), the cache render within one 30 Hz tick (33 ms).
void cableDrag (benchmark::State& state)
{
    whilePlaying (state, 1.0f, [&] (EditorInWindow& window)
    {
        auto& editor = *window.editor;
        auto& view = editor.rackView;
        auto& layer = view.cableLayer;
        size_t cables = 0;
        {
            const juce::ScopedLock hold (window.processor.rack.lock);
            cables = window.processor.rack.cables.size();
        }

        // The full cache render, at the window's scale (1 under Xvfb).
        juce::Image layerImage (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        constexpr int renders = 20;
        double renderMs = 0.0;
        for (int i = 0; i < renders; ++i)
        {
            layer.cacheValid = false;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::Graphics g (layerImage);
            layer.paintEntireComponent (g, false);
            renderMs += msSince (start);
        }

        // A new cable from the first output of the first panel that has one, dragged in a wide
        // zig-zag over the part of the rack the window shows.
        const vond::ModulePanel* from = nullptr;
        for (auto& panel : view.panels)
            if (! panel->module->spec.outputs.empty())
            {
                from = panel.get();
                break;
            }
        if (from == nullptr)
        {
            state.SkipWithError ("no output in the starter patch");
            return;
        }
        view.dragging = true;
        view.anchorIsOutput = true;
        view.anchorModule = from->module->id;
        view.anchorPort = 0;
        view.moved = true;
        view.pendingEnd = view.jackCentre (view.anchorModule, true, 0);

        const auto shown = view.getLocalArea (&editor, editor.viewport.getBounds()).toFloat();
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);   // the settled cables cached, as mid-drag
        }

        constexpr int frames = 240;
        double windowMs = 0.0, layerMs = 0.0, slowest = 0.0, area = 0.0;
        for (int f = 0; f < frames; ++f)
        {
            const float t = (float) f / (float) frames;
            const float zig = std::abs (std::fmod (t * 6.0f, 2.0f) - 1.0f);
            const auto before = view.pendingBounds();
            view.pendingEnd = { shown.getX() + shown.getWidth() * (0.05f + 0.9f * t), shown.getY() + shown.getHeight() * (0.1f + 0.8f * zig) };
            const auto after = view.pendingBounds();

            juce::RectangleList<int> region (before.getUnion (after).getIntersection (layer.getLocalBounds()));
            for (auto& panel : view.panels)
                if (panel->getBounds().toFloat().expanded (24.0f).contains (view.pendingEnd))
                    region.add (panel->getBounds());
            juce::RectangleList<int> inEditor;
            for (const auto& r : region)
                inEditor.add (editor.getLocalArea (&view, r));
            area += (double) region.getBounds().getWidth() * region.getBounds().getHeight();

            auto start = juce::Time::getMillisecondCounterHiRes();
            {
                juce::Graphics g (image);
                g.reduceClipRegion (inEditor);
                editor.paintEntireComponent (g, true);
            }
            const double ms = msSince (start);
            windowMs += ms;
            slowest = std::max (slowest, ms);

            start = juce::Time::getMillisecondCounterHiRes();
            {
                juce::Graphics g (layerImage);
                g.reduceClipRegion (before.getUnion (after));
                layer.paintEntireComponent (g, false);
            }
            layerMs += msSince (start);
        }
        view.cancelCableDrag();

        state.counters["cables"] = (double) cables;
        state.counters["cache_render_ms"] = renderMs / renders;
        state.counters["drag_frame_ms"] = windowMs / frames;
        state.counters["drag_frame_max_ms"] = slowest;
        state.counters["drag_layer_ms"] = layerMs / frames;
        std::printf ("cables of the starter patch (%d), playing: full cache render %.2f ms; a drag frame %.2f ms (slowest %.2f), "
                     "the cable layer's part %.2f ms, over %.0f px on average\n",
                     (int) cables, renderMs / renders, windowMs / frames, slowest, layerMs / frames, area / frames);
    });
}

// Argument: the zoom in percent. The peak resident memory of the process with an 8 x 200 HP
// rack shown at that zoom: the background and the cable cache are whole-view images at the
// physical scale (at 200 % about 6228 x 6354 px, 158 MB each). Run each alone, since the peak
// never falls (--benchmark_filter=bigRackPeakMemory/200). Target: the 200 % figure at most four
// times the 100 % one (the images grow with the pixel area; anything beyond is a leak).
void bigRackPeakMemory (benchmark::State& state)
{
    const float zoom = (float) state.range (0) / 100.0f;
    withEditorOpen (state, zoom, [&] (EditorInWindow& window)
    {
        auto& rack = window.processor.rack;
        rack.setRackSize (8, 200);
        auto& view = window.editor->rackView;
        view.syncWithRack (true);
        EditorInWindow::run (500);

        // Scrolled over the whole rack, so that every panel has been drawn at this zoom.
        auto& viewport = window.editor->viewport;
        for (int y = 0; y < viewport.getViewedComponent()->getHeight(); y += viewport.getViewArea().getHeight() / 2)
            for (int x = 0; x < viewport.getViewedComponent()->getWidth(); x += viewport.getViewArea().getWidth() / 2)
            {
                viewport.setViewPosition (x, y);
                window.paintMs();
            }
        EditorInWindow::run (1000);

        const double images = ((double) view.background.image().getWidth() * view.background.image().getHeight()
                               + (double) view.cableLayer.cache.image().getWidth() * view.cableLayer.cache.image().getHeight())
                              * 4.0 / (1024.0 * 1024.0);
        state.counters["peak_MB"] = vond::bench::peakMemoryMegabytes();
        state.counters["rss_MB"] = residentMegabytes();
        state.counters["view_images_MB"] = images;
        std::printf ("8 x 200 HP rack at zoom %d %%: background %d x %d, cable cache %d x %d (%.1f MB together); resident %.1f MB, "
                     "peak %.1f MB\n",
                     (int) state.range (0), view.background.image().getWidth(), view.background.image().getHeight(), view.cableLayer.cache.image().getWidth(),
                     view.cableLayer.cache.image().getHeight(), images, residentMegabytes(), vond::bench::peakMemoryMegabytes());
    });
}

void editorFirstPaint (benchmark::State& state)
{
    if (! vond::test::hasDisplay())
    {
        state.SkipWithError ("needs an X display: run under xvfb-run");
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    struct Times
    {
        double wall = 0.0, cpu = 0.0;
    };
    const auto paintOnce = [] (juce::Component& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        const double wall = juce::Time::getMillisecondCounterHiRes();
        const double cpu = vond::bench::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        return Times { juce::Time::getMillisecondCounterHiRes() - wall, 1000.0 * (vond::bench::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpu) };
    };

    Times first, cold, warm;
    int editors = 0;
    for (auto _ : state)
    {
        VondrelAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        const auto c = paintOnce (*editor);
        const auto w = paintOnce (*editor);
        if (editors++ == 0)
            first = c;
        cold.wall += c.wall / (double) state.max_iterations;
        cold.cpu += c.cpu / (double) state.max_iterations;
        warm.wall += w.wall / (double) state.max_iterations;
        warm.cpu += w.cpu / (double) state.max_iterations;
        processor.editorBeingDeleted (editor.get());
    }

    state.counters["first_ms"] = first.wall;
    state.counters["first_cpu_ms"] = first.cpu;
    state.counters["cold_ms"] = cold.wall;
    state.counters["cold_cpu_ms"] = cold.cpu;
    state.counters["warm_ms"] = warm.wall;
    state.counters["warm_cpu_ms"] = warm.cpu;
    std::printf ("first paint of a new editor (starter patch, start size): first of the process %.1f ms (CPU %.1f ms), "
                 "mean over %d editors %.1f ms (CPU %.1f ms); a repaint with warm caches %.1f ms (CPU %.1f ms)\n",
                 first.wall, first.cpu, editors, cold.wall, cold.cpu, warm.wall, warm.cpu);
}
} // namespace

BENCHMARK (displaysTick)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (jackHelp)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (controlsTick)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorWhilePlaying)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorMemoryAtZoom)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorMemoryOverAMinute)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorStartupUpdateStep)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorRackMenu)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (cableDrag)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (bigRackPeakMemory)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (1);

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
// Targets: a full paint within one 30 Hz tick (33 ms); the idle message thread at most 15 % of a
// core; resident memory flat over 60 s.
//
// The controls' tick: one 30 Hz refresh pass over the starter patch's controls with the paint of
// what it marked, the share of that which the switches' every-tick repaints take, and a full
// repaint of every panel. Target: the controls' work of a tick at most 3 ms (a tenth of a tick).

#include "app/PluginEditor.h"
#include "bench/BenchSupport.h"
#include "tests/ui/XDisplay.h"
#include "ui/KnobComponent.h"

#include <benchmark/benchmark.h>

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

// Runs body (EditorInWindow&) once per iteration: the editor open at the zoom, the player
// playing. Without a display the benchmark reports an error and runs nothing.
template <typename Body>
void whilePlaying (benchmark::State& state, float zoom, Body&& body)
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
        Player player (window.processor);
        body (window);
    }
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
double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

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
        const auto areaOf = [&] (const juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };

        // The window's paint of a region, as the peer performs it (without the blit to the X server):
        // what lies outside the viewport is clipped away there too.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        const auto paintRegion = [&] (const juce::RectangleList<int>& region)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (region);
            editor.paintEntireComponent (g, true);
        };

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
            paintRegion (marked);
            paintMs += msSince (start);

            start = juce::Time::getMillisecondCounterHiRes();
            paintRegion (switchesOnly);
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
} // namespace

BENCHMARK (controlsTick)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorWhilePlaying)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorMemoryAtZoom)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (editorMemoryOverAMinute)->Unit (benchmark::kMillisecond)->Iterations (1);

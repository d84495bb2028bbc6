/*
 * Runs batches of drawing jobs on a lazily created pool of worker threads together with the
 * calling thread, and caches an image band by band so that different bands can be drawn on
 * different threads at once. runAll runs small batches inline and hands larger ones to Pool::run.
 * Pool::run publishes the batch under one mutex by bumping a generation counter; workers and the
 * caller then claim jobs by index, and the last job to finish wakes the caller. ImageBands keeps
 * the pixel pointer and stride taken in reset. Each renderBand call wraps that memory in a fresh
 * SharedPixels, so every thread draws through its own juce::Image. takeMissing marks bands as
 * rendered when it hands them out.
 */
#include "ui/RenderJobs.h"
#include "ui/JobRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vond::render
{
namespace
{
// Worker threads that take jobs of the current batch until none is left. Created on the first
// batch, stopped at exit.
class Pool
{
public:
    // One core is left for the caller, which also runs jobs, and the count is capped at 7. For
    // example, 4 cores give 3 workers and 16 give 7. If hardware_concurrency reports 0, the pool
    // has no workers and the caller runs every job.
    Pool()
    {
        const int cores = (int) std::thread::hardware_concurrency();
        for (int i = 0; i < std::clamp (cores - 1, 0, 7); ++i)
            workers.emplace_back ([this] { work(); });
    }

    // stopping is set under the lock so that a worker between its predicate check and its wait
    // cannot miss it. The workers are then joined before the members they use are destroyed.
    ~Pool()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            stopping = true;
        }
        wake.notify_all();
        for (auto& w : workers)
            w.join();
    }

    // Bumping generation makes every waiting worker's seen value stale, which wakes it for this
    // batch. next and pending are reset before the lock is released, so no worker sees a half-set
    // batch.
    void run (std::vector<std::function<void()>>& jobs)
    {
        std::unique_lock<std::mutex> hold (lock);
        batch = &jobs;
        next = 0;
        pending = jobs.size();
        ++generation;
        hold.unlock();
        wake.notify_all();

        runJobs();

        hold.lock();
        // The wait is on pending, not next. next reaching the size only means every job has been
        // taken; workers may still be running theirs. batch is cleared only after all jobs have
        // finished.
        finished.wait (hold, [this] { return pending == 0; });
        batch = nullptr;
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> hold (lock);
        // seen starts at the current generation, so a worker started after a batch does not join
        // that old batch.
        unsigned seen = generation;
        for (;;)
        {
            // The predicate also covers spurious wakeups.
            wake.wait (hold, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            // seen is updated before unlocking. A worker returning from runJobs then finds no new
            // generation and waits, instead of re-entering a finished batch.
            seen = generation;
            // The unlock is required because runJobs locks the same non-recursive mutex itself.
            hold.unlock();
            runJobs();
            hold.lock();
        }
    }

    // Takes and runs jobs of the current batch until every one is taken.
    void runJobs()
    {
        std::unique_lock<std::mutex> hold (lock);
        while (batch != nullptr && next < batch->size())
        {
            // next++ under the lock gives each job to exactly one thread. The lock is released
            // while the job runs so that others can claim jobs.
            auto& job = (*batch)[next++];
            hold.unlock();
            job();
            hold.lock();
            // pending counts jobs finished, not jobs taken. Whoever finishes the last job wakes
            // run().
            if (--pending == 0)
                finished.notify_all();
        }
    }

    // The mutex guards batch, next, pending, generation and stopping.
    std::mutex lock;
    std::condition_variable wake, finished;
    std::vector<std::function<void()>>* batch = nullptr;
    size_t next = 0, pending = 0;
    unsigned generation = 0;
    bool stopping = false;
    std::vector<std::thread> workers;   // last: started once the rest is set up
};

// Pixels of another image, for one thread to draw into: the same memory with listeners of its own.
// JUCE tells an image's listeners of every drawing through an unlocked list, so two threads must
// never draw through one juce::Image at once. Drawn with a JobRenderer, for its text.
class SharedPixels final : public juce::ImagePixelData
{
public:
    // Holding the shown image's pixel data keeps the memory at pixelData alive for as long as this
    // view exists.
    SharedPixels (const juce::Image& shown, juce::uint8* pixelData, int stride)
        : ImagePixelData (shown.getFormat(), shown.getWidth(), shown.getHeight()),
          owner (shown.getPixelData()), data (pixelData), lineStride (stride)
    {
    }

    // The change message goes to this object's own listeners, not to those of the shown image.
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<JobRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // Byte offset of (x, y). For example, x 2, y 3 with lineStride 4000 gives 8 + 12000 =
        // 12008.
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = data + offset;
        // The size runs from that offset to the end of the last row.
        bitmap.size = (size_t) (height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        // Only writable access notifies listeners.
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    // The copy is made row by row because source rows lie lineStride apart. Only width × 4 bytes
    // are copied from each; a width of 100 copies 400 bytes per row.
    Ptr clone() override
    {
        juce::Image copy (juce::SoftwareImageType().create (pixelFormat, width, height, false));
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), data + (size_t) y * (size_t) lineStride, (size_t) (width * pixelStride));
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    const Ptr owner;   // keeps the memory alive
    juce::uint8* const data;
    const int lineStride;
    // 4 bytes per pixel, which matches the ARGB images that ImageBands creates.
    const int pixelStride = 4;
};
} // namespace

// With fewer than two jobs, the jobs run inline and the pool is never created. The static pool
// starts on the first larger batch and is destroyed at exit.
void runAll (std::vector<std::function<void()>>& jobs)
{
    if (jobs.size() < 2)
    {
        for (auto& job : jobs)
            job();
        return;
    }

    static Pool pool;
    pool.run (jobs);
}

//==============================================================================
juce::Range<int> ImageBands::rowsShowing (juce::Rectangle<int> area, float scale)
{
    // For example, area y 10, bottom 30 at scale 2 gives floor(20) − 2 = 18 to ceil(60) + 2 = 62.
    // The range may start below 0 or end past the image; bandsOf clips it.
    return { (int) std::floor ((float) area.getY() * scale) - 2, (int) std::ceil ((float) area.getBottom() * scale) + 2 };
}

void ImageBands::reset (int width, int height)
{
    // The image is cleared and at least 1 × 1. There is one flag per band, rounded up: a height of
    // 150 gives 3 bands.
    pixels = juce::Image (juce::Image::ARGB, std::max (1, width), std::max (1, height), true);
    const juce::Image::BitmapData bitmap (pixels, juce::Image::BitmapData::readWrite);
    data = bitmap.data;
    lineStride = bitmap.lineStride;
    // Every band starts unrendered, including after a resize.
    rendered.assign ((size_t) ((pixels.getHeight() + bandHeight - 1) / bandHeight), false);
}

void ImageBands::clear()
{
    pixels = {};
    data = nullptr;
    rendered.clear();
}

juce::Range<int> ImageBands::bandsOf (juce::Range<int> rows) const
{
    rows = rows.getIntersectionWith ({ 0, pixels.getHeight() });
    if (rows.isEmpty())
        return {};
    // Bands are half-open. Rows [60, 130) give 60/64 = 0 to 129/64 + 1 = 3, so bands 0, 1 and 2.
    // Rows outside the image give an empty range.
    return { rows.getStart() / bandHeight, (rows.getEnd() - 1) / bandHeight + 1 };
}

std::vector<juce::Rectangle<int>> ImageBands::takeMissing (juce::Range<int> rows)
{
    std::vector<juce::Rectangle<int>> missing;
    const auto bands = bandsOf (rows);
    for (int b = bands.getStart(); b < bands.getEnd(); ++b)
        if (! rendered[(size_t) b])
        {
            rendered[(size_t) b] = true;
            // The intersection shortens the last band. With a height of 150, band 2 becomes y 128,
            // height 22.
            missing.push_back (juce::Rectangle<int> (0, b * bandHeight, pixels.getWidth(), bandHeight)
                                   .getIntersection (pixels.getBounds()));
        }
    return missing;
}

bool ImageBands::isRendered (juce::Range<int> rows) const
{
    const auto bands = bandsOf (rows);
    for (int b = bands.getStart(); b < bands.getEnd(); ++b)
        if (! rendered[(size_t) b])
            return false;
    // An empty or out-of-image range counts as rendered.
    return true;
}

void ImageBands::renderBand (juce::Rectangle<int> band, float scale, const std::function<void (juce::Graphics&)>& paint) const
{
    // A fresh SharedPixels per call gives each thread its own listener list over the same pixel
    // memory.
    juce::Image view (juce::ImagePixelData::Ptr (new SharedPixels (pixels, data, lineStride)));
    juce::Graphics g (view);
    // The clip is applied before the transform, so it is in image pixels and not in logical
    // pixels.
    g.reduceClipRegion (band);   // in image pixels, before the scale
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
}
} // namespace vond::render

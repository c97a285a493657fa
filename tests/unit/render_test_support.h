// What the render tests listen with: a sink that keeps everything it is told
// and puts the bands into a raster of the whole mosaic, as the desktop
// window does, and a thread that runs one render.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/render.h"

namespace tsx::test {

class RecordingSink : public RenderSink {
public:
    std::vector<std::string> paths;  // the ImageList
    std::string source;              // the self-mosaic source
    TDIB* mosaic = nullptr;          // where the bands go, if anywhere

    std::vector<int> progressValues;
    std::vector<std::pair<int, int>> bands;  // first pixel row, rows
    std::vector<std::pair<int, int>> cells;  // first pixel row, columns of a row ended early
    std::vector<std::pair<std::string, std::string>> messages;
    std::atomic<int> finishedCalls{0};
    RenderEnd end = RenderEnd::Failed;
    bool ok = false;
    std::string error;

    RenderSources sources() const { return RenderSources{paths, source}; }

    void progress(int percent) override { progressValues.push_back(percent); }
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        bands.emplace_back(firstPixelRow, pixelRows);
        if (mosaic)
            putBand(*mosaic, band, firstPixelRow, pixelRows);
    }
    void cellsFinished(const TDIB& row, int firstPixelRow, int pixelColumns) override
    {
        cells.emplace_back(firstPixelRow, pixelColumns);
        if (mosaic)
            putBand(*mosaic, row, firstPixelRow, row.Height(), pixelColumns);
    }
    void message(const std::string& text, const std::string& caption) override
    {
        messages.emplace_back(text, caption);
    }
    void finished(RenderEnd how, const std::string& text) override
    {
        end = how;
        ok = how == RenderEnd::Finished;
        error = text;
        ++finishedCalls;
    }
};

/// Renders the job from the sink's paths, putting the bands into
/// job.mosaicImage as the desktop window does.
inline void renderInto(MosaicJob& job, Random& random, RecordingSink& sink, const RenderOptions& options = {})
{
    sink.mosaic = &job.mosaicImage;
    renderMosaic(job, random, sink.sources(), sink, options);
}

/// The render thread: runs one renderMosaic and ends. What it is given must
/// outlive it and must not change while it runs; the destructor waits for
/// the render to end.
class pagethread {
public:
    pagethread(const MosaicJob& job, Random& random, RenderSources sources, RenderSink& sink,
               RenderOptions options = {})
        : m_sources(std::move(sources)), m_thread([this, &job, &random, &sink, options] {
              renderMosaic(job, random, m_sources, sink, options);
              m_done = true;
          })
    {
    }
    ~pagethread() { wait(); }
    pagethread(const pagethread&) = delete;
    pagethread& operator=(const pagethread&) = delete;

    /// True once renderMosaic has returned (after sink.finished).
    bool done() const { return m_done.load(); }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    RenderSources m_sources;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

}  // namespace tsx::test

/*
 * Runs one render on a worker thread and turns everything the render reports into queued signals
 * through the nested Sink. Finished bands and blocks of cells go into a BandQueue of limited depth
 * that the UI thread empties with takeBands. The shared stop flag both tells the render to stop
 * and is seen by the queue. wait() tells the queue its taker has stopped taking before it joins
 * the thread.
 */
#include "app/render_thread.h"

#include <exception>
#include <new>

#include "engine/render.h"

namespace tsx {

namespace {
// Bands waiting for the UI thread before the render waits for it: a few
// rows of cells drawn ahead keep the render busy while the window catches up.
constexpr size_t kBandsAhead = 4;
}  // namespace

class RenderThread::Sink final : public RenderSink {
public:
    explicit Sink(RenderThread& thread) : m_thread(thread) {}

    void progress(int percent) override { emit m_thread.progressed(percent); }
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        // bandsReady is emitted only when put reports it, once the queue stops being empty, not
        // for every band.
        if (m_thread.m_bands.put(band, firstPixelRow, pixelRows, band.Width()))
            emit m_thread.bandsReady();
    }
    void cellsFinished(const TDIB& cells, int firstPixelRow, int pixelColumns) override
    {
        if (m_thread.m_bands.put(cells, firstPixelRow, cells.Height(), pixelColumns))
            emit m_thread.bandsReady();
    }
    void message(const std::string& text, const std::string& caption) override
    {
        emit m_thread.messageRequested(QString::fromStdString(text), QString::fromStdString(caption));
    }
    void finished(RenderEnd end, const std::string& error) override
    {
        // The first end wins. An end reported by the render or by a catch in run() turns the
        // Finished call at the end of run() into a no-op, so ended() is emitted once.
        if (m_ended)
            return;
        m_ended = true;
        emit m_thread.ended(int(end), QString::fromStdString(error));
    }

private:
    RenderThread& m_thread;
    bool m_ended = false;
};

RenderThread::RenderThread(PreparedRender render, QObject* parent)
    : QThread(parent)
    , m_render(std::move(render))
    , m_bands(kBandsAhead, &m_stop)
{
}

RenderThread::~RenderThread()
{
    requestStop();
    wait();
}

void RenderThread::requestStop()
{
    m_stop = true;
    m_bands.wake();
}

std::vector<BandQueue::Band> RenderThread::takeBands() { return m_bands.take(); }

bool RenderThread::wait(QDeadlineTimer deadline)
{
    // Without this, a render blocked on a full queue would wait for a taker that is itself blocked
    // here, and neither would return.
    m_bands.takerWaits();
    return QThread::wait(deadline);
}

void RenderThread::run()
{
    Sink sink(*this);
    RenderOptions options;
    options.stop = &m_stop;
    try {
        runRender(m_render, sink, options);
    } catch (const std::bad_alloc&) {
        sink.finished(RenderEnd::Failed, QT_TRANSLATE_NOOP("Core", "Out of memory"));
    } catch (const std::exception& e) {
        sink.finished(RenderEnd::Failed, e.what());
    } catch (...) {
        sink.finished(RenderEnd::Failed, QT_TRANSLATE_NOOP("Core", "Unknown error"));
    }
    sink.finished(RenderEnd::Finished, {});  // no-op when the render already reported its end
}

}  // namespace tsx

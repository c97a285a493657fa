// The render thread of the desktop program: runs one render of the job and
// ends. Whatever the render tells the windows leaves this thread as a queued
// signal, and its bands wait in a queue for the UI thread to take; nothing
// here touches a widget.
#pragma once

#include <atomic>
#include <vector>

#include <QDeadlineTimer>
#include <QThread>

#include "document/session.h"
#include "engine/band_queue.h"

namespace tsx {

/// One render of a prepared job; a fresh thread for every render. The render
/// reads the job and never writes it; the UI thread puts the bands into the
/// mosaic and must not change the job until ended() arrives.
class RenderThread final : public QThread {
    Q_OBJECT
public:
    /// The ImageList's paths and the source file come prepared, so the
    /// render never reads a window's list.
    explicit RenderThread(PreparedRender render, QObject* parent = nullptr);
    /// Stops the render and waits for it.
    ~RenderThread() override;

    /// Asks the render to stop before its next cell, from any thread;
    /// ended(RenderEnd::Stopped) follows, after the bands drawn so far.
    void requestStop();
    /// The bands finished since the last call, oldest first: for the UI
    /// thread, when bandsReady() arrives.
    std::vector<BandQueue::Band> takeBands();
    /// Waits for the render to end. Whoever waits takes no bands meanwhile,
    /// so from now on the render no longer waits for bands to be taken.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long milliseconds) { return wait(QDeadlineTimer(qint64(milliseconds))); }

signals:
    void progressed(int percent);
    /// Bands wait to be taken (takeBands); told once the queue is no longer empty.
    void bandsReady();
    void messageRequested(const QString& text, const QString& caption);
    /// Emitted exactly once, last: how the render ended (a RenderEnd, as an
    /// int: Qt copies an int in its own code, which the thread sanitizer
    /// trusts), and the text of the error that ended a failed one.
    void ended(int end, const QString& error);

protected:
    void run() override;

private:
    class Sink;
    PreparedRender m_render;
    std::atomic<bool> m_stop{false};
    BandQueue m_bands;
};

}  // namespace tsx

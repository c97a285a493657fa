// Finished bands on their way from the thread that renders to the thread that
// shows them (the desktop's UI thread), which takes them when it is told.
// The render waits while the taker is `limit` bands behind, so memory stays
// at a few bands however slow the taker is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "raster/dib.h"

namespace tsx {

class BandQueue {
public:
    /// Mosaic rows [firstPixelRow, firstPixelRow + pixelRows), pixelColumns
    /// of each from the left, in the rows of pixels from its top.
    struct Band {
        TDIB pixels;
        int firstPixelRow = 0;
        int pixelRows = 0;
        int pixelColumns = 0;
    };

    /// A render waiting for room also wakes when *stop becomes true (after
    /// wake()).
    BandQueue(size_t limit, const std::atomic<bool>* stop);

    /// From the rendering thread: copies rows 0 .. pixelRows - 1 of band in,
    /// first waiting for room unless a stop is asked for or the taker waits
    /// for the end. True when the queue was empty, so the taker must be told.
    bool put(const TDIB& band, int firstPixelRow, int pixelRows, int pixelColumns);
    /// From the taker: every band waiting, oldest first.
    std::vector<Band> take();
    /// Makes a waiting put look at the stop again.
    void wake();
    /// The taker takes nothing more until the render has ended (it waits for
    /// it): put no longer waits for room from now on.
    void takerWaits();

private:
    const size_t m_limit;
    const std::atomic<bool>* m_stop;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<Band> m_bands;
    bool m_takerWaits = false;
};

}  // namespace tsx

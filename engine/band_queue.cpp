#include "engine/band_queue.h"

#include <algorithm>
#include <cstring>

namespace tsx {

BandQueue::BandQueue(size_t limit, const std::atomic<bool>* stop) : m_limit(std::max<size_t>(limit, 1)), m_stop(stop) {}

bool BandQueue::put(const TDIB& band, int firstPixelRow, int pixelRows, int pixelColumns)
{
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] {
            return m_bands.size() < m_limit || m_takerWaits || (m_stop && m_stop->load());
        });
    }
    // copied outside the lock: the taker may take what is there meanwhile
    Band copy{ TDIB(), firstPixelRow, pixelRows, pixelColumns };
    copy.pixels.Allocate(band.Width(), std::max(pixelRows, 1), 24);
    const size_t rowBytes = size_t(band.Width()) * 3;
    for (int y = 0; y < pixelRows; ++y)
        std::memcpy(copy.pixels.RowPointer(y), band.ScanLine(y), rowBytes);
    std::lock_guard lock(m_mutex);
    m_bands.push_back(std::move(copy));
    return m_bands.size() == 1;
}

std::vector<BandQueue::Band> BandQueue::take()
{
    std::vector<Band> out;
    {
        std::lock_guard lock(m_mutex);
        out.assign(std::make_move_iterator(m_bands.begin()), std::make_move_iterator(m_bands.end()));
        m_bands.clear();
    }
    m_room.notify_all();
    return out;
}

void BandQueue::wake()
{
    // under the lock, so a put between its look at the stop and its wait
    // cannot miss this
    std::lock_guard lock(m_mutex);
    m_room.notify_all();
}

void BandQueue::takerWaits()
{
    {
        std::lock_guard lock(m_mutex);
        m_takerWaits = true;
    }
    m_room.notify_all();
}

}  // namespace tsx

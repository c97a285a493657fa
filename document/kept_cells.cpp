/*
 * Holds cell pictures in both fits, keyed by path, inside a byte budget that prepare sets. keep
 * adds a picture while the budget has room. find and look return one only when the cell size
 * matches and the file's size and modification time still equal those recorded when it was kept.
 * Every member takes the one mutex, so loading threads can keep pictures while others look them
 * up.
 */
#include "document/kept_cells.h"

#include <algorithm>

#include "document/signature_cache.h"

namespace tsx {

namespace {

size_t entryBytes(int cellWidth, int cellHeight)
{
    // both fits; an entry whose two fits are one picture is counted twice all the same
    return 2 * size_t(TDIB::widthBytesFor(cellWidth, 24)) * size_t(cellHeight);
}

}  // namespace

void KeptCellPictures::prepare(int cellWidth, int cellHeight, size_t budgetBytes)
{
    std::lock_guard lock(m_mutex);
    // Only a new cell size drops what is kept; the same size keeps the entries and only resets
    // budget and hits, so a smaller budget leaves wants false until clear.
    if (cellWidth != m_cellWidth || cellHeight != m_cellHeight) {
        m_kept.clear();
        m_bytes = 0;
    }
    m_cellWidth = std::max(cellWidth, 0);
    m_cellHeight = std::max(cellHeight, 0);
    m_budget = budgetBytes;
    m_hits = 0;
}

bool KeptCellPictures::wants() const
{
    std::lock_guard lock(m_mutex);
    return m_cellWidth > 0 && m_cellHeight > 0 && m_bytes + entryBytes(m_cellWidth, m_cellHeight) <= m_budget;
}

bool KeptCellPictures::keep(const std::string& path, const TDIB& stretched, const TDIB& cropped)
{
    // The file is looked at before locking, so disk access never holds other threads; without a
    // key nothing is kept.
    const std::optional<SignatureCache::Key> key = SignatureCache::keyOf(path);
    if (!key)
        return false;
    std::lock_guard lock(m_mutex);
    if (stretched.Width() != m_cellWidth || stretched.Height() != m_cellHeight || cropped.Width() != m_cellWidth
        || cropped.Height() != m_cellHeight)
        return false;
    const size_t bytes = entryBytes(m_cellWidth, m_cellHeight);
    // A path already kept is replaced in place, even when the budget is full, and its bytes are
    // not counted twice.
    const bool known = m_kept.count(path) != 0;
    if (!known && m_bytes + bytes > m_budget)
        return false;
    if (!known)
        m_bytes += bytes;
    m_kept.insert_or_assign(path, Kept{key->size, key->modifiedNs, stretched, cropped});
    return true;
}

std::optional<TDIB> KeptCellPictures::find(const std::string& path, int cellWidth, int cellHeight, bool stretch) const
{
    return findCounting(path, cellWidth, cellHeight, stretch, true);
}

std::optional<TDIB> KeptCellPictures::look(const std::string& path, int cellWidth, int cellHeight, bool stretch) const
{
    return findCounting(path, cellWidth, cellHeight, stretch, false);
}

std::optional<TDIB> KeptCellPictures::findCounting(const std::string& path, int cellWidth, int cellHeight,
                                                   bool stretch, bool count) const
{
    {
        // This quick check spares a disk look for paths never kept; the lock is then released for
        // keyOf.
        std::lock_guard lock(m_mutex);
        if (cellWidth != m_cellWidth || cellHeight != m_cellHeight || m_kept.find(path) == m_kept.end())
            return std::nullopt;
    }
    // a picture changed on disk since the load is decoded as it is now
    const std::optional<SignatureCache::Key> key = SignatureCache::keyOf(path);
    std::lock_guard lock(m_mutex);
    // Looked up again, since clear or prepare may have run while the lock was free.
    const auto it = m_kept.find(path);
    if (!key || it == m_kept.end() || it->second.size != key->size || it->second.modifiedNs != key->modifiedNs)
        return std::nullopt;
    if (count)
        ++m_hits;
    return stretch ? it->second.stretched : it->second.cropped;
}

void KeptCellPictures::clear()
{
    std::lock_guard lock(m_mutex);
    m_kept.clear();
    m_bytes = 0;
}

size_t KeptCellPictures::size() const
{
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

size_t KeptCellPictures::hits() const
{
    std::lock_guard lock(m_mutex);
    return m_hits;
}

}  // namespace tsx

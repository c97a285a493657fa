#include "engine/render.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/parallel.h"
#include "raster/errors.h"
#include "raster/translatable.h"

namespace tsx {

namespace {

constexpr const char* kNoSourceImage = TSX_TRANSLATE_NOOP("Core", "There is no source image for the self-mosaic cells");

// Raised at the first cell whose picture could not be made; carries the text
// that names the file.
class CellPictureError : public Error {
public:
    using Error::Error;
};

std::string describeFailure(const std::string& path, const char* what)
{
    std::string text = what;
    if (!path.empty() && text.find(path) == std::string::npos)
        text += " (" + path + ")";
    return text;
}

// The picture of one file scaled to the cell, before any colour shift.
TDIB loadScaledPicture(const std::string& path, int cellWidth, int cellHeight, bool stretchCells)
{
    TPicture picture;
    // a JPEG comes already shrunk by its DCT scaling, never below the cell
    LoadPictureCovering(path, picture, cellWidth, cellHeight);
    const TGraphic* graphic = picture.Graphic();
    const TDIB* source = graphic ? graphic->PixelRaster() : nullptr;
    return source ? scalePictureToCell(*source, cellWidth, cellHeight, stretchCells)
                  : scalePictureToCell(TDIB(), cellWidth, cellHeight, stretchCells);
}

}  // namespace

TDIB scalePictureToCell(const TDIB& picture, int cellWidth, int cellHeight, bool stretchCells)
{
    TDIB scaled;
    scaled.Allocate(cellWidth, cellHeight, 24);
    // A picture without pixels leaves the cell black rather than showing
    // whatever the previous cell held.
    if (picture.IsEmpty())
        return scaled;
    TDIB converted;
    const TDIB* source = &in24Bits(picture, converted);
    const TRect from = cellSourceRect(source->Width(), source->Height(), cellWidth, cellHeight, stretchCells);
    stretchAreaAverage(*source, from, scaled, TRect{0, 0, cellWidth, cellHeight});
    return scaled;
}

namespace {

// The scaled pictures of one render. Files are numbered in the order the
// cells first use them; tasks on the pool decode them ahead of the drawing in
// that order while the memory budget allows, the drawing decodes whatever it
// reaches first itself. A picture is dropped after the last cell that uses
// it, or earlier (least recently used first) when the budget is exceeded,
// and is then decoded again if needed.
class ScaledPictureCache {
public:
    struct File {
        std::string path;
        std::string lookupError;  // set when the list had no path for the cell
        int lastUse = 0;
    };

    ScaledPictureCache(std::vector<File> files, int cellWidth, int cellHeight, bool stretchCells,
                       const RenderOptions& options)
        : m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_stretchCells(stretchCells), m_kept(options.keptPicture),
          m_stopRequest(options.stop)
    {
        m_entryBytes = size_t(TDIB::widthBytesFor(cellWidth, 24)) * size_t(cellHeight);
        m_budget = std::max(options.cacheBytes, m_entryBytes);
        m_entries.resize(files.size());
        for (size_t k = 0; k < files.size(); ++k) {
            Entry& e = m_entries[k];
            e.file = std::move(files[k]);
            if (!e.file.lookupError.empty()) {
                e.state = State::Failed;
                e.error = e.file.lookupError;
            }
        }
        int decoders = options.decodeThreads;
        if (decoders <= 0)
            decoders = poolThreads();
        m_decoders = std::max(0, std::min(decoders, int(m_entries.size()) - 1));
        std::lock_guard lock(m_mutex);
        prefetchMore();
    }

    ~ScaledPictureCache()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        try {
            m_prefetch.wait();
        } catch (...) {
        }
    }

    ScaledPictureCache(const ScaledPictureCache&) = delete;
    ScaledPictureCache& operator=(const ScaledPictureCache&) = delete;

    // The scaled picture of file k for cell number `cell`, sharing the
    // cache's pixels, which stay alive for the copy even when the cache drops
    // them; several drawing threads may hold it at once. Call done(k, cell)
    // after it. Throws CellPictureError when the file failed.
    TDIB acquire(size_t k, int cell)
    {
        std::unique_lock lock(m_mutex);
        Entry& e = m_entries[k];
        for (;;) {
            switch (e.state) {
            case State::Ready:
                e.lastTouched = std::max(e.lastTouched, cell);
                return e.scaled;
            case State::Failed:
                throw CellPictureError(e.error);
            case State::Loading:
                m_changed.wait(lock);
                break;
            case State::Waiting:
            case State::Released:
                e.state = State::Loading;
                m_liveBytes += m_entryBytes;
                evictOver(k);
                lock.unlock();
                load(k);
                lock.lock();
                break;
            }
        }
    }

    void done(size_t k, int cell)
    {
        std::lock_guard lock(m_mutex);
        Entry& e = m_entries[k];
        if (cell < e.file.lastUse || e.state != State::Ready)
            return;
        e.scaled = TDIB();
        e.state = State::Released;
        m_liveBytes -= m_entryBytes;
        prefetchMore();
    }

private:
    enum class State { Waiting, Loading, Ready, Failed, Released };
    struct Entry {
        File file;
        State state = State::Waiting;
        TDIB scaled;
        std::string error;
        int lastTouched = -1;
    };

    // Called with the state set to Loading and its bytes counted.
    void load(size_t k)
    {
        const std::string path = m_entries[k].file.path;
        TDIB scaled;
        std::string error;
        try {
            std::optional<TDIB> kept;
            if (m_kept)
                kept = m_kept(path, m_cellWidth, m_cellHeight, m_stretchCells);
            scaled = kept ? std::move(*kept) : loadScaledPicture(path, m_cellWidth, m_cellHeight, m_stretchCells);
        } catch (const std::exception& ex) {
            error = describeFailure(path, ex.what());
        }
        std::lock_guard lock(m_mutex);
        Entry& e = m_entries[k];
        if (error.empty()) {
            e.scaled = std::move(scaled);
            e.state = State::Ready;
        } else {
            e.error = std::move(error);
            e.state = State::Failed;
            m_liveBytes -= m_entryBytes;
        }
        m_changed.notify_all();
    }

    // Drops the least recently drawn pictures until the budget holds again,
    // never the one about to be used.
    void evictOver(size_t keep)
    {
        while (m_liveBytes > m_budget) {
            size_t victim = m_entries.size();
            for (size_t k = 0; k < m_entries.size(); ++k) {
                const Entry& e = m_entries[k];
                if (k == keep || e.state != State::Ready)
                    continue;
                if (victim == m_entries.size() || e.lastTouched < m_entries[victim].lastTouched)
                    victim = k;
            }
            if (victim == m_entries.size())
                return;
            m_entries[victim].scaled = TDIB();
            m_entries[victim].state = State::Waiting;
            m_liveBytes -= m_entryBytes;
        }
    }

    bool mayPrefetch() const
    {
        return !m_stop && !(m_stopRequest && m_stopRequest->load()) && m_next < m_entries.size() &&
               m_liveBytes + m_entryBytes <= m_budget;
    }

    // With the lock held: gives the pool as many decoding tasks as may run.
    void prefetchMore()
    {
        while (m_prefetching < m_decoders && mayPrefetch()) {
            ++m_prefetching;
            m_prefetch.run([this] { prefetchOne(); });
        }
    }

    // One picture a task, so the drawing's tasks queued behind it get their
    // turn; the task passes the work on to a new one.
    void prefetchOne()
    {
        std::unique_lock lock(m_mutex);
        while (mayPrefetch()) {
            const size_t k = m_next++;
            if (m_entries[k].state != State::Waiting)
                continue;
            m_entries[k].state = State::Loading;
            m_liveBytes += m_entryBytes;
            lock.unlock();
            load(k);
            lock.lock();
            break;
        }
        --m_prefetching;
        prefetchMore();
    }

    int m_cellWidth, m_cellHeight;
    bool m_stretchCells;
    std::function<std::optional<TDIB>(const std::string&, int, int, bool)> m_kept;
    const std::atomic<bool>* m_stopRequest;
    size_t m_entryBytes = 0;
    size_t m_budget = 0;
    int m_decoders = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    size_t m_liveBytes = 0;
    size_t m_next = 0;
    int m_prefetching = 0;
    bool m_stop = false;
    TaskGroup m_prefetch;  // last: its tasks use everything above
};

// Offsets come from placement or a project file; negating INT_MIN would overflow.
int negated(int32_t offset)
{
    return offset == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -offset;
}

void checkJob(const MosaicJob& job)
{
    const MosaicSettings& s = job.settings;
    if (s.rows < 1 || s.rows > kGridSide || s.cols < 1 || s.cols > kGridSide || s.cellWidth < 1 ||
        s.cellHeight < 1 || int64_t(s.cols) * s.cellWidth > std::numeric_limits<int>::max() ||
        int64_t(s.rows) * s.cellHeight > std::numeric_limits<int>::max())
        throw EInvalidGraphicOperation(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot draw %d x %d cells of %d x %d pixels"), s.cols,
                                                     s.rows, s.cellWidth, s.cellHeight));
}

// Draws a row of cells on several threads into the band. Each cell is made
// in a thread's own raster; the copies into the band happen in cell order,
// so a cell that fails stops the row exactly where a one-thread render
// stops: every cell before it drawn, none after. A stop is looked for before
// every cell, so it ends the row within a cell per thread.
class RowDrawer {
public:
    RowDrawer(const MosaicJob& job, ScaledPictureCache& cache, const std::vector<uint32_t>& cellFile, int threads,
              const std::atomic<bool>* stop)
        : m_job(job), m_cache(cache), m_cellFile(cellFile), m_s(job.settings), m_threads(std::max(1, threads)),
          m_stop(stop)
    {
        m_slots.resize(size_t(m_threads));
        // runs of about 128 KB of cells: small cells in dozens, large ones alone
        const size_t cellBytes = size_t(TDIB::widthBytesFor(m_s.cellWidth, 24)) * size_t(m_s.cellHeight);
        m_run = int(std::clamp<size_t>((size_t(128) << 10) / cellBytes, 1, 64));
    }

    // Draws row r into the band's pixel rows from `top`. Returns how many of
    // its cells were drawn: cols, or where a failure (failure()) or a stop
    // ended it.
    int draw(int r, const std::vector<CellFlips>& flips, TDIB& band, int top)
    {
        m_row = r;
        m_flips = &flips;
        m_top = band.RowPointer(top);  // made the band's own here, on this thread
        m_stride = -ptrdiff_t(band.WidthBytes());
        m_drawn = m_s.cols;
        m_failure = nullptr;
        const size_t runs = size_t((m_s.cols + m_run - 1) / m_run);
        orderedParallelFor(
            runs, m_threads, [this](size_t run, int slot) { make(int(run) * m_run, m_slots[size_t(slot)]); },
            [this](size_t run, int slot) { return commit(int(run) * m_run, m_slots[size_t(slot)]); });
        return m_drawn;
    }

    std::exception_ptr failure() const { return m_failure; }

private:
    // What one thread made of the run it claimed.
    struct Slot {
        std::vector<TDIB> cells;
        int made = 0;
        std::exception_ptr failure;
        bool stopped = false;
    };

    void make(int first, Slot& slot)
    {
        slot.made = 0;
        slot.failure = nullptr;
        slot.stopped = false;
        const int count = std::min(m_run, m_s.cols - first);
        slot.cells.resize(size_t(m_run));
        try {
            // looked at before every cell: a cell may have to decode its picture
            for (; slot.made < count; ++slot.made) {
                if (m_stop && m_stop->load()) {
                    slot.stopped = true;
                    break;
                }
                makeCell(first + slot.made, slot.cells[size_t(slot.made)]);
            }
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    bool commit(int first, Slot& slot)
    {
        const size_t cellRowBytes = size_t(m_s.cellWidth) * 3;
        for (int k = 0; k < slot.made; ++k) {
            const TDIB& cell = slot.cells[size_t(k)];
            uint8_t* to = m_top + size_t(first + k) * cellRowBytes;
            for (int y = 0; y < m_s.cellHeight; ++y, to += m_stride)
                std::memcpy(to, cell.ScanLine(y), cellRowBytes);
        }
        if (slot.failure || slot.stopped) {
            m_drawn = first + slot.made;
            m_failure = slot.failure;
            return false;
        }
        return true;
    }

    // The cell's picture scaled, coloured and flipped, in cellRaster.
    void makeCell(int c, TDIB& cellRaster)
    {
        const int cell = m_row * m_s.cols + c;
        const CellPlacement p = m_job.placementGrid.at(c, m_row);
        const size_t k = m_cellFile[size_t(cell)];
        const size_t cellRowBytes = size_t(m_s.cellWidth) * 3;
        {
            const TDIB scaled = m_cache.acquire(k, cell);
            cellRaster.PrepareForDrawing();
            cellRaster.Allocate(m_s.cellWidth, m_s.cellHeight, 24);
            for (int y = 0; y < m_s.cellHeight; ++y)
                std::memcpy(cellRaster.RowPointer(y), scaled.ScanLine(y), cellRowBytes);
        }
        m_cache.done(k, cell);
        const CellFlips f = (*m_flips)[size_t(c)];
        finishCellPicture(cellRaster, m_s, p, f.upsideDown, f.mirrored);
    }

    const MosaicJob& m_job;
    ScaledPictureCache& m_cache;
    const std::vector<uint32_t>& m_cellFile;
    const MosaicSettings m_s;
    const int m_threads;
    const std::atomic<bool>* m_stop;
    std::vector<Slot> m_slots;  // each thread's run of cells
    int m_run = 1;

    int m_row = 0;
    const std::vector<CellFlips>* m_flips = nullptr;
    uint8_t* m_top = nullptr;
    ptrdiff_t m_stride = 0;
    // written by the commit whose turn it is, read once the row is through
    int m_drawn = 0;
    std::exception_ptr m_failure;
};

RenderEnd drawCells(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                    const RenderOptions& options)
{
    const MosaicSettings s = job.settings;
    checkJob(job);

    // One file number per distinct path, in the order the cells first use
    // them; every path is looked up here, once, on this thread.
    std::vector<ScaledPictureCache::File> files;
    std::vector<uint32_t> cellFile(size_t(s.rows) * size_t(s.cols));
    {
        std::unordered_map<int32_t, uint32_t> byIndex;
        std::unordered_map<std::string, uint32_t> byPath;
        auto fileFor = [&](const std::string& path, const std::string& lookupError) -> uint32_t {
            if (lookupError.empty()) {
                auto [it, added] = byPath.try_emplace(path, uint32_t(files.size()));
                if (!added)
                    return it->second;
            }
            files.push_back({path, lookupError, 0});
            return uint32_t(files.size() - 1);
        };
        int cell = 0;
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c < s.cols; ++c, ++cell) {
                uint32_t k;
                if (s.selfMosaic) {
                    if (files.empty()) {
                        const std::string& source = sources.sourcePath;
                        fileFor(source, source.empty() ? kNoSourceImage : "");
                    }
                    k = 0;
                } else {
                    const int32_t index = job.placementGrid.at(c, r).imageIndex;
                    auto found = byIndex.find(index);
                    if (found != byIndex.end()) {
                        k = found->second;
                    } else {
                        std::string path, lookupError;
                        try {
                            path = sources.imagePath(index);
                        } catch (const std::exception& ex) {
                            lookupError = ex.what();
                        }
                        k = fileFor(path, lookupError);
                        byIndex.emplace(index, k);
                    }
                }
                cellFile[size_t(cell)] = k;
                files[k].lastUse = cell;
            }
        }
    }

    ScaledPictureCache cache(std::move(files), s.cellWidth, s.cellHeight, s.stretchCells, options);
    const int threads = options.drawThreads > 0 ? options.drawThreads : poolThreads();
    RowDrawer drawer(job, cache, cellFile, threads, options.stop);

    const int bandRows = std::clamp(options.bandRows, 1, std::max(1, std::numeric_limits<int>::max() / s.cellHeight));
    TDIB band;
    band.Allocate(s.cols * s.cellWidth, std::min(bandRows, s.rows) * s.cellHeight, 24);

    std::vector<CellFlips> flips(size_t(s.cols));
    for (int r = 0; r < s.rows; ++r) {
        const int bandTop = r - r % bandRows;  // the band's first cell row
        int drawn = 0;
        const uint32_t before = random.state();
        if (!(options.stop && options.stop->load())) {
            sink.progress(s.rows > 1 ? r * 100 / (s.rows - 1) : 100);
            // every flip of the row is decided before any of its cells is
            // drawn, in cell order, as a one-cell-at-a-time render would
            for (CellFlips& f : flips)
                f = drawFlips(s, random);
            drawn = drawer.draw(r, flips, band, (r - bandTop) * s.cellHeight);
        }
        if (drawn < s.cols) {
            // the generator stops where it would have: after the cells drawn
            random.setState(before);
            for (int c = 0; c < drawn; ++c)
                drawFlips(s, random);
            const std::exception_ptr failure = drawer.failure();
            try {
                if (r > bandTop)
                    sink.bandFinished(band, bandTop * s.cellHeight, (r - bandTop) * s.cellHeight);
                if (drawn > 0) {
                    TDIB cells;
                    cells.Allocate(band.Width(), s.cellHeight, 24);
                    for (int y = 0; y < s.cellHeight; ++y)
                        std::memcpy(cells.RowPointer(y), band.ScanLine((r - bandTop) * s.cellHeight + y),
                                    size_t(drawn) * size_t(s.cellWidth) * 3);
                    sink.cellsFinished(cells, r * s.cellHeight, drawn * s.cellWidth);
                }
            } catch (...) {
                // what failed first is what is told
                if (!failure)
                    throw;
            }
            if (failure)
                std::rethrow_exception(failure);
            return RenderEnd::Stopped;
        }
        if (r - bandTop == bandRows - 1 || r == s.rows - 1)
            sink.bandFinished(band, bandTop * s.cellHeight, (r - bandTop + 1) * s.cellHeight);
    }
    return RenderEnd::Finished;
}

}  // namespace

TRect cellSourceRect(int width, int height, int cellWidth, int cellHeight, bool stretchCells)
{
    if (stretchCells)
        return TRect{0, 0, width, height};
    // 64-bit products: the same figures as 32-bit ones wherever those do not
    // overflow, and still right for very wide or tall pictures.
    const int64_t wide = int64_t(width) * cellHeight;
    const int64_t tall = int64_t(cellWidth) * height;
    if (wide < tall) {
        const int t = int((tall - wide) / (2 * int64_t(cellWidth)));
        return TRect{0, t, width, height - t};
    }
    if (wide > tall) {
        const int sides = int((wide - tall) / (2 * int64_t(cellHeight)));
        return TRect{sides, 0, width - sides, height};
    }
    return TRect{0, 0, width, height};
}

TDIB scaledCellPicture(const std::string& path, const MosaicSettings& settings)
{
    return loadScaledPicture(path, settings.cellWidth, settings.cellHeight, settings.stretchCells);
}

void finishCellPicture(TDIB& cell, const MosaicSettings& s, const CellPlacement& p, bool upsideDown, bool mirrored)
{
    if (!s.colorEnhanceOff) {
        const int red = negated(p.redOffset);
        if (s.sourceMono)
            adjustColours(cell, red, red, red, s.monoCells);
        else
            adjustColours(cell, red, negated(p.greenOffset), negated(p.blueOffset), s.monoCells);
    }
    if (upsideDown || mirrored)
        cell.Mirror(mirrored, upsideDown);
}

CellFlips drawFlips(const MosaicSettings& s, Random& random)
{
    CellFlips flips;
    flips.upsideDown = s.allowVFlip && random.next(9) > 4;
    flips.mirrored = s.allowHFlip && random.next(9) > 4;
    return flips;
}

std::vector<uint8_t> renderFlips(const MosaicSettings& s, Random random)
{
    std::vector<uint8_t> flips(size_t(std::max(s.rows, 0)) * size_t(std::max(s.cols, 0)));
    for (uint8_t& f : flips)
        f = flipBits(drawFlips(s, random));
    return flips;
}

const std::string& RenderSources::imagePath(int index) const
{
    if (index < 0 || size_t(index) >= imagePaths.size())
        throw EListError(formatMessage(msg::kListIndex, index));
    return imagePaths[size_t(index)];
}

void putBand(TDIB& mosaic, const TDIB& band, int firstPixelRow, int pixelRows, int pixelColumns)
{
    if (pixelColumns < 0)
        pixelColumns = band.Width();
    if (mosaic.BitCount() != 24 || band.BitCount() != 24 || firstPixelRow < 0 || pixelRows < 0 ||
        pixelRows > band.Height() || pixelColumns > band.Width() || pixelColumns > mosaic.Width() ||
        int64_t(firstPixelRow) + pixelRows > mosaic.Height())
        throw EInvalidGraphicOperation(formatMessage(TSX_TRANSLATE_NOOP("Core", "The mosaic image (%dx%d) cannot hold rows %d to %d of %d pixels"),
                                                     mosaic.Width(), mosaic.Height(), firstPixelRow,
                                                     firstPixelRow + pixelRows, pixelColumns));
    for (int y = 0; y < pixelRows; ++y)
        std::memcpy(mosaic.RowPointer(firstPixelRow + y), band.ScanLine(y), size_t(pixelColumns) * 3);
}

void renderMosaic(const MosaicJob& job, Random& random, const RenderSources& sources, RenderSink& sink,
                  const RenderOptions& options)
{
    RenderEnd end = RenderEnd::Failed;
    try {
        sink.progress(0);
        end = drawCells(job, random, sources, sink, options);
        if (end == RenderEnd::Finished) {
            sink.progress(0);
            sink.message(TSX_TRANSLATE_NOOP("Core", "Photomosaic created success!"), TSX_TRANSLATE_NOOP("Core", "Finish"));
        }
    } catch (const std::bad_alloc&) {
        sink.finished(RenderEnd::Failed, TSX_TRANSLATE_NOOP("Core", "Out of memory while drawing the mosaic"));
        return;
    } catch (const std::exception& ex) {
        sink.finished(RenderEnd::Failed, ex.what());
        return;
    } catch (...) {
        sink.finished(RenderEnd::Failed, TSX_TRANSLATE_NOOP("Core", "The mosaic could not be drawn"));
        return;
    }
    sink.finished(end, {});
}

}  // namespace tsx

#include "engine/deep_zoom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "engine/parallel.h"
#include "raster/byte_io.h"
#include "raster/errors.h"

namespace tsx {

std::vector<DeepZoomLevel> deepZoomLevels(int width, int height, int tileSize)
{
    int maxLevel = 0;
    while ((int64_t(1) << maxLevel) < std::max(width, height))
        ++maxLevel;
    std::vector<DeepZoomLevel> levels(size_t(maxLevel) + 1);
    for (int l = maxLevel; l >= 0; --l) {
        DeepZoomLevel& v = levels[size_t(l)];
        const int shift = maxLevel - l;
        // ceil(size / 2^shift), which halving and rounding up level by level gives too
        v.width = int((int64_t(width) + (int64_t(1) << shift) - 1) >> shift);
        v.height = int((int64_t(height) + (int64_t(1) << shift) - 1) >> shift);
        v.columns = (v.width + tileSize - 1) / tileSize;
        v.rows = (v.height + tileSize - 1) / tileSize;
    }
    return levels;
}

std::string deepZoomDescriptor(int width, int height, const DeepZoomOptions& o)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"jpg\" Overlap=\"%d\" "
                  "TileSize=\"%d\">\n  <Size Width=\"%d\" Height=\"%d\"/>\n</Image>\n",
                  o.overlap, o.tileSize, width, height);
    return text;
}

namespace {

struct JpegFailure {
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void throwJpegError(j_common_ptr cinfo)
{
    JpegFailure failure;
    (*cinfo->err->format_message)(cinfo, failure.text);
    throw failure;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const uint8_t* first, ptrdiff_t stride, int width, int height, int quality)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = throwJpegError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    try {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
        // tens of thousands of tiles: the fast transform saves a good part of
        // the time, and below quality 90 its error is lost in the quantizing
        if (quality < 90)
            cinfo.dct_method = JDCT_IFAST;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(first + ptrdiff_t(cinfo.next_scanline) * stride);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        out.assign(buffer, buffer + size);
    } catch (const JpegFailure& failure) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw EInvalidGraphicOperation(std::string("JPEG: ") + failure.text);
    }
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

namespace {

void makeFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw EFCreateError(cannotCreateMessage(folder, errno));
}

// A tile among tens of thousands: written plainly, since the page as a
// whole is put in place by one rename once every tile is on disk.
void writeTile(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFCreateError(cannotCreateMessage(fileName, errno));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw EFCreateError(cannotCreateMessage(fileName, err));
        }
        done += size_t(n);
    }
    if (::close(fd) != 0)
        throw EFCreateError(cannotCreateMessage(fileName, errno));
}

}  // namespace

namespace {

// Rows a and b of a level halved into one row of the level below, of `width`
// pixels; b == a halves across only (an odd last row).
void halveRows(const uint8_t* a, const uint8_t* b, int sourceWidth, uint8_t* out, int width)
{
    // a block at a time: the rows' sums first, in a loop the compiler
    // vectorizes, then the neighbours across
    constexpr int kBlock = 256;  // source pixels, even
    uint16_t sums[kBlock * 3];
    const int paired = sourceWidth / 2 * 2;
    for (int x0 = 0; x0 < paired; x0 += kBlock) {
        const int n = std::min(kBlock, paired - x0);
        const uint8_t* p = a + 3 * x0;
        const uint8_t* q = b + 3 * x0;
        for (int i = 0; i < 3 * n; ++i)
            sums[i] = uint16_t(p[i] + q[i]);
        uint8_t* o = out + 3 * (x0 / 2);
        for (int k = 0; k < 3 * n / 2; k += 3) {
            const uint16_t* s = sums + 2 * k;
            o[k] = uint8_t((s[0] + s[3] + 2) >> 2);
            o[k + 1] = uint8_t((s[1] + s[4] + 2) >> 2);
            o[k + 2] = uint8_t((s[2] + s[5] + 2) >> 2);
        }
    }
    if (paired / 2 < width) {
        // a last column without a partner is paired with itself
        const uint8_t* p = a + 3 * paired;
        const uint8_t* q = b + 3 * paired;
        uint8_t* o = out + 3 * (paired / 2);
        for (int c = 0; c < 3; ++c)
            o[c] = uint8_t((2 * p[c] + 2 * q[c] + 2) >> 2);
    }
}

// Rows of this many bytes and more are halved side by side on the pool.
constexpr size_t kParallelHalvingBytes = size_t(4) << 20;

}  // namespace

// One level's strips: the rows of the tile row being gathered, from the
// overlap above it, in one; the tile row before it in the other while its
// tiles are still being written on the pool. And the first row of a pair
// waiting to be halved into the level below.
struct DeepZoomWriter::Level {
    int number = 0;
    DeepZoomLevel size;
    size_t rowBytes = 0;
    std::vector<uint8_t> strips[2];
    int current = 0;     // the strip being gathered
    int stripFirst = 0;  // the image row the gathered strip's row 0 holds
    int received = 0;    // rows of this level so far
    int tileRow = 0;     // the next tile row to write
    std::vector<uint8_t> pending;
    bool hasPending = false;
    std::vector<uint8_t> halves;  // rows made for the level below, reused
    // last, so a level going away waits for its tiles before its strips go
    std::unique_ptr<TaskGroup> writing[2];

    uint8_t* stripRow(int y) { return strips[current].data() + size_t(y - stripFirst) * rowBytes; }
};

DeepZoomWriter::DeepZoomWriter(std::string folder, int width, int height, const DeepZoomOptions& options)
    : m_folder(std::move(folder)), m_options(options)
{
    makeFolder(m_folder);
    const std::vector<DeepZoomLevel> sizes = deepZoomLevels(width, height, options.tileSize);
    for (size_t l = 0; l < sizes.size(); ++l) {
        auto level = std::make_unique<Level>();
        level->number = int(l);
        level->size = sizes[l];
        level->rowBytes = size_t(sizes[l].width) * 3;
        const size_t stripBytes =
            level->rowBytes * size_t(std::min(sizes[l].height, options.tileSize + 2 * options.overlap));
        level->strips[0].resize(stripBytes);
        // a level of one tile row never hands its strip over
        if (sizes[l].rows > 1)
            level->strips[1].resize(stripBytes);
        level->pending.resize(level->rowBytes);
        makeFolder(m_folder + "/" + std::to_string(l));
        m_levels.push_back(std::move(level));
    }
}

DeepZoomWriter::~DeepZoomWriter() = default;

void DeepZoomWriter::writeRows(const uint8_t* first, ptrdiff_t stride, int count)
{
    if (count > 0)
        addRows(m_levels.size() - 1, first, stride, count);
}

void DeepZoomWriter::addRows(size_t index, const uint8_t* first, ptrdiff_t stride, int count)
{
    Level& v = *m_levels[index];
    auto row = [&](int k) { return first + ptrdiff_t(k) * stride; };

    // the level below gets a row for every two of this one, made before the
    // rows go into the strip, so the pending row and these rows are at hand
    int halves = 0;
    if (index > 0) {
        Level& below = *m_levels[index - 1];
        halves = (count + (v.hasPending ? 1 : 0)) / 2;
        v.halves.resize(size_t(halves) * below.rowBytes);
        // with a pending row the pairs are (pending, 0), (1, 2), ...; else (0, 1), ...
        auto make = [&](int h) {
            const uint8_t* a = v.hasPending ? (h == 0 ? v.pending.data() : row(2 * h - 1)) : row(2 * h);
            const uint8_t* b = v.hasPending ? row(2 * h) : row(2 * h + 1);
            halveRows(a, b, v.size.width, v.halves.data() + size_t(h) * below.rowBytes, below.size.width);
        };
        if (size_t(halves) * v.rowBytes >= kParallelHalvingBytes && halves > 1) {
            const int parts = std::min(halves, 2 * poolThreads());
            TaskGroup group;
            for (int part = 0; part < parts; ++part)
                group.run([&, part] {
                    for (int h = halves * part / parts; h < halves * (part + 1) / parts; ++h)
                        make(h);
                });
            group.wait();
        } else {
            for (int h = 0; h < halves; ++h)
                make(h);
        }
        // an odd row left over waits for its partner
        const int used = 2 * halves - (v.hasPending ? 1 : 0);
        v.hasPending = used < count;
        if (v.hasPending)
            std::memcpy(v.pending.data(), row(count - 1), v.rowBytes);
    }

    // into the strip, a tile row's worth at a time
    const int tile = m_options.tileSize, overlap = m_options.overlap;
    for (int k = 0; k < count;) {
        const int tileEnd = std::min(v.size.height, (v.tileRow + 1) * tile + overlap);
        const int take = std::min(count - k, tileEnd - v.received);
        for (int j = 0; j < take; ++j)
            std::memcpy(v.stripRow(v.received + j), row(k + j), v.rowBytes);
        v.received += take;
        k += take;
        if (v.received == tileEnd)
            writeTileRow(v);
    }

    if (halves > 0)
        addRows(index - 1, v.halves.data(), ptrdiff_t(m_levels[index - 1]->rowBytes), halves);
}

void DeepZoomWriter::writeTileRow(Level& v)
{
    const int tile = m_options.tileSize, overlap = m_options.overlap;
    const int tileTop = std::max(0, v.tileRow * tile - overlap);
    const int rows = v.received - tileTop;
    const uint8_t* strip = v.stripRow(tileTop);
    const std::string prefix = m_folder + "/" + std::to_string(v.number) + "/";
    const int tileRow = v.tileRow;
    // The tiles are written on the pool while the rows that follow are
    // gathered into the other strip, and the mosaic drawn meanwhile.
    auto group = std::make_unique<TaskGroup>();
    for (int col = 0; col < v.size.columns; ++col) {
        group->run([this, &v, strip, rows, prefix, tileRow, col] {
            const int tileSize = m_options.tileSize, over = m_options.overlap;
            const int left = std::max(0, col * tileSize - over);
            const int right = std::min(v.size.width, (col + 1) * tileSize + over);
            const std::vector<uint8_t> jpeg = encodeJpeg(strip + size_t(left) * 3, ptrdiff_t(v.rowBytes),
                                                         right - left, rows, m_options.jpegQuality);
            writeTile(prefix + std::to_string(col) + "_" + std::to_string(tileRow) + ".jpg", jpeg);
        });
    }
    ++v.tileRow;
    if (v.tileRow >= v.size.rows) {
        v.writing[v.current] = std::move(group);
        return;
    }
    // the next tile row starts with the overlap above it, in the other strip
    // once the tiles made from that one are written
    const int other = 1 - v.current;
    if (v.writing[other]) {
        v.writing[other]->wait();
        v.writing[other].reset();
    }
    const int nextFirst = std::max(0, v.tileRow * tile - overlap);
    const int kept = v.received - nextFirst;
    if (kept > 0)
        std::memcpy(v.strips[other].data(), v.stripRow(nextFirst), size_t(kept) * v.rowBytes);
    v.writing[v.current] = std::move(group);
    v.current = other;
    v.stripFirst = nextFirst;
}

void DeepZoomWriter::finish()
{
    // an odd last row of a level goes down alone, halved across only
    for (size_t index = m_levels.size() - 1; index > 0; --index) {
        Level& v = *m_levels[index];
        if (!v.hasPending)
            continue;
        Level& below = *m_levels[index - 1];
        std::vector<uint8_t> half(below.rowBytes);
        halveRows(v.pending.data(), v.pending.data(), v.size.width, half.data(), below.size.width);
        v.hasPending = false;
        addRows(index - 1, half.data(), ptrdiff_t(below.rowBytes), 1);
    }
    for (const auto& v : m_levels)
        for (std::unique_ptr<TaskGroup>& group : v->writing)
            if (group) {
                group->wait();
                group.reset();
            }
    for (const auto& v : m_levels)
        if (v->received != v->size.height)
            throw EInvalidGraphicOperation(
                formatMessage("The pyramid's level %d has %d of its %d rows", v->number, v->received, v->size.height));
}

}  // namespace tsx

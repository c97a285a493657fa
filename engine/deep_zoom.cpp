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

// One level's strip: the rows of the tile row being gathered, from the
// overlap above it, and the first row of a pair waiting to be halved into
// the level below.
struct DeepZoomWriter::Level {
    int number = 0;
    DeepZoomLevel size;
    size_t rowBytes = 0;
    std::vector<uint8_t> strip;
    int stripFirst = 0;  // the image row strip row 0 holds
    int received = 0;    // rows of this level so far
    int tileRow = 0;     // the next tile row to write
    std::vector<uint8_t> pending;
    bool hasPending = false;

    uint8_t* stripRow(int y) { return strip.data() + size_t(y - stripFirst) * rowBytes; }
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
        level->strip.resize(level->rowBytes * size_t(std::min(sizes[l].height, options.tileSize + 2 * options.overlap)));
        level->pending.resize(level->rowBytes);
        makeFolder(m_folder + "/" + std::to_string(l));
        m_levels.push_back(std::move(level));
    }
}

DeepZoomWriter::~DeepZoomWriter() = default;

void DeepZoomWriter::writeRows(const uint8_t* first, ptrdiff_t stride, int count)
{
    for (int y = 0; y < count; ++y)
        addRow(m_levels.size() - 1, first + ptrdiff_t(y) * stride);
}

void DeepZoomWriter::addRow(size_t index, const uint8_t* row)
{
    Level& v = *m_levels[index];
    const int tile = m_options.tileSize, overlap = m_options.overlap;
    std::memcpy(v.stripRow(v.received), row, v.rowBytes);
    ++v.received;

    // the level below gets a row for every two of this one
    if (index > 0) {
        Level& below = *m_levels[index - 1];
        const int w = v.size.width;
        if (!v.hasPending) {
            std::memcpy(v.pending.data(), row, v.rowBytes);
            v.hasPending = true;
        } else {
            std::vector<uint8_t> half(below.rowBytes);
            const uint8_t* a = v.pending.data();
            const uint8_t* b = row;
            for (int x = 0; x < below.size.width; ++x) {
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < 3; ++c)
                    half[size_t(x) * 3 + size_t(c)] =
                        uint8_t((a[x0 * 3 + c] + a[x1 * 3 + c] + b[x0 * 3 + c] + b[x1 * 3 + c] + 2) >> 2);
            }
            v.hasPending = false;
            addRow(index - 1, half.data());
        }
    }

    const int tileTop = std::max(0, v.tileRow * tile - overlap);
    const int tileEnd = std::min(v.size.height, (v.tileRow + 1) * tile + overlap);
    if (v.received < tileEnd)
        return;
    const int rows = tileEnd - tileTop;
    const std::string prefix = m_folder + "/" + std::to_string(v.number) + "/";
    TaskGroup group;
    for (int col = 0; col < v.size.columns; ++col) {
        group.run([&, col] {
            const int left = std::max(0, col * tile - overlap);
            const int right = std::min(v.size.width, (col + 1) * tile + overlap);
            const std::vector<uint8_t> jpeg =
                encodeJpeg(v.stripRow(tileTop) + size_t(left) * 3, ptrdiff_t(v.rowBytes), right - left, rows,
                           m_options.jpegQuality);
            writeTile(prefix + std::to_string(col) + "_" + std::to_string(v.tileRow) + ".jpg", jpeg);
        });
    }
    group.wait();
    // the next tile row starts with the overlap above it
    const int nextFirst = std::max(0, (v.tileRow + 1) * tile - overlap);
    const int kept = v.received - nextFirst;
    if (kept > 0)
        std::memmove(v.strip.data(), v.stripRow(nextFirst), size_t(kept) * v.rowBytes);
    v.stripFirst = nextFirst;
    ++v.tileRow;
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
        const uint8_t* a = v.pending.data();
        for (int x = 0; x < below.size.width; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, v.size.width - 1);
            for (int c = 0; c < 3; ++c)
                half[size_t(x) * 3 + size_t(c)] = uint8_t((a[x0 * 3 + c] + a[x1 * 3 + c] + 1) >> 1);
        }
        v.hasPending = false;
        addRow(index - 1, half.data());
    }
    for (const auto& v : m_levels)
        if (v->received != v->size.height)
            throw EInvalidGraphicOperation(
                formatMessage("The pyramid's level %d has %d of its %d rows", v->number, v->received, v->size.height));
}

}  // namespace tsx

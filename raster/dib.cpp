/*
 * Implements TDIB on top of one TDIBSharedImage held through a shared_ptr: copies share it, and
 * RowPointer calls makeWritable to copy the block before the first write to shared pixels, while
 * ScanLine only reads. newImage checks the size arithmetic and gets zeroed memory from
 * allocatePixels, so every fresh raster starts black. ChangeBitCount turns each row into 24-bit
 * blue, green, red and then packs it into the target count with encodeRowFrom24, using
 * PaletteMatcher for palette counts. dibHeaderBlock builds the info header, masks and palette
 * shared by WriteBmp and SaveStoredForm. Since storage is bottom-up, row y from the top is found
 * as topRow minus y rows.
 */
#include "raster/dib.h"

#include <algorithm>
#include <iterator>
#include <sys/mman.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "raster/byte_io.h"
#include "raster/dib_format.h"
#include "raster/errors.h"

namespace tsx {

namespace {

// Large pixel blocks come straight from the kernel, already zero, and ask for
// huge pages: a decoded photo or a mosaic then costs a few hundred page
// faults instead of tens of thousands.
constexpr size_t kMappedPixelBytes = size_t(2) << 20;

// Blocks below 2 MiB come zeroed from calloc; larger ones from an anonymous mapping, which the
// kernel zero-fills. The madvise result is ignored because huge pages are only a hint. Both paths
// return null on failure, which newImage turns into an exception.
uint8_t* allocatePixels(size_t size)
{
    if (size < kMappedPixelBytes)
        return static_cast<uint8_t*>(std::calloc(size, 1));
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    ::madvise(p, size, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

// The size must be the one the block was allocated with, since the same threshold picks free or
// munmap.
void freePixels(uint8_t* pixels, size_t size)
{
    if (!pixels)
        return;
    if (size < kMappedPixelBytes)
        std::free(pixels);
    else
        ::munmap(pixels, size);
}

}  // namespace

// The pixels of one or more rasters. Rows are one zeroed block, bottom row
// first, so a fresh raster of any size costs no time to zero and the block can
// be written to a BMP file as it is.
class TDIBSharedImage {
public:
    TDIBSharedImage() = default;
    // The shared empty image has null pixels, so freePixels returns without releasing anything.
    ~TDIBSharedImage() { freePixels(pixels, size_t(size)); }
    TDIBSharedImage(const TDIBSharedImage&) = delete;
    TDIBSharedImage& operator=(const TDIBSharedImage&) = delete;

    // The top row is the last one in memory: height 3 with 8-byte rows puts it at offset 16.
    uint8_t* topRow() const { return pixels + int64_t(height - 1) * widthBytes; }

    int width = 0;
    int height = 0;
    int bitCount = 0;
    int widthBytes = 0;
    int64_t size = 0;
    // Allocate compares the raster's pixelFormat_ against this to decide whether existing storage
    // can be kept.
    TPixelFormat pixelFormat;  // the masks the pixels were made with
    uint8_t* pixels = nullptr;
};

namespace {

// Every empty raster points at this one image, so SharesStorageWith is true between any two empty
// rasters.
const std::shared_ptr<TDIBSharedImage>& emptyImage()
{
    static const std::shared_ptr<TDIBSharedImage> empty = std::make_shared<TDIBSharedImage>();
    return empty;
}

bool validBitCount(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// Only 16 bits accept a choice, 5-5-5 or 5-6-5; 1, 4, 8, 24 and 32 bits all require the 8-8-8
// masks.
bool allowedMasks(int bitCount, const TPixelFormat& pf)
{
    if (bitCount == 16)
        return pf == TPixelFormat::rgb555() || pf == TPixelFormat::rgb565();
    return pf == TPixelFormat::rgb888();
}

// Rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes. The 64-bit product keeps a width near INT_MAX at 32 bits from overflowing.
int64_t widthBytes64(int width, int bitCount)
{
    return (int64_t(bitCount) * width + 31) / 32 * 4;
}

[[noreturn]] void cannotBeMade()
{
    throw EOutOfResources(formatMessage(msg::kCannotBeMade, "DIB"));
}

// Requires height > 0 (it divides by it). The row length must fit the int field, the total must
// fit int64 and then size_t. Each failure, including a failed control-block allocation, becomes
// EOutOfResources.
std::shared_ptr<TDIBSharedImage> newImage(int width, int height, int bitCount, const TPixelFormat& pf)
{
    const int64_t rowBytes = widthBytes64(width, bitCount);
    if (rowBytes > INT_MAX || rowBytes > INT64_MAX / height)
        cannotBeMade();
    const int64_t size = rowBytes * height;
    if (uint64_t(size) > SIZE_MAX)
        cannotBeMade();
    std::shared_ptr<TDIBSharedImage> image;
    try {
        image = std::make_shared<TDIBSharedImage>();
    } catch (const std::bad_alloc&) {
        cannotBeMade();
    }
    image->pixels = allocatePixels(size_t(size));
    if (!image->pixels)
        cannotBeMade();
    image->width = width;
    image->height = height;
    image->bitCount = bitCount;
    image->widthBytes = int(rowBytes);
    image->size = size;
    image->pixelFormat = pf;
    return image;
}

// The default colour table: entry i is grey (i, i, i).
TColorTable greyRamp()
{
    TColorTable table;
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

// Nearest entry of the first `count` colours, by the sum of channel distances.
class PaletteMatcher {
public:
    // Keeps only a reference to the table, so the matcher must not outlive it. Ties keep the
    // lowest index because the test is strict. With black at 0 and white at 1, (200, 200, 200) is
    // 600 from black and 165 from white, so 1. The cache, keyed by the packed 24-bit colour, makes
    // a repeated colour cost one lookup.
    PaletteMatcher(const TColorTable& table, int count) : m_table(table), m_count(count) {}
    uint8_t match(uint8_t r, uint8_t g, uint8_t b)
    {
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (auto it = m_cache.find(key); it != m_cache.end())
            return it->second;
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < m_count; ++i) {
            const TRGBQuad& q = m_table[size_t(i)];
            const int d = std::abs(q.rgbRed - r) + std::abs(q.rgbGreen - g) + std::abs(q.rgbBlue - b);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        m_cache.emplace(key, uint8_t(best));
        return uint8_t(best);
    }

private:
    const TColorTable& m_table;
    int m_count;
    std::unordered_map<uint32_t, uint8_t> m_cache;
};

// One row of 24-bit pixels packed into the target bit count.
void encodeRowFrom24(const uint8_t* src, int width, int bitCount, const TPixelFormat& pf,
                     PaletteMatcher* palette, uint8_t* dst)
{
    // Source pixels are read in blue, green, red byte order.
    for (int x = 0; x < width; ++x) {
        const uint8_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        switch (bitCount) {
        case 32:
            dst[4 * x] = b;
            dst[4 * x + 1] = g;
            dst[4 * x + 2] = r;
            dst[4 * x + 3] = 0;
            break;
        case 16: {
            // Each channel keeps its top bits; with 5-5-5, r = 255, g = 0, b = 8 gives 31 << 10 |
            // 0 | 1 = 0x7C01, stored low byte first.
            const uint32_t v = uint32_t(r >> (8 - pf.RBitCount)) << (pf.GBitCount + pf.BBitCount)
                | uint32_t(g >> (8 - pf.GBitCount)) << pf.BBitCount | uint32_t(b >> (8 - pf.BBitCount));
            dst[2 * x] = uint8_t(v);
            dst[2 * x + 1] = uint8_t(v >> 8);
            break;
        }
        case 8:
            dst[x] = palette->match(r, g, b);
            break;
        case 4: {
            const uint8_t i = palette->match(r, g, b);
            // Even x fills the high nibble and odd x the low one, keeping the other pixel's
            // nibble.
            dst[x / 2] = (x & 1) ? uint8_t((dst[x / 2] & 0xF0) | i) : uint8_t((dst[x / 2] & 0x0F) | i << 4);
            break;
        }
        case 1: {
            // The leftmost pixel is the most significant bit; any non-zero palette index sets the
            // bit.
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            if (palette->match(r, g, b))
                dst[x / 8] |= bit;
            else
                dst[x / 8] &= uint8_t(~bit);
            break;
        }
        }
    }
}

}  // namespace

// For 5, 6, 5 this gives red 0xF800, green 0x07E0, blue 0x001F.
TPixelFormat TPixelFormat::fromBitCounts(int r, int g, int b)
{
    TPixelFormat pf;
    pf.RBitCount = r;
    pf.GBitCount = g;
    pf.BBitCount = b;
    pf.RBitMask = ((uint32_t(1) << r) - 1) << (g + b);
    pf.GBitMask = ((uint32_t(1) << g) - 1) << b;
    pf.BBitMask = (uint32_t(1) << b) - 1;
    return pf;
}

void TGraphic::LoadFromFile(const std::string& fileName)
{
    const std::vector<uint8_t> bytes = readWholeFile(fileName);
    LoadFromMemory(bytes.data(), bytes.size());
}

// A new raster is empty and has the grey ramp as its palette.
TDIB::TDIB() : image_(emptyImage()), colorTable_(greyRamp()) {}

// Only the storage pointer is shared; canvas_ is not copied, so the copy makes its own canvas when
// asked.
TDIB::TDIB(const TDIB& other)
    : image_(other.image_), colorTable_(other.colorTable_), pixelFormat_(other.pixelFormat_)
{
}

TDIB& TDIB::operator=(const TDIB& other)
{
    if (this != &other) {
        image_ = other.image_;
        colorTable_ = other.colorTable_;
        pixelFormat_ = other.pixelFormat_;
    }
    return *this;
}

// The canvas stays with the object it was made for; a moved-from raster is empty.
TDIB::TDIB(TDIB&& other) noexcept
    : image_(std::exchange(other.image_, emptyImage())), colorTable_(other.colorTable_),
      pixelFormat_(other.pixelFormat_)
{
}

// The moved-from raster gets the shared empty image; its palette and masks are copied, not
// cleared.
TDIB& TDIB::operator=(TDIB&& other) noexcept
{
    if (this != &other) {
        image_ = std::exchange(other.image_, emptyImage());
        colorTable_ = other.colorTable_;
        pixelFormat_ = other.pixelFormat_;
    }
    return *this;
}

TDIB::~TDIB() = default;

int TDIB::Width() const { return image_->width; }
int TDIB::Height() const { return image_->height; }
int TDIB::BitCount() const { return image_->bitCount; }
int TDIB::WidthBytes() const { return image_->widthBytes; }
int64_t TDIB::Size() const { return image_->size; }

// Clamps instead of throwing, unlike newImage.
int TDIB::widthBytesFor(int width, int bitCount)
{
    const int64_t n = widthBytes64(width, bitCount);
    return n > INT_MAX ? INT_MAX : int(n);
}

// When geometry and masks already match non-empty storage, the existing pixels are kept as they
// are, not zeroed and possibly still shared. Otherwise a new zeroed block replaces image_, and
// other copies keep the old one. The palette is never touched.
void TDIB::Allocate(int width, int height, int bitCount)
{
    if (width == Width() && height == Height() && bitCount == BitCount() && !IsEmpty()
        && pixelFormat_ == image_->pixelFormat)
        return;
    if (width <= 0 || height <= 0) {
        MakeEmpty();
        return;
    }
    if (!validBitCount(bitCount))
        throw EInvalidGraphicOperation(formatMessage(msg::kBitCountInvalid, bitCount));
    if (!allowedMasks(bitCount, pixelFormat_))
        throw EInvalidGraphicOperation(msg::kPixelFormatInvalid);
    image_ = newImage(width, height, bitCount, pixelFormat_);
}

// A non-positive count empties the raster. An empty one is allocated at least 1 × 1 in the new
// count.
void TDIB::ChangeBitCount(int bitCount)
{
    if (bitCount <= 0) {
        MakeEmpty();
        return;
    }
    if (!validBitCount(bitCount))
        throw EInvalidGraphicOperation(formatMessage(msg::kBitCountInvalid, bitCount));
    // the masks follow the bit count; 16 bits default to 5-5-5
    TPixelFormat targetFormat = pixelFormat_;
    if (!allowedMasks(bitCount, targetFormat))
        targetFormat = bitCount == 16 ? TPixelFormat::rgb555() : TPixelFormat::rgb888();
    if (IsEmpty()) {
        pixelFormat_ = targetFormat;
        Allocate(std::max(Width(), 1), std::max(Height(), 1), bitCount);
        return;
    }
    if (bitCount == BitCount())
        return;

    const int w = Width(), h = Height();
    // The target is built first, so a throw leaves this raster unchanged.
    std::shared_ptr<TDIBSharedImage> target = newImage(w, h, bitCount, targetFormat);
    std::vector<uint8_t> row24;
    try {
        row24.resize(size_t(w) * 3);
    } catch (const std::bad_alloc&) {
        cannotBeMade();
    }
    // Only 1, 4 and 8 bits match colours, against the first 2, 16 or 256 palette entries; the
    // other counts pass 0 and never call match.
    PaletteMatcher palette(colorTable_, bitCount <= 8 ? 1 << bitCount : 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = target->topRow() - int64_t(y) * target->widthBytes;
        // A 24-bit source packs directly; any other is decoded to 24 bits first, then copied or
        // packed.
        if (BitCount() == 24) {
            encodeRowFrom24(ScanLine(y), w, bitCount, targetFormat, &palette, out);
        } else {
            decodeRowTo24(ScanLine(y), w, BitCount(), colorTable_, pixelFormat_, row24.data());
            if (bitCount == 24)
                std::memcpy(out, row24.data(), row24.size());
            else
                encodeRowFrom24(row24.data(), w, bitCount, targetFormat, &palette, out);
        }
    }
    // The masks change together with the storage, after the conversion has fully succeeded.
    image_ = std::move(target);
    pixelFormat_ = targetFormat;
}

// The range is checked before unsharing, so a bad y never costs a copy.
uint8_t* TDIB::RowPointer(int y)
{
    if (y < 0 || y >= Height())
        throw EInvalidGraphicOperation(formatMessage(msg::kScanLineRange, y));
    makeWritable();
    return image_->topRow() - int64_t(y) * image_->widthBytes;
}

const uint8_t* TDIB::ScanLine(int y) const
{
    if (y < 0 || y >= Height())
        throw EInvalidGraphicOperation(formatMessage(msg::kScanLineRange, y));
    return image_->topRow() - int64_t(y) * image_->widthBytes;
}

// A sole owner writes in place; the shared empty image is never copied. The copy takes the image's
// own masks and all of its bytes.
void TDIB::makeWritable()
{
    if (image_.use_count() <= 1 || IsEmpty())
        return;
    std::shared_ptr<TDIBSharedImage> copy
        = newImage(image_->width, image_->height, image_->bitCount, image_->pixelFormat);
    std::memcpy(copy->pixels, image_->pixels, size_t(image_->size));
    image_ = std::move(copy);
}

// Made once, on first use; it keeps a pointer to this raster.
TCanvas& TDIB::Canvas()
{
    if (!canvas_) {
        PrepareForDrawing();
        canvas_ = std::make_unique<TCanvas>(*this);
    }
    return *canvas_;
}

// Our canvas draws on plain memory, so every storage is drawable already.
void TDIB::PrepareForDrawing() {}

void TDIB::AssignFrom(const TDIB* source)
{
    if (!source) {
        MakeEmpty();
        return;
    }
    *this = *source;
}

// A TDIB source shares its storage. A bitmap shares its raster's storage. Any other graphic is
// drawn at its size onto a fresh zeroed 24-bit raster, which stays black when it has no pixels.
// Only the storage and masks are taken from that result, not its palette.
void TDIB::AssignFrom(const TGraphic* source)
{
    if (!source) {
        MakeEmpty();
        return;
    }
    if (const auto* dib = dynamic_cast<const TDIB*>(source)) {
        AssignFrom(dib);
        return;
    }
    const TDIB* pixels = source->PixelRaster();
    if (source->IsBitmap()) {
        // drawing a bitmap at its own size over a zeroed raster of its own
        // format gives its pixels exactly: share them instead of copying
        if (pixels && !pixels->IsEmpty())
            AssignFrom(pixels);
        return;
    }
    TDIB result;
    result.Allocate(source->Width(), source->Height(), 24);
    if (pixels && !result.IsEmpty())
        result.Canvas().Draw(0, 0, *source);
    image_ = std::move(result.image_);
    pixelFormat_ = TPixelFormat::rgb888();
}

// The palette and masks are kept.
void TDIB::MakeEmpty() { image_ = emptyImage(); }

// The canvas's stretch mode is set to nearest-pixel only for this draw, then restored.
void TDIB::DrawTo(TCanvas& surface, const TRect& rect) const
{
    if (IsEmpty())
        return;
    const TStretchMode previous = surface.StretchMode();
    surface.SetStretchMode(TStretchMode::NearestPixel);
    stretchNearest(*this, TRect{0, 0, Width(), Height()}, surface.target(), rect);
    surface.SetStretchMode(previous);
}

// A 40-byte info header follows the BMP layout: size, width, height, one plane, bit count,
// compression, image size, then 16 zero bytes for resolution and colour counts. 16 and 32 bits use
// compression 3 with three masks after it, giving 52 bytes. Palette rasters append 2, 16 or 256
// four-byte entries, so 8 bits gives 1064 bytes.
std::vector<uint8_t> dibHeaderBlock(const TDIB& dib)
{
    std::vector<uint8_t> out;
    ByteWriter w(out);
    const bool masks = dib.BitCount() == 16 || dib.BitCount() == 32;
    w.u32le(40);
    w.i32le(dib.Width());
    w.i32le(dib.Height());
    w.u16le(1);
    w.u16le(uint16_t(dib.BitCount()));
    w.u32le(masks ? 3 : 0);
    w.u32le(uint32_t(dib.Size()));
    w.zeros(16);
    if (masks) {
        w.u32le(dib.PixelFormat().RBitMask);
        w.u32le(dib.PixelFormat().GBitMask);
        w.u32le(dib.PixelFormat().BBitMask);
    }
    for (int i = 0; i < dib.PaletteCount(); ++i) {
        const TRGBQuad& q = dib.ColorTable()[size_t(i)];
        w.u8(q.rgbBlue);
        w.u8(q.rgbGreen);
        w.u8(q.rgbRed);
        w.u8(0);
    }
    return out;
}

// An empty raster is written as a zero-length file. The 14-byte file header holds "BM", the total
// size, a zero reserved word and the offset of the rows. A 24-bit 24 × 24 raster gives offset 54
// and total 1782.
void TDIB::WriteBmp(const std::string& fileName) const
{
    const std::vector<uint8_t> block = IsEmpty() ? std::vector<uint8_t>() : dibHeaderBlock(*this);
    // the file header counts in 32 bits: a larger file could only be written
    // with sizes that lie, so none is started
    if (14 + block.size() + uint64_t(Size()) > UINT32_MAX)
        throw EFCreateError(formatMessage(msg::kCannotCreate, fileName.c_str()));
    AtomicFileWriter file(fileName);
    if (!IsEmpty()) {
        std::vector<uint8_t> head;
        ByteWriter w(head);
        w.u8('B');
        w.u8('M');
        w.u32le(uint32_t(14 + block.size() + uint64_t(Size())));
        w.u32le(0);
        w.u32le(uint32_t(14 + block.size()));
        w.bytes(block.data(), block.size());
        file.write(head.data(), head.size());
        // storage order is file order: the rows go out straight from the pixels
        constexpr size_t kChunkBytes = size_t(8) << 20;
        const uint8_t* p = image_->pixels;
        for (size_t left = size_t(Size()); left > 0;) {
            const size_t n = std::min(left, kChunkBytes);
            file.write(p, n);
            p += n;
            left -= n;
        }
    }
    file.commit();
}

// An empty raster gives an empty vector, which LoadStoredForm turns back into an empty raster.
std::vector<uint8_t> TDIB::SaveStoredForm() const
{
    std::vector<uint8_t> out;
    if (IsEmpty())
        return out;
    out = dibHeaderBlock(*this);
    out.insert(out.end(), image_->pixels, image_->pixels + Size());
    return out;
}

void TDIB::LoadStoredForm(const uint8_t* data, size_t size)
{
    if (size == 0) {
        MakeEmpty();
        return;
    }
    ByteReader r(data, size);
    readDibBody(r, *this, DibReadRules{});
}

// Zero bytes leave the raster as it was, unlike LoadStoredForm, which empties it. Only the "BM"
// signature is checked; the rest of the file header is skipped and its row offset is not used.
void TDIB::LoadBmpForm(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    if (size < 14 || data[0] != 'B' || data[1] != 'M')
        throw EInvalidGraphic(msg::kDIBInvalid);
    ByteReader r(data, size);
    r.skip(14);
    readDibBody(r, *this, DibReadRules{});
}

void TDIB::LoadFromMemory(const uint8_t* data, size_t size) { LoadBmpForm(data, size); }

bool TDIB::SharesStorageWith(const TDIB& other) const { return image_ == other.image_; }

const std::vector<uint8_t>& blankRasterStoredForm()
{
    // Built once. Its 24 rows of 72 bytes need no padding, since 72 is a multiple of 4.
    static const std::vector<uint8_t> form = [] {
        // info header: 24 × 24, 1 plane, 24 bits, uncompressed, 1,728 bytes of rows
        static constexpr uint8_t header[40] = {
            0x28, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        };
        // The whole block is filled with 0xC0 first; the header then overwrites its first 40
        // bytes.
        std::vector<uint8_t> bytes(sizeof header + 24 * 72, 0xC0);  // silver: blue, green, red all 192
        std::copy(std::begin(header), std::end(header), bytes.begin());
        return bytes;
    }();
    return form;
}

// Goes through the same stored-form reader as loaded data.
TDIB blankRaster()
{
    TDIB dib;
    const auto& form = blankRasterStoredForm();
    dib.LoadStoredForm(form.data(), form.size());
    return dib;
}

// The result refers to either raster or scratch, so scratch must outlive its use. Scratch first
// shares storage, then ChangeBitCount gives it a converted block of its own, leaving raster
// untouched.
const TDIB& in24Bits(const TDIB& raster, TDIB& scratch)
{
    if (raster.BitCount() == 24)
        return raster;
    scratch = raster;
    scratch.ChangeBitCount(24);
    return scratch;
}

}  // namespace tsx

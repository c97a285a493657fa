/*
 * Turns a job's settings record and placement grid into fixed little-endian file layouts and back,
 * reads and writes the 8-byte records of a signature buffer, derives a picture's mean-colour
 * signature, and shifts a raster's colour channels. Settings and placement are written field by
 * field with explicit zero padding, so the bytes do not depend on how the host lays out its
 * structs. adjustColours clamps each channel through lookup tables, with an SSE2 path that yields
 * the same bytes sixteen at a time.
 */
#include "engine/mosaic_job.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>

#include "raster/byte_io.h"

namespace tsx {

namespace {

// Lowest byte first, whatever the host's byte order.
void storeLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

void MosaicSettings::writeTo(uint8_t out[kSettingsBytes]) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kSettingsBytes);
    // Byte offsets in the record: the three adjustments at 0, 4 and 8; sourceMono at 12, padded to
    // 16; rows through mosaicWidth at 16 to 39; diskSpaceMB at 40; five flags at 48, padded to 56;
    // randomLevel 56; four flags 60; maxRepeat 64; colorEnhanceOff 68, padded to 72; the two byte
    // counts at 72 and 76.
    ByteWriter w(bytes);
    w.i32le(sourceRedAdjust);
    w.i32le(sourceGreenAdjust);
    w.i32le(sourceBlueAdjust);
    w.u8(sourceMono ? 1 : 0);
    w.zeros(3);
    w.i32le(rows);
    w.i32le(cols);
    w.i32le(cellWidth);
    w.i32le(cellHeight);
    w.i32le(mosaicHeight);
    w.i32le(mosaicWidth);
    w.f64le(diskSpaceMB);
    w.u8(selfMosaic ? 1 : 0);
    w.u8(monoCells ? 1 : 0);
    w.u8(stretchCells ? 1 : 0);
    w.u8(allowVFlip ? 1 : 0);
    w.u8(allowHFlip ? 1 : 0);
    w.zeros(3);
    w.i32le(randomLevel);
    w.u8(useAll ? 1 : 0);
    w.u8(limitRepeat ? 1 : 0);
    w.u8(noClose ? 1 : 0);
    w.u8(cutEdges ? 1 : 0);
    w.i32le(maxRepeat);
    w.u8(colorEnhanceOff ? 1 : 0);
    w.zeros(3);
    w.i32le(savedSignatureBytes);
    w.i32le(savedFileListBytes);
    // The fields above total exactly kSettingsBytes, which is what out receives.
    std::copy(bytes.begin(), bytes.end(), out);
}

MosaicSettings MosaicSettings::readFrom(const uint8_t in[kSettingsBytes])
{
    // Reads in the same order and skips the same padding as writeTo, so writeTo then readFrom
    // gives back an equal record.
    ByteReader r(in, kSettingsBytes);
    // Any non-zero byte counts as on, the way the stored booleans were read.
    auto flag = [&r] { return r.u8() != 0; };
    MosaicSettings s;
    s.sourceRedAdjust = r.i32le();
    s.sourceGreenAdjust = r.i32le();
    s.sourceBlueAdjust = r.i32le();
    s.sourceMono = flag();
    r.skip(3);
    s.rows = r.i32le();
    s.cols = r.i32le();
    s.cellWidth = r.i32le();
    s.cellHeight = r.i32le();
    s.mosaicHeight = r.i32le();
    s.mosaicWidth = r.i32le();
    s.diskSpaceMB = r.f64le();
    s.selfMosaic = flag();
    s.monoCells = flag();
    s.stretchCells = flag();
    s.allowVFlip = flag();
    s.allowHFlip = flag();
    r.skip(3);
    s.randomLevel = r.i32le();
    s.useAll = flag();
    s.limitRepeat = flag();
    s.noClose = flag();
    s.cutEdges = flag();
    s.maxRepeat = r.i32le();
    s.colorEnhanceOff = flag();
    r.skip(3);
    s.savedSignatureBytes = r.i32le();
    s.savedFileListBytes = r.i32le();
    return s;
}

void PlacementGrid::writeTo(uint8_t* out) const
{
    // 12.8 MB per call: stored straight into the caller's buffer rather than
    // through a growing vector.
    uint8_t* p = out;
    for (const CellPlacement& cell : cells_) {
        // Negative offsets pass through uint32_t as their two's-complement bits, and i32le in
        // readFrom restores them.
        storeLE32(p, uint32_t(cell.imageIndex));
        storeLE32(p + 4, uint32_t(cell.redOffset));
        storeLE32(p + 8, uint32_t(cell.greenOffset));
        storeLE32(p + 12, uint32_t(cell.blueOffset));
        // Byte 16 holds occupied and bytes 17 to 19 pad the 20-byte record; out must hold
        // kPlacementGridBytes.
        p[16] = cell.occupied;
        p[17] = p[18] = p[19] = 0;
        p += kCellPlacementBytes;
    }
}

void PlacementGrid::readFrom(const uint8_t* in)
{
    ByteReader r(in, kPlacementGridBytes);
    // Cells come back in storage order, column by column, as writeTo wrote them; occupied keeps
    // its raw byte, unlike the settings flags.
    for (CellPlacement& cell : cells_) {
        cell.imageIndex = r.i32le();
        cell.redOffset = r.i32le();
        cell.greenOffset = r.i32le();
        cell.blueOffset = r.i32le();
        cell.occupied = r.u8();
        r.skip(3);
    }
}

CellSignature signatureAt(const std::vector<uint8_t>& stream, size_t k)
{
    // An index past the last whole record throws; signatureCount rounds down, so a trailing
    // partial record is never read.
    if (k >= signatureCount(stream))
        throw EReadError(msg::kStreamRead);
    ByteReader r(stream.data() + k * kSignatureBytes, kSignatureBytes);
    CellSignature sig;
    sig.red = r.u8();
    sig.green = r.u8();
    sig.blue = r.u8();
    // Record layout: red, green, blue, reserved, then useCount little-endian in bytes 4 to 7.
    sig.reserved = r.u8();
    sig.useCount = r.i32le();
    return sig;
}

void setSignatureAt(std::vector<uint8_t>& stream, size_t k, const CellSignature& sig)
{
    if (k >= signatureCount(stream))
        throw EWriteError(msg::kStreamWrite);
    // Only an existing record is overwritten; this never grows the buffer, while appendSignature
    // does.
    uint8_t* p = stream.data() + k * kSignatureBytes;
    p[0] = sig.red;
    p[1] = sig.green;
    p[2] = sig.blue;
    p[3] = sig.reserved;
    storeLE32(p + 4, uint32_t(sig.useCount));
}

void appendSignature(std::vector<uint8_t>& stream, const CellSignature& sig)
{
    ByteWriter w(stream);
    w.u8(sig.red);
    w.u8(sig.green);
    w.u8(sig.blue);
    w.u8(sig.reserved);
    w.i32le(sig.useCount);
}

int colourDistance(int r1, int g1, int b1, int r2, int g2, int b2)
{
    // Sum of absolute channel differences, 0 to 765; for example, (10, 20, 30) against (13, 15,
    // 30) gives 3 + 5 + 0 = 8.
    return std::abs(r1 - r2) + std::abs(g1 - g2) + std::abs(b1 - b2);
}

CellSignature computeSignature(const TPicture& picture)
{
    CellSignature sig;
    const TGraphic* graphic = picture.Graphic();
    // With no graphic, or an empty one, the signature stays black with useCount 0.
    if (!graphic || graphic->Empty())
        return sig;
    TDIB sample;
    sample.Allocate(16, 16, 24);
    // Any picture is scaled to 16 × 16, so every size costs the same 256 samples.
    sample.Canvas().StretchDraw(TRect{0, 0, 16, 16}, *graphic);
    int blue = 0, green = 0, red = 0;
    for (int y = 0; y < 16; ++y) {
        const uint8_t* p = sample.ScanLine(y);
        for (int x = 0; x < 16; ++x, p += 3) {
            blue += p[0];
            green += p[1];
            red += p[2];
        }
    }
    // With 256 pixels, each sum divided by 256 is the channel mean; the largest sum, 255 × 256 =
    // 65,280, fits an int. Bytes were read blue, green, red.
    sig.red = uint8_t(red / 256);
    sig.green = uint8_t(green / 256);
    sig.blue = uint8_t(blue / 256);
    return sig;
}

void adjustColours(TDIB& raster, int redOffset, int greenOffset, int blueOffset, bool toGrey)
{
    // Every pixel is then three bytes, blue, green, red, which both the tables and the 48-byte
    // blocks rely on.
    raster.ChangeBitCount(24);
    // Beyond ±256 every table entry is already 0 or 255; bounding the offsets
    // keeps offsets read from a file from overflowing the sums below.
    redOffset = std::clamp(redOffset, -256, 256);
    greenOffset = std::clamp(greenOffset, -256, 256);
    blueOffset = std::clamp(blueOffset, -256, 256);
    // Each table maps a byte to itself plus its offset, clamped to 0..255; an offset of 30 maps
    // 200 to 230 and 240 to 255.
    std::array<uint8_t, 256> blue{}, green{}, red{};
    for (int i = 0; i < 256; ++i) {
        blue[size_t(i)] = uint8_t(clampByte(blueOffset + i));
        green[size_t(i)] = uint8_t(clampByte(greenOffset + i));
        red[size_t(i)] = uint8_t(clampByte(redOffset + i));
    }
    // Greyscale comes before the shift, so the offsets tint the grey picture instead of being
    // greyed away.
    if (toGrey)
        raster.Greyscale(24);
    const int width = raster.Width();
#if defined(__SSE2__)
    // Every cell's pixels pass here: sixteen bytes at a time, a shift that
    // saturates at 0 and 255 is the table's clamped sum, byte for byte. The
    // offsets repeat every three bytes, so three registers cover 48 bytes.
    alignas(16) uint8_t up[48], down[48];
    const int offsets[3] = { blueOffset, greenOffset, redOffset };
    for (int k = 0; k < 48; ++k) {
        // A positive offset fills only up and a negative one only down, so the saturating add then
        // subtract equals the table; an offset of 256 gives up 255, which drives every byte to
        // 255, as its table does.
        up[k] = uint8_t(std::clamp(offsets[k % 3], 0, 255));
        down[k] = uint8_t(std::clamp(-offsets[k % 3], 0, 255));
    }
    __m128i add[3], sub[3];
    for (int k = 0; k < 3; ++k) {
        add[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(up + 16 * k));
        sub[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(down + 16 * k));
    }
    // Each block is 16 pixels; a width of 100 gives 300 / 48 = 6 blocks for 96 pixels, and the
    // loop below does the last 4 through the tables.
    const int wholeBlocks = width * 3 / 48;
#endif
    for (int y = 0; y < raster.Height(); ++y) {
        uint8_t* p = raster.RowPointer(y);
        int x = 0;
#if defined(__SSE2__)
        // x counts the pixels done, so the scalar loop picks up right after the last block.
        for (int block = 0; block < wholeBlocks; ++block, p += 48, x += 16) {
            for (int k = 0; k < 3; ++k) {
                // The loads and stores are unaligned ones, so a row start need not sit on a
                // 16-byte boundary.
                __m128i* at = reinterpret_cast<__m128i*>(p + 16 * k);
                const __m128i v = _mm_loadu_si128(at);
                _mm_storeu_si128(at, _mm_subs_epu8(_mm_adds_epu8(v, add[k]), sub[k]));
            }
        }
#endif
        for (; x < width; ++x, p += 3) {
            p[0] = blue[p[0]];
            p[1] = green[p[1]];
            p[2] = red[p[2]];
        }
    }
}

}  // namespace tsx

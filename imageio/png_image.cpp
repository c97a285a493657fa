#include <spng.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imageio/exif.h"
#include "imageio/photo_graphics.h"
#include "raster/errors.h"

namespace tsx {

namespace {

// Deflate expands at most 1032 to 1, and a PNG needs at least one bit a pixel:
// a header claiming more pixels than that allows for the file cannot be real,
// and is refused before a byte of it is allocated.
constexpr int64_t kMaxPixelsPerFileByte = 8 * 1032;

[[noreturn]] void raise(int code) { throw EInvalidGraphic(std::string("PNG: ") + spng_strerror(code)); }

void check(int code)
{
    if (code != 0)
        raise(code);
}

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

void compositeRgbaOnWhite(const uint8_t* rgba, uint8_t* bgr, int width)
{
    for (int x = 0; x < width; ++x, rgba += 4, bgr += 3) {
        const unsigned a = rgba[3];
        if (a == 255) {
            bgr[0] = rgba[2];
            bgr[1] = rgba[1];
            bgr[2] = rgba[0];
            continue;
        }
        // c·a + 255·(1 − a), rounded to nearest
        const unsigned white = 255 * (255 - a);
        bgr[0] = uint8_t((rgba[2] * a + white + 127) / 255);
        bgr[1] = uint8_t((rgba[1] * a + white + 127) / 255);
        bgr[2] = uint8_t((rgba[0] * a + white + 127) / 255);
    }
}

void TPNGGraphic::LoadFromMemory(const uint8_t* data, size_t size)
{
    std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
    if (!ctx)
        throw EOutOfResources("PNG: out of memory");
    check(spng_set_png_buffer(ctx.get(), data, size));
    // ancillary chunks are small; a forged length must not reserve gigabytes
    check(spng_set_chunk_limits(ctx.get(), size_t(64) << 20, size_t(64) << 20));
    spng_ihdr ihdr {};
    check(spng_get_ihdr(ctx.get(), &ihdr));
    const int64_t pixels = int64_t(ihdr.width) * ihdr.height;
    if (pixels > kMaxPicturePixels)
        throw EInvalidGraphic(tooManyPixelsText(ihdr.width, ihdr.height, kMaxPicturePixels));
    if (pixels > kMaxPixelsPerFileByte * int64_t(size))
        throw EInvalidGraphic(tooLargeForFileText(ihdr.width, ihdr.height, size));

    // Decoded a row at a time straight into the 24-bit raster: a whole RGBA
    // image beside it would cost up to three times the picture (six for
    // 16-bit samples), and a small file can hold a large flat picture.
    // 16-bit samples are read as they are and keep their high byte.
    const bool wide = ihdr.bit_depth == 16;
    const int format = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    check(spng_decode_image(ctx.get(), nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));

    const int w = int(ihdr.width), h = int(ihdr.height);
    TDIB result;
    result.Allocate(w, h, 24);
    std::vector<uint8_t> row(size_t(w) * (wide ? 8 : 4));
    std::vector<uint8_t> narrow(wide ? size_t(w) * 4 : 0);
    // Adam7: the first column and the column step of each pass; a row of an
    // interlaced picture is filled over several passes, each writing its own
    // columns of the row buffer
    static constexpr int kPassFirst[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int kPassStep[7] = {8, 8, 4, 4, 2, 2, 1};
    const bool interlaced = ihdr.interlace_method != 0;
    for (int status = 0; status != SPNG_EOI;) {
        spng_row_info info {};
        status = spng_get_row_info(ctx.get(), &info);
        if (status == SPNG_EOI)
            break;
        check(status);
        status = spng_decode_row(ctx.get(), row.data(), row.size());
        if (status != 0 && status != SPNG_EOI)
            raise(status);
        if (info.row_num >= ihdr.height)
            raise(SPNG_EINTERNAL);
        const uint8_t* rgba = row.data();
        if (wide) {
            // RGBA16 is in host order; the high byte of each sample is kept
            for (size_t i = 0; i < narrow.size(); ++i) {
                uint16_t sample;
                std::memcpy(&sample, row.data() + 2 * i, 2);
                narrow[i] = uint8_t(sample >> 8);
            }
            rgba = narrow.data();
        }
        uint8_t* out = result.RowPointer(int(info.row_num));
        if (!interlaced || info.pass == 6) {
            compositeRgbaOnWhite(rgba, out, w);
        } else if (info.pass >= 0 && info.pass < 6) {
            for (int x = kPassFirst[info.pass]; x < w; x += kPassStep[info.pass])
                compositeRgbaOnWhite(rgba + size_t(x) * 4, out + size_t(x) * 3, 1);
        }
    }

    int orientation = 1;
    spng_exif exif {};
    if (spng_get_exif(ctx.get(), &exif) == 0 && exif.data)
        orientation = exifOrientation({reinterpret_cast<const uint8_t*>(exif.data), exif.length});

    dib_ = result;
    orientation_ = orientation;
}

}  // namespace tsx

/*
 * Decodes a WebP file held in memory into a 24-bit raster laid over white, along with the EXIF
 * orientation the file carries. LoadFromMemory reads the header features first and rejects
 * pictures whose pixel count, or whose raster size compared with the file size, is too large. It
 * then looks for an EXIF chunk through the demuxer and chooses one of three decodes: the first
 * frame of an animation, a direct BGR decode for opaque stills, or an RGBA decode composited on
 * white. dib_ and orientation_ are set only after a decode succeeds, so a throw leaves them as
 * they were.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <string>

#include "imageio/exif.h"
#include "imageio/photo_graphics.h"
#include "raster/errors.h"

namespace tsx {

namespace {

// As for JPEG: beyond a floor, a picture may be at most this many times the
// size of its file, so a forged header cannot make us allocate gigabytes.
constexpr int64_t kUncheckedRasterBytes = int64_t(8) << 20;
constexpr int64_t kMaxExpansion = 4096;

const char* statusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "unknown error";
    }
}

// Every failure here becomes an EInvalidGraphic whose text starts with "WebP: ".
[[noreturn]] void raise(const char* text) { throw EInvalidGraphic(std::string("WebP: ") + text); }

// These deleters let unique_ptr release the library's objects on every path, including the throws
// from raise.
struct DemuxDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDelete {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
struct BufferFree {
    void operator()(uint8_t* p) const { WebPFree(p); }
};

// Source rows are w * 4 bytes apart, top row first, and source row y goes to out's row y; Allocate
// sizes out before any row is written.
void copyRgbaRows(const uint8_t* rgba, int w, int h, TDIB& out)
{
    out.Allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        compositeRgbaOnWhite(rgba + size_t(y) * size_t(w) * 4, out.RowPointer(y), w);
}

}  // namespace

void TWebPGraphic::LoadFromMemory(const uint8_t* data, size_t size)
{
    WebPBitstreamFeatures features {};
    const VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK)
        raise(statusText(status));
    const int64_t w = features.width, h = features.height;
    if (w * h > kMaxPicturePixels)
        throw EInvalidGraphic(tooManyPixelsText(w, h, kMaxPicturePixels));
    // Rows are rounded up to a multiple of four bytes. For 10000 × 10000 that gives 30000 × 10000
    // = 300,000,000 bytes, which is over the 8 MiB floor, so the file must be at least 73,243
    // bytes. A 1000 × 1000 picture needs only 3,000,000 bytes and passes for any file size.
    if ((w * 3 + 3) / 4 * 4 * h > std::max(kUncheckedRasterBytes, kMaxExpansion * int64_t(size)))
        throw EInvalidGraphic(tooLargeForFileText(w, h, size));

    const WebPData whole{data, size};
    std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&whole));
    int orientation = 1;
    // A failed demux is not an error here: the orientation stays 1 and the decode below reports
    // any bad stream.
    if (demux) {
        WebPChunkIterator chunk;
        // Chunk numbers start at 1, so this takes the first EXIF chunk.
        if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
            orientation = exifOrientation({chunk.chunk.bytes, chunk.chunk.size});
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }

    TDIB result;
    if (features.has_animation) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            raise("invalid parameter");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        std::unique_ptr<WebPAnimDecoder, AnimDelete> anim(WebPAnimDecoderNew(&whole, &options));
        if (!anim)
            raise("bitstream error");
        WebPAnimInfo info {};
        WebPAnimDecoderGetInfo(anim.get(), &info);
        if (int64_t(info.canvas_width) * info.canvas_height > kMaxPicturePixels)
            throw EInvalidGraphic(tooManyPixelsText(info.canvas_width, info.canvas_height, kMaxPicturePixels));
        uint8_t* frame = nullptr;
        int timestamp = 0;
        // the first frame alone: the canvas as it stands after it
        if (!WebPAnimDecoderGetNext(anim.get(), &frame, &timestamp) || !frame)
            raise("bitstream error");
        copyRgbaRows(frame, int(info.canvas_width), int(info.canvas_height), result);
    } else if (!features.has_alpha) {
        // Without alpha there is nothing to lay over white: the library
        // writes blue, green, red straight into the raster, bottom row at
        // the lowest address as it is stored, with no RGBA image beside it.
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            raise("invalid parameter");
        result.Allocate(int(w), int(h), 24);
        config.options.flip = 1;
        config.output.colorspace = MODE_BGR;
        config.output.is_external_memory = 1;
        // With flip set, the top picture row lands at this address and the later rows follow
        // upward in memory.
        config.output.u.RGBA.rgba = result.RowPointer(int(h) - 1);
        config.output.u.RGBA.stride = int(TDIB::widthBytesFor(int(w), 24));
        config.output.u.RGBA.size = size_t(config.output.u.RGBA.stride) * size_t(h);
        const VP8StatusCode decoded = WebPDecode(data, size, &config);
        // With external memory this leaves the raster allocated and frees only what the decoder
        // kept for itself.
        WebPFreeDecBuffer(&config.output);
        if (decoded != VP8_STATUS_OK)
            raise(statusText(decoded));
    } else {
        int dw = 0, dh = 0;
        // The size the decoder reports is used here, not the header's w and h.
        std::unique_ptr<uint8_t, BufferFree> rgba(WebPDecodeRGBA(data, size, &dw, &dh));
        if (!rgba)
            raise("bitstream error");
        copyRgbaRows(rgba.get(), dw, dh, result);
    }
    dib_ = result;
    orientation_ = orientation;
}

}  // namespace tsx

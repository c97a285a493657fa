/*
 * Writes a 24-bit blue-green-red raster to a BMP, PNG, JPEG or TIFF file a band of rows at a time,
 * so the whole encoded file never has to be held in memory. openRowWriter checks the size limits
 * of the chosen kind, then builds the writer for that kind; the constructor writes whatever header
 * the format needs, writeRows takes rows from the top of the picture down, and finish checks that
 * every row arrived before it commits the AtomicFileWriter. commit is called only from finish, so
 * a writer that is dropped early never reaches it. writeImageFile drives this sequence in bands of
 * 64 rows and reports progress between bands.
 */
#include "imageio/row_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it
#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>

#include "imageio/formats.h"
#include "raster/byte_io.h"
#include "raster/errors.h"
#include "raster/translatable.h"

namespace tsx {
namespace {

// The plain message, used when neither the library nor the file gave any text of its own.
[[noreturn]] void cannotCreate(const std::string& fileName)
{
    throw EFCreateError(formatMessage(msg::kCannotCreate, fileName.c_str()));
}

// Blue, green, red rows as the libraries want them: red, green, blue.
void toRgb(const uint8_t* bgr, int width, uint8_t* rgb)
{
    for (int x = 0; x < width; ++x, bgr += 3, rgb += 3) {
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
    }
}

// The sum is taken in 64 bits so that a huge count cannot wrap an int. Example: with height 100
// and 90 rows written, a count of 20 gives 110 > 100 and raises, while a count of 10 passes.
void checkRowCount(int written, int count, int height, const std::string& fileName)
{
    if (count < 0 || int64_t(written) + count > height)
        throw EWriteError(formatMessage(TSX_TRANSLATE_NOOP("Core", "More rows than the picture has were written to %s"), fileName.c_str()));
}

// ---------------------------------------------------------------- BMP

constexpr uint32_t kBmpHeaderBytes = 54;

// The 54-byte header is 14 bytes of file header plus the 40-byte info header. It is written first,
// and every band is then placed at its own offset with writeAt, because a BMP stores its rows
// bottom-up while the bands arrive top-down.
class BmpRowWriter : public RowWriter {
public:
    BmpRowWriter(const std::string& fileName, int width, int height)
        : m_file(fileName), m_width(width), m_height(height),
          m_rowBytes(size_t(TDIB::widthBytesFor(width, 24)))
    {
        // Each row is padded to a multiple of 4 bytes, so a width of 10 gives 30 pixel bytes
        // padded to 32. openRowWriter refuses any picture whose header and rows exceed UINT32_MAX,
        // so the 32-bit cast holds.
        const uint32_t imageBytes = uint32_t(m_rowBytes * size_t(height));
        std::vector<uint8_t> head;
        ByteWriter w(head);
        w.u8('B');
        w.u8('M');
        // In order: the file size, a reserved word, the pixel offset, the info header size, the
        // width, a positive height (which makes the rows bottom-up), 1 plane, 24 bits, compression
        // 0, the image size, and 16 zero bytes for the resolution and colour counts.
        w.u32le(kBmpHeaderBytes + imageBytes);
        w.u32le(0);
        w.u32le(kBmpHeaderBytes);
        w.u32le(40);
        w.i32le(width);
        w.i32le(height);
        w.u16le(1);
        w.u16le(24);
        w.u32le(0);
        w.u32le(imageBytes);
        w.zeros(16);
        m_file.write(head.data(), head.size());
    }

    void writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override
    {
        checkRowCount(m_rows, count, m_height, m_file.fileName());
        if (count == 0)
            return;
        // Consecutive rows of the picture are consecutive rows of the file,
        // backwards: the band goes out as one write, last row first.
        const int lowest = m_rows + count - 1;  // counted from the top
        // Example: with height 100, no rows yet written and count 64, lowest is 63, so the band
        // starts at file row 100 - 1 - 63 = 36 and covers file rows 36 to 99.
        const uint64_t at = kBmpHeaderBytes + uint64_t(m_height - 1 - lowest) * m_rowBytes;
        const size_t pixelBytes = size_t(m_width) * 3;
        // With a stride of minus one row and no padding, the pointer to the band's last picture
        // row is its lowest address, and memory rising from there holds the rows in file order.
        if (stride == -ptrdiff_t(m_rowBytes) && pixelBytes == m_rowBytes) {
            // rows stored bottom-up without padding, as a raster's are: the
            // file's bytes already, so no copy of the band is made
            m_file.writeAt(at, rows + (count - 1) * stride, m_rowBytes * size_t(count));
        } else {
            // Otherwise the band is reversed into m_band, which is reused from call to call, and
            // each row's padding bytes are zeroed.
            m_band.resize(m_rowBytes * size_t(count));
            for (int k = 0; k < count; ++k) {
                uint8_t* to = m_band.data() + size_t(count - 1 - k) * m_rowBytes;
                std::memcpy(to, rows + k * stride, pixelBytes);
                std::memset(to + pixelBytes, 0, m_rowBytes - pixelBytes);
            }
            m_file.writeAt(at, m_band.data(), m_band.size());
        }
        m_file.startWriteback();
        m_rows += count;
    }

    void finish() override
    {
        // A short picture is refused here, before commit, so a file with missing rows is never
        // committed.
        if (m_rows != m_height)
            throw EWriteError(formatMessage(TSX_TRANSLATE_NOOP("Core", "%s is missing rows"), m_file.fileName().c_str()));
        m_file.commit();
    }

private:
    AtomicFileWriter m_file;
    int m_width, m_height;
    size_t m_rowBytes;
    std::vector<uint8_t> m_band;
};

// ---------------------------------------------------------------- PNG

class PngRowWriter : public RowWriter {
public:
    // spng encodes progressively: the constructor sets up the header and opens the image, and each
    // row is then handed over on its own. SPNG_ENCODE_FINALIZE lets the library close the stream
    // after the last row, so finish only has to commit.
    PngRowWriter(const std::string& fileName, int width, int height, const ImageWriteOptions& options)
        : m_file(fileName), m_width(width), m_height(height), m_rgb(size_t(width) * 3)
    {
        m_ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        if (!m_ctx)
            cannotCreate(fileName);
        spng_ihdr ihdr{};
        ihdr.width = uint32_t(width);
        ihdr.height = uint32_t(height);
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        // Every encoded byte leaves through sink, which writes to m_file; no encoded buffer is
        // held.
        check(spng_set_png_stream(m_ctx, &PngRowWriter::sink, this));
        check(spng_set_ihdr(m_ctx, &ihdr));
        if (options.dpi > 0) {
            // pixels per metre, rounded: 300 dpi is 11811
            const auto perMetre = uint32_t(options.dpi / 0.0254 + 0.5);
            spng_phys phys{perMetre, perMetre, 1};  // unit 1: the metre
            check(spng_set_phys(m_ctx, &phys));
        }
        check(spng_encode_image(m_ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    }

    ~PngRowWriter() override { spng_ctx_free(m_ctx); }

    void writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override
    {
        checkRowCount(m_rows, count, m_height, m_file.fileName());
        for (int k = 0; k < count; ++k) {
            toRgb(rows + k * stride, m_width, m_rgb.data());
            const int rc = spng_encode_row(m_ctx, m_rgb.data(), m_rgb.size());
            // The counter moves before the check, so that the end-of-image code returned for the
            // final row is recognised as success rather than treated as a failure.
            ++m_rows;
            // the library says end of image after the last row
            if (rc != 0 && !(rc == SPNG_EOI && m_rows == m_height))
                fail(rc);
        }
        m_file.startWriteback();
    }

    void finish() override
    {
        if (m_rows != m_height)
            throw EWriteError(formatMessage(TSX_TRANSLATE_NOOP("Core", "%s is missing rows"), m_file.fileName().c_str()));
        m_file.commit();
    }

private:
    // Called from the library's C code, so an exception must not leave it. A failed write keeps
    // its message in m_error and returns an I/O error code instead, and fail then raises with that
    // message.
    static int sink(spng_ctx*, void* user, void* data, size_t length)
    {
        auto* self = static_cast<PngRowWriter*>(user);
        try {
            self->m_file.write(data, length);
        } catch (const std::exception& ex) {
            self->m_error = ex.what();
            return SPNG_IO_ERROR;
        }
        return 0;
    }

    void check(int rc)
    {
        if (rc != 0)
            fail(rc);
    }

    // A write failure caught by sink says more than the library's own code, so that message is
    // preferred when there is one.
    [[noreturn]] void fail(int rc)
    {
        if (!m_error.empty())
            throw EFCreateError(m_error);
        throw EFCreateError(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot create file %s (%s)"), m_file.fileName().c_str(), spng_strerror(rc)));
    }

    AtomicFileWriter m_file;
    int m_width, m_height;
    spng_ctx* m_ctx = nullptr;
    std::vector<uint8_t> m_rgb;
    std::string m_error;
};

// ---------------------------------------------------------------- JPEG

// libjpeg reports errors through error_exit, which must not return; it jumps
// back to the frame that made the library call, which raises from there, so no
// C++ exception ever crosses the library's C frames.
struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpegError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }
void jpegIgnore(j_common_ptr, int) {}

constexpr size_t kJpegBufferBytes = size_t(1) << 16;

// libjpeg compresses into a 64 KB buffer whose destination callbacks empty it into m_file. Every
// method that calls into the library first sets the jump target with setjmp, so that jpegError
// lands in a frame that is still live and raises from there.
class JpegRowWriter : public RowWriter {
public:
    JpegRowWriter(const std::string& fileName, int width, int height, const ImageWriteOptions& options)
        : m_file(fileName), m_height(height), m_buffer(kJpegBufferBytes)
    {
        m_cinfo.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = jpegError;
        m_errors.pub.emit_message = jpegIgnore;
        m_dest.init_destination = [](j_compress_ptr) {};
        m_dest.empty_output_buffer = &JpegRowWriter::flushFull;
        m_dest.term_destination = &JpegRowWriter::flushRest;
        // If jpeg_create_compress itself fails, m_created stays false, and the destructor does not
        // destroy a struct that was never created.
        if (setjmp(m_errors.jump))
            raise();
        jpeg_create_compress(&m_cinfo);
        m_created = true;
        // client_data lets the static callbacks find this writer through of().
        m_cinfo.client_data = this;
        m_cinfo.dest = &m_dest;
        resetBuffer();
        m_cinfo.image_width = JDIMENSION(width);
        m_cinfo.image_height = JDIMENSION(height);
        m_cinfo.input_components = 3;
        m_cinfo.in_color_space = JCS_EXT_BGR;  // our rows as they are
        jpeg_set_defaults(&m_cinfo);
        jpeg_set_quality(&m_cinfo, std::clamp(options.jpegQuality, 1, 100), TRUE);
        // A luma factor of 2 against chroma factors of 1 gives 4:2:0 sampling; 1 everywhere keeps
        // the colour at full resolution.
        const int luma = options.jpegSubsampled ? 2 : 1;
        m_cinfo.comp_info[0].h_samp_factor = luma;
        m_cinfo.comp_info[0].v_samp_factor = luma;
        for (int c = 1; c < 3; ++c) {
            m_cinfo.comp_info[c].h_samp_factor = 1;
            m_cinfo.comp_info[c].v_samp_factor = 1;
        }
        if (options.dpi > 0) {
            m_cinfo.density_unit = 1;  // dots per inch
            // The density fields are 16 bits wide, hence the clamp to 65535.
            m_cinfo.X_density = UINT16(std::min(options.dpi, 65535));
            m_cinfo.Y_density = m_cinfo.X_density;
        }
        jpeg_start_compress(&m_cinfo, TRUE);
    }

    ~JpegRowWriter() override
    {
        if (m_created)
            jpeg_destroy_compress(&m_cinfo);
    }

    void writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override
    {
        checkRowCount(m_rows, count, m_height, m_file.fileName());
        // The jump target is set again in this frame, because the constructor's frame, where it
        // was first set, no longer exists.
        if (setjmp(m_errors.jump))
            raise();
        for (int k = 0; k < count; ++k) {
            // The library's row type is non-const, so the const is cast away.
            auto* row = const_cast<JSAMPROW>(rows + k * stride);
            jpeg_write_scanlines(&m_cinfo, &row, 1);
        }
        m_rows += count;
        m_file.startWriteback();
    }

    void finish() override
    {
        if (m_rows != m_height)
            throw EWriteError(formatMessage(TSX_TRANSLATE_NOOP("Core", "%s is missing rows"), m_file.fileName().c_str()));
        if (setjmp(m_errors.jump))
            raise();
        // jpeg_finish_compress calls flushRest, which writes the rest of the buffer; a failed
        // write jumps back to the setjmp above.
        jpeg_finish_compress(&m_cinfo);
        m_file.commit();
    }

private:
    static JpegRowWriter& of(j_compress_ptr cinfo) { return *static_cast<JpegRowWriter*>(cinfo->client_data); }

    void resetBuffer()
    {
        m_dest.next_output_byte = m_buffer.data();
        m_dest.free_in_buffer = m_buffer.size();
    }

    // A failed write is kept and turned into the library's error exit, which
    // jumps back to the frame that raises it.
    bool put(size_t bytes)
    {
        try {
            m_file.write(m_buffer.data(), bytes);
        } catch (const std::exception& ex) {
            m_error = ex.what();
            return false;
        }
        resetBuffer();
        return true;
    }

    // Called when the whole buffer is full, so all 64 KB are written. On failure it exits through
    // jpegError; the library expects TRUE only when room was made.
    static boolean flushFull(j_compress_ptr cinfo)
    {
        if (!of(cinfo).put(kJpegBufferBytes))
            jpegError(reinterpret_cast<j_common_ptr>(cinfo));
        return TRUE;
    }

    // Only the used part is written. Example: with 1000 bytes still free, 65536 - 1000 = 64536
    // bytes go out.
    static void flushRest(j_compress_ptr cinfo)
    {
        JpegRowWriter& self = of(cinfo);
        if (!self.put(kJpegBufferBytes - self.m_dest.free_in_buffer))
            jpegError(reinterpret_cast<j_common_ptr>(cinfo));
    }

    // The library's own text for its last error, used when no write failure was kept.
    [[noreturn]] void raise()
    {
        if (!m_error.empty())
            throw EFCreateError(m_error);
        char text[JMSG_LENGTH_MAX];
        (*m_errors.pub.format_message)(reinterpret_cast<j_common_ptr>(&m_cinfo), text);
        throw EFCreateError(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot create file %s (%s)"), m_file.fileName().c_str(), text));
    }

    AtomicFileWriter m_file;
    int m_height;
    jpeg_compress_struct m_cinfo{};
    JpegErrors m_errors{};
    jpeg_destination_mgr m_dest{};
    bool m_created = false;
    std::vector<uint8_t> m_buffer;
    std::string m_error;
};

// ---------------------------------------------------------------- TIFF

// libtiff reports through process-wide handlers; the writer on this thread
// collects the text of its error, and warnings are not shown.
thread_local std::string* t_tiffError = nullptr;

// Text longer than 511 characters is cut off by vsnprintf. Errors are dropped when no Collect is
// active on this thread.
void tiffError(const char*, const char* fmt, va_list args)
{
    if (!t_tiffError)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    *t_tiffError = text;
}

// The handlers are process-wide, so they are installed once, whichever thread gets here first.
void installTiffHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiffError);
        TIFFSetWarningHandler(nullptr);
    });
}

// Classic TIFF counts its offsets in 32 bits; past this the file is BigTIFF.
// Compressed data can outgrow the pixels a little, hence the margin.
bool needsBigTiff(int width, int height)
{
    // Example: 20480 × 20480 × 3 = 1,258,291,200 bytes; adding an eighth and 64 MiB gives
    // 1,482,686,464, which is below UINT32_MAX, so the file stays classic. At 40000 × 40000 the
    // raw bytes alone are 4.8 billion, so "w8" chooses BigTIFF.
    const uint64_t raw = uint64_t(width) * uint64_t(height) * 3;
    return raw + raw / 8 + (uint64_t(64) << 20) > UINT32_MAX;
}

class TiffRowWriter : public RowWriter {
public:
    TiffRowWriter(const std::string& fileName, int width, int height, const ImageWriteOptions& options)
        : m_file(fileName), m_width(width), m_height(height), m_rgb(size_t(width) * 3)
    {
        installTiffHandlers();
        // Errors raised while the file is opened are collected into m_error for fail to report.
        Collect collect(m_error);
        // TIFFClose closes the descriptor it was given, so libtiff gets a duplicate and m_file
        // keeps its own for commit.
        const int fd = ::dup(m_file.descriptor());
        if (fd < 0)
            cannotCreate(fileName);
        m_tif = TIFFFdOpen(fd, fileName.c_str(), needsBigTiff(width, height) ? "w8" : "w");
        if (!m_tif) {
            ::close(fd);
            fail();
        }
        uint16_t compression = COMPRESSION_NONE;
        if (options.tiffCompression == TiffCompression::Deflate)
            compression = COMPRESSION_ADOBE_DEFLATE;
        else if (options.tiffCompression == TiffCompression::Lzw)
            compression = COMPRESSION_LZW;
        TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(m_tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(m_tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(m_tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(m_tif, TIFFTAG_COMPRESSION, compression);
        // The horizontal predictor stores the differences between neighbouring pixels, which LZW
        // and Deflate compress better.
        if (compression != COMPRESSION_NONE)
            TIFFSetField(m_tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // strips of about 256 KB: small enough for any reader, few enough for a poster
        const uint32_t rowsPerStrip = std::max<uint32_t>(1, uint32_t((size_t(256) << 10) / m_rgb.size()));
        // Example: a width of 1000 gives 3000-byte rows and 262144 / 3000 = 87 rows per strip.
        // Rows wider than 256 KB would give 0, which the max raises to 1.
        TIFFSetField(m_tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        if (options.dpi > 0) {
            TIFFSetField(m_tif, TIFFTAG_XRESOLUTION, float(options.dpi));
            TIFFSetField(m_tif, TIFFTAG_YRESOLUTION, float(options.dpi));
            TIFFSetField(m_tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
    }

    ~TiffRowWriter() override
    {
        // Reached with m_tif still set only when finish did not complete. Collect keeps the
        // close's errors in this writer's string, not in another writer's.
        if (m_tif) {
            Collect collect(m_error);
            TIFFClose(m_tif);
        }
    }

    void writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override
    {
        checkRowCount(m_rows, count, m_height, m_file.fileName());
        Collect collect(m_error);
        for (int k = 0; k < count; ++k) {
            toRgb(rows + k * stride, m_width, m_rgb.data());
            // The row index is m_rows, so the scanlines go out in strict order; sample 0 is the
            // only one with contiguous planes.
            if (TIFFWriteScanline(m_tif, m_rgb.data(), uint32_t(m_rows), 0) < 0)
                fail();
            ++m_rows;
        }
        m_file.startWriteback();
    }

    void finish() override
    {
        if (m_rows != m_height)
            throw EWriteError(formatMessage(TSX_TRANSLATE_NOOP("Core", "%s is missing rows"), m_file.fileName().c_str()));
        Collect collect(m_error);
        // TIFFClose cannot report a failure: flush first, which does
        if (!TIFFFlush(m_tif))
            fail();
        // m_tif is cleared so that the destructor does not close the file a second time.
        TIFFClose(m_tif);
        m_tif = nullptr;
        m_file.commit();
    }

private:
    // Saves the previous target and restores it on scope exit, so nested writers on one thread
    // each collect their own errors.
    struct Collect {
        explicit Collect(std::string& text) : saved(t_tiffError) { t_tiffError = &text; }
        ~Collect() { t_tiffError = saved; }
        std::string* saved;
    };

    [[noreturn]] void fail()
    {
        if (m_error.empty())
            cannotCreate(m_file.fileName());
        throw EFCreateError(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot create file %s (%s)"), m_file.fileName().c_str(), m_error.c_str()));
    }

    AtomicFileWriter m_file;
    int m_width, m_height;
    TIFF* m_tif = nullptr;
    std::vector<uint8_t> m_rgb;
    std::string m_error;
};

std::string lower(std::string text)
{
    for (char& ch : text)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

const char* kindName(ImageFileKind kind)
{
    switch (kind) {
    case ImageFileKind::Bmp: return "BMP";
    case ImageFileKind::Png: return "PNG";
    case ImageFileKind::Jpeg: return "JPEG";
    case ImageFileKind::Tiff: return "TIFF";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

}  // namespace

std::optional<ImageFileKind> imageFileKindFor(const std::string& fileName)
{
    // The extension is lowercased, so "PHOTO.JPG" counts as JPEG.
    const std::string ext = lower(extractExtension(fileName));
    if (ext == "bmp" || ext == "dib")
        return ImageFileKind::Bmp;
    if (ext == "png")
        return ImageFileKind::Png;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
        return ImageFileKind::Jpeg;
    if (ext == "tif" || ext == "tiff")
        return ImageFileKind::Tiff;
    return std::nullopt;
}

std::string imageKindProblem(const std::string& fileName)
{
    const std::string ext = extractExtension(fileName);
    // An empty result means no problem, and a name without an extension is left for the caller to
    // handle.
    if (ext.empty() || imageFileKindFor(fileName))
        return {};
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot create file %s: .%s is not a kind of picture this program writes (BMP, PNG, JPEG "
                         "or TIFF)"),
                         fileName.c_str(), ext.c_str());
}

// A size is known ahead only for BMP and for uncompressed TIFF. Example for BMP at 10 × 2: each
// row is (30 + 3) & ~3 = 32 bytes, so 54 + 64 = 118.
std::optional<uint64_t> imageFileBytes(const ImageWriteOptions& options, int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return std::nullopt;
    if (options.kind == ImageFileKind::Bmp)
        return kBmpHeaderBytes + ((uint64_t(width) * 3 + 3) & ~uint64_t(3)) * uint64_t(height);
    // the pixels alone; the tags and strip tables come on top
    if (options.kind == ImageFileKind::Tiff && options.tiffCompression == TiffCompression::None)
        return uint64_t(width) * uint64_t(height) * 3;
    return std::nullopt;
}

std::string imageLimitProblem(ImageFileKind kind, int64_t width, int64_t height, const std::string& fileName)
{
    const char* name = kindName(kind);
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return formatMessage(TSX_TRANSLATE_NOOP("Core", "A %s file cannot hold a picture of %lld x %lld pixels (%s)"), name,
                             static_cast<long long>(width), static_cast<long long>(height), fileName.c_str());
    if (kind == ImageFileKind::Bmp &&
        kBmpHeaderBytes + uint64_t(TDIB::widthBytesFor(int(width), 24)) * uint64_t(height) > UINT32_MAX)
        return formatMessage(TSX_TRANSLATE_NOOP("Core", "A BMP file holds at most 4 GB; %lld x %lld pixels need more (%s)"),
                             static_cast<long long>(width), static_cast<long long>(height), fileName.c_str());
    if (kind == ImageFileKind::Jpeg && (width > kJpegMaxSide || height > kJpegMaxSide))
        return formatMessage(TSX_TRANSLATE_NOOP("Core", "A JPEG file holds at most %d pixels a side; %lld x %lld is larger (%s)"), kJpegMaxSide,
                             static_cast<long long>(width), static_cast<long long>(height), fileName.c_str());
    return {};
}

std::unique_ptr<RowWriter> openRowWriter(const std::string& fileName, int width, int height,
                                         const ImageWriteOptions& options)
{
    // The limits are checked before any writer exists, so a refused size never creates a file.
    const std::string problem = imageLimitProblem(options.kind, width, height, fileName);
    if (!problem.empty())
        throw EFCreateError(problem);
    switch (options.kind) {
    case ImageFileKind::Png: return std::make_unique<PngRowWriter>(fileName, width, height, options);
    case ImageFileKind::Jpeg: return std::make_unique<JpegRowWriter>(fileName, width, height, options);
    case ImageFileKind::Tiff: return std::make_unique<TiffRowWriter>(fileName, width, height, options);
    case ImageFileKind::Bmp: break;
    }
    // Bmp is also the writer for any kind not listed above.
    return std::make_unique<BmpRowWriter>(fileName, width, height);
}

bool writeImageFile(const TDIB& dib, const std::string& fileName, const ImageWriteOptions& options,
                    const std::function<bool(int)>& progress)
{
    // a bitmap of another bit count, or none at all, is the raster's own
    // business; a 24-bit one streams through the writer, to the same bytes
    if (dib.IsEmpty() || (options.kind == ImageFileKind::Bmp && dib.BitCount() != 24)) {
        dib.WriteBmp(fileName);
        return true;
    }
    const TDIB* source = &dib;
    TDIB converted;
    // Other bit counts are first converted on a copy, so the caller's raster is left as it was.
    if (dib.BitCount() != 24) {
        converted = dib;
        converted.ChangeBitCount(24);
        source = &converted;
    }
    const int height = source->Height();
    std::unique_ptr<RowWriter> writer = openRowWriter(fileName, source->Width(), height, options);
    constexpr int kBand = 64;
    // Rasters are stored bottom-up, so the next picture row lies WidthBytes lower in memory; this
    // is the stride the BMP writer's no-copy path looks for.
    const ptrdiff_t stride = -ptrdiff_t(source->WidthBytes());
    for (int y = 0; y < height; y += kBand) {
        // Progress is reported before each band. Example: with height 200 and y at 128, the
        // callback gets 64. A false answer returns before finish, so the file is never committed.
        if (progress && !progress(int(int64_t(y) * 100 / height)))
            return false;
        const int count = std::min(kBand, height - y);
        writer->writeRows(source->ScanLine(y), stride, count);
    }
    writer->finish();
    // 100 is reported only after finish has committed the file.
    if (progress)
        progress(100);
    return true;
}

}  // namespace tsx

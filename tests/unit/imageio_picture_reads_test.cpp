// Reading pictures from files as a careless or hostile world hands them over:
// empty, cut short, a pipe or a folder in a picture's place, headers asking
// for more than we decode, and the compressions of the files we write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
// jpeglib.h needs size_t and FILE declared before it
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include "imageio/graphics.h"
#include "imageio/picture.h"
#include "imageio/row_writer.h"
#include "raster/byte_io.h"
#include "raster/errors.h"
#include "raster_test_support.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class PictureReadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("tesserix-reads-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string saved(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = (m_dir / name).string();
        writeWholeFile(path, bytes);
        return path;
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // The message LoadPicture raises for the file, or "" when it loads.
    static std::string loadError(const std::string& file)
    {
        TPicture picture;
        try {
            LoadPicture(file, picture);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    static Bytes bytesOfRaster(const TDIB& dib)
    {
        Bytes out;
        for (int y = 0; y < dib.Height(); ++y)
            out.insert(out.end(), dib.ScanLine(y), dib.ScanLine(y) + size_t(dib.Width()) * 3);
        return out;
    }

    static TDIB loaded(const std::string& file)
    {
        TPicture picture;
        LoadPicture(file, picture);
        return picture.Bitmap().Dib();
    }

    fs::path m_dir;
};

// Opens the pipe for writing until told to stop, so a reader that blocked
// on opening it is let go and the test fails instead of hanging.
class PipeUnblocker {
public:
    explicit PipeUnblocker(std::string fifo) : m_fifo(std::move(fifo)), m_thread([this] { run(); }) {}
    ~PipeUnblocker()
    {
        m_stop = true;
        m_thread.join();
    }
    bool wasNeeded() const { return m_needed; }

private:
    void run()
    {
        for (int waited = 0; !m_stop; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waited < 250)
                continue;
            const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_needed = true;
                ::close(fd);
            }
        }
    }
    std::string m_fifo;
    std::atomic<bool> m_stop{false}, m_needed{false};
    std::thread m_thread;
};

TEST_F(PictureReadsTest, EmptyFilesAndPicturesWithoutPixelsAreErrorsNamingTheFile)
{
    for (const char* name : {"a.jpg", "a.bmp", "a.dib", "a.png", "a.gif", "a.tif", "a.tga", "a.ico", "a.webp"}) {
        const std::string file = saved(name, {});
        EXPECT_EQ(loadError(file), file + ": the file is empty");
        TDIB sample;
        EXPECT_THROW(LoadPictureSample(file, 16, 16, sample), EInvalidGraphic) << name;
    }
    // a GIF with a screen but no image, a Targa of a type no one knows
    const std::string gif = saved("screen.gif", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, ';'});
    EXPECT_EQ(loadError(gif), gif + ": the picture has no pixels");
    Bytes targa = {0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    targa.resize(targa.size() + 48, 9);
    const std::string tga = saved("odd.tga", targa);
    EXPECT_EQ(loadError(tga), tga + ": the picture has no pixels");
    TDIB sample;
    EXPECT_THROW(LoadPictureSample(gif, 16, 16, sample), EInvalidGraphic);

    // the readers themselves refuse no bytes at all
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromMemory(nullptr, 0), EJPEG);
    TBitmap bmp;
    EXPECT_THROW(bmp.LoadFromMemory(nullptr, 0), EInvalidGraphic);
}

TEST_F(PictureReadsTest, OnlyRegularFilesAreOpened)
{
    const std::string fifo = path("pipe.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        PipeUnblocker unblocker(fifo);
        EXPECT_EQ(loadError(fifo), fifo + ": not a regular file");
        // projects and ImageLists are read through the same door
        EXPECT_THROW(readWholeFile(fifo), EFOpenError);
        TDIB sample;
        EXPECT_THROW(LoadPictureSample(fifo, 16, 16, sample), EFOpenError);
        EXPECT_FALSE(unblocker.wasNeeded()) << "opening the pipe waited for a writer";
    }
    fs::create_directories(path("holiday.jpg"));
    EXPECT_EQ(loadError(path("holiday.jpg")), path("holiday.jpg") + ": is a folder, not a picture");
    fs::create_directories(path("photos"));
    EXPECT_EQ(loadError(path("photos")), path("photos") + ": is a folder, not a picture");
    EXPECT_EQ(loadError(path("gone")), "Cannot open file " + path("gone") + ": it does not exist");
}

// The writer's strips of about 256 KB: a 2000-pixel row gives 43 rows a
// strip, so 100 rows cross two strip ends and end inside a third.
TEST_F(PictureReadsTest, TiffsWeWriteReadBackPixelForPixel)
{
    const TDIB picture = test::noise(2000, 100, 7);
    for (const TiffCompression compression : {TiffCompression::None, TiffCompression::Deflate, TiffCompression::Lzw}) {
        ImageWriteOptions options;
        options.kind = ImageFileKind::Tiff;
        options.tiffCompression = compression;
        const std::string file = path("noise.tif");
        writeImageFile(picture, file, options);
        const TDIB read = loaded(file);
        ASSERT_EQ(read.Width(), 2000);
        ASSERT_EQ(read.Height(), 100);
        EXPECT_EQ(bytesOfRaster(read), bytesOfRaster(picture)) << int(compression);
    }

    // the same deflate data under the older number of the compression
    ImageWriteOptions deflate;
    deflate.kind = ImageFileKind::Tiff;
    deflate.tiffCompression = TiffCompression::Deflate;
    const TDIB small = test::noise(37, 23, 3);
    writeImageFile(small, path("small.tif"), deflate);
    Bytes file = readWholeFile(path("small.tif"));
    ASSERT_EQ(file[0], 'I');
    const uint32_t directory = uint32_t(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24);
    const int entries = file[directory] | file[directory + 1] << 8;
    bool patched = false;
    for (int i = 0; i < entries; ++i) {
        uint8_t* entry = file.data() + directory + 2 + 12 * i;
        if ((entry[0] | entry[1] << 8) == 259) {
            entry[8] = uint8_t(32946 & 0xFF);
            entry[9] = uint8_t(32946 >> 8);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(bytesOfRaster(loaded(saved("old.tif", file))), bytesOfRaster(small));

    // damaged deflate data ends the picture where it went wrong, never a crash
    for (size_t at = 200; at < file.size(); at += 97) {
        Bytes damaged = file;
        damaged[at] ^= 0x5A;
        loadError(saved("damaged.tif", damaged));
    }
    Bytes cut(file.begin(), file.begin() + ptrdiff_t(file.size() / 2));
    loadError(saved("cut.tif", cut));
}

TEST_F(PictureReadsTest, AJpegCutShortOrDamagedIsAnErrorInTheLibrarysWords)
{
    ImageWriteOptions options;
    options.kind = ImageFileKind::Jpeg;
    const std::string whole = path("whole.jpg");
    writeImageFile(test::noise(96, 80, 5), whole, options);
    const Bytes bytes = readWholeFile(whole);
    EXPECT_EQ(loadError(whole), "");

    for (const size_t keep : {bytes.size() / 20, bytes.size() / 2, bytes.size() - 2}) {
        const std::string cut = saved("cut.jpg", Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(keep)));
        EXPECT_EQ(loadError(cut), "JPEG error #" + std::to_string(JWRN_JPEG_EOF) + ": Premature end of JPEG file")
            << keep << " of " << bytes.size();
        TDIB sample;
        EXPECT_THROW(LoadPictureSample(cut, 16, 16, sample), EJPEG) << keep;
        TPicture picture;
        EXPECT_THROW(LoadPictureCovering(cut, picture, 12, 10), EJPEG) << keep;
    }

    // a marker where scan data should be: the library's words, not a number alone
    Bytes damaged = bytes;
    for (size_t i = damaged.size() / 2; i < damaged.size() - 2; ++i)
        damaged[i] = 0;
    damaged[damaged.size() / 2] = 0xFF;
    damaged[damaged.size() / 2 + 1] = 0xD0 + 5;
    const std::string text = loadError(saved("damaged.jpg", damaged));
    EXPECT_EQ(text.rfind("JPEG error #", 0), 0u) << text;
    EXPECT_NE(text.find("Corrupt JPEG data"), std::string::npos) << text;

    EXPECT_EQ(loadError(saved("text.jpg", {'h', 'e', 'l', 'l', 'o'})),
              "JPEG error #" + std::to_string(JERR_NO_SOI) + ": Not a JPEG file: starts with 0x68 0x65");
}

// A big-endian 32-bit value, as PNG and JPEG headers hold them.
void put32be(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

void pngChunk(Bytes& png, const char* type, const Bytes& data)
{
    put32be(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32be(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// A PNG of 8-bit RGBA or 16-bit RGB pixels, interlaced or not, every
// scanline unfiltered. pixel(x, y, i) gives sample i.
template <class Sample>
Bytes makePng(int width, int height, bool wide, bool interlaced, Sample pixel)
{
    const int channels = wide ? 3 : 4;
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32be(ihdr, uint32_t(width));
    put32be(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {uint8_t(wide ? 16 : 8), uint8_t(wide ? 2 : 6), 0, 0, uint8_t(interlaced ? 1 : 0)});
    pngChunk(png, "IHDR", ihdr);
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = interlaced
        ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
        : std::vector<Pass>{{0, 0, 1, 1}};
    Bytes raw;
    for (const Pass& p : passes) {
        if (p.x0 >= width || p.y0 >= height)
            continue;
        for (int y = p.y0; y < height; y += p.dy) {
            raw.push_back(0);
            for (int x = p.x0; x < width; x += p.dx)
                for (int i = 0; i < channels; ++i) {
                    const int v = pixel(x, y, i);
                    if (wide)
                        raw.push_back(uint8_t(v >> 8));
                    raw.push_back(uint8_t(v));
                }
        }
    }
    uLongf packedBytes = compressBound(uLong(raw.size()));
    Bytes packed(packedBytes);
    compress(packed.data(), &packedBytes, raw.data(), uLong(raw.size()));
    packed.resize(packedBytes);
    pngChunk(png, "IDAT", packed);
    pngChunk(png, "IEND", {});
    return png;
}

// Rows are decoded one at a time into the picture; an interlaced file fills
// each row over several passes, and 16-bit samples keep their high byte.
TEST_F(PictureReadsTest, PngRowsOfEveryPassAndDepthLandWhereTheyBelong)
{
    for (const bool wide : {false, true}) {
        auto sample = [wide](int x, int y, int i) {
            const int v = (x * 37 + y * 91 + i * 53) & 0xFF;
            if (i == 3)
                return (x + y) % 5 == 0 ? 0 : 255;  // some pixels fully transparent
            return wide ? v << 8 | ((x * 7 + i) & 0xFF) : v;
        };
        for (const auto& [w, h] : {std::pair{13, 11}, std::pair{1, 1}, std::pair{3, 9}, std::pair{9, 2}}) {
            const TDIB plain = loaded(saved("plain.png", makePng(w, h, wide, false, sample)));
            const TDIB interlaced = loaded(saved("adam7.png", makePng(w, h, wide, true, sample)));
            ASSERT_EQ(plain.Width(), w);
            ASSERT_EQ(plain.Height(), h);
            EXPECT_EQ(bytesOfRaster(interlaced), bytesOfRaster(plain)) << w << "x" << h << (wide ? " 16-bit" : "");
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = plain.ScanLine(y) + 3 * x;
                    const bool clear = !wide && (x + y) % 5 == 0;
                    const int red = wide ? sample(x, y, 0) >> 8 : sample(x, y, 0);
                    const int blue = wide ? sample(x, y, 2) >> 8 : sample(x, y, 2);
                    ASSERT_EQ(p[2], clear ? 255 : red) << x << "," << y;
                    ASSERT_EQ(p[0], clear ? 255 : blue) << x << "," << y;
                }
        }
    }
}

TEST_F(PictureReadsTest, ASizeRefusalSaysTheLimitInWords)
{
    const std::string limitText = "the picture is 70000 × 70000 pixels, more than the 268 megapixels a picture may have";

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32be(ihdr, 70000);
    put32be(ihdr, 70000);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", Bytes(64, 0));
    EXPECT_EQ(loadError(saved("huge.png", png)), limitText);

    // a small file whose header asks for less than the limit but far more
    // than its bytes can make
    ihdr.clear();
    put32be(ihdr, 16384);
    put32be(ihdr, 16384);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Bytes smaller = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pngChunk(smaller, "IHDR", ihdr);
    pngChunk(smaller, "IDAT", Bytes(4, 0));
    EXPECT_EQ(loadError(saved("forged.png", smaller)), "the picture is 16384 × 16384 pixels, more than a file of " +
                                                           std::to_string(smaller.size()) + " bytes can hold");

    // JPEG: the frame header of a real file made to claim the size
    ImageWriteOptions options;
    options.kind = ImageFileKind::Jpeg;
    writeImageFile(test::noise(16, 16, 1), path("small.jpg"), options);
    Bytes jpeg = readWholeFile(path("small.jpg"));
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1)) {
            // 70000 does not fit the header's 16 bits: 60000 instead
            jpeg[i + 5] = uint8_t(60000 >> 8), jpeg[i + 6] = uint8_t(60000 & 0xFF);
            jpeg[i + 7] = uint8_t(60000 >> 8), jpeg[i + 8] = uint8_t(60000 & 0xFF);
            break;
        }
    EXPECT_EQ(loadError(saved("huge.jpg", jpeg)),
              "the picture is 60000 × 60000 pixels, more than the 268 megapixels a picture may have");

    // BMP: its own, larger limit, beside the reader's own words
    Bytes bmp = {'B', 'M'};
    bmp.resize(14, 0);
    ByteWriter w(bmp);
    w.u32le(40);
    w.i32le(30000);
    w.i32le(30000);
    w.u16le(1);
    w.u16le(24);
    w.zeros(24);
    EXPECT_EQ(loadError(saved("huge.bmp", bmp)), "Bitmap image is not valid: the picture is 30000 × 30000 pixels, "
                                                 "more than the 419 megapixels a picture may have");

    // our own decoders: a Targa at its largest
    Bytes targa = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0x20};
    targa.resize(4096, 0);
    EXPECT_EQ(loadError(saved("huge.tga", targa)),
              "the picture is 65535 × 65535 pixels, more than the 268 megapixels a picture may have");
}

}  // namespace
}  // namespace tsx

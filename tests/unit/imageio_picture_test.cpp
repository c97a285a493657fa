/*
 * Tests picture loading: the format registry and its lookups, how LoadPicture picks a reader by
 * extension and words its errors, that a failed load keeps the previous graphic, JPEG decoding
 * into 24-bit rasters, and TDIB::AssignFrom from several kinds of graphic. The input is built in
 * memory: makeJpeg compresses a gradient with libjpeg, tinyBmp writes a 1x1 24-bit BMP by hand,
 * and loadError turns an expected exception into its message. Each test writes its files under the
 * gtest temp directory and removes them before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imageio/formats.h"
#include "imageio/graphics.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"
#include "raster/errors.h"

using namespace tsx;

namespace {

// TempDir ends in a path separator, so the prefixed name is appended directly.
std::string temp(const std::string& name) { return std::string(::testing::TempDir()) + "tsx_pic_" + name; }

// A JPEG made with libjpeg's compressor: a gradient, in colour or grey.
std::vector<uint8_t> makeJpeg(int w, int h, bool grey, int quality = 95)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates this buffer and sets size as data is written; the bytes are copied
    // out and the buffer is released with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Sized for three components even for grey, where only the first w bytes are used.
    std::vector<uint8_t> row(size_t(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < w; ++x) {
            if (grey) {
                // With w = 64 the greys run 0, 4, ..., 252; past 64 columns the value would wrap.
                row[size_t(x)] = uint8_t(x * 4);
            } else {
                row[size_t(3 * x)] = uint8_t(200);  // red
                // Green rises with the row: row 20 gets 40.
                row[size_t(3 * x + 1)] = uint8_t(y * 2);
                row[size_t(3 * x + 2)] = uint8_t(40);
            }
        }
        // jpeg_write_scanlines takes an array of row pointers, here an array of one.
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

// A 14-byte file header whose size, reserved and offset fields are left zero, then a 40-byte info
// header: width 1, height 1, one plane, 24 bits, and 24 zero bytes for compression, image size,
// resolutions and colour counts.
std::vector<uint8_t> tinyBmp(uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u8('B');
    w.u8('M');
    w.zeros(12);
    w.u32le(40);
    w.i32le(1);
    w.i32le(1);
    w.u16le(1);
    w.u16le(24);
    w.zeros(24);
    // One pixel in blue, green, red order, plus a padding byte that rounds the row up to 4 bytes.
    const uint8_t px[4] = {b, g, r, 0};
    w.bytes(px, 4);
    return out;
}

// Returns the message of an exception of type E, or "(loaded)" if the load succeeds; an exception
// of any other type escapes and fails the test.
template <class E>
std::string loadError(const std::string& path, TPicture& picture)
{
    try {
        LoadPicture(path, picture);
    } catch (const E& e) {
        return e.what();
    }
    return "(loaded)";
}

}  // namespace

// "dib" is listed twice, at index 4 as TDIB and again at index 31, and Find, which ignores case,
// returns TBitmap rather than entry 4.
TEST(FormatRegistry, AllEntriesInOrderAndNewestWins)
{
    const auto& entries = fileFormats().Entries();
    // the classic 35, then the photo formats of newer libraries
    ASSERT_EQ(entries.size(), 40u);
    const char* order[] = {"wmf", "emf", "ico", "bmp", "dib", "jpeg", "jpg", "win", "vst", "vda", "tiff", "tif",
                           "tga", "sgi", "scr", "rpf", "rle", "rla", "rgba", "rgb", "psd", "ppm", "pgm", "pbm",
                           "pic", "pcx", "pdd", "pcd", "pcc", "icb", "gif", "dib", "cut", "cel", "bw"};
    // Only the first 35 entries are checked by name.
    for (size_t i = 0; i < 35; ++i)
        EXPECT_EQ(entries[i].extension, order[i]) << i;
    EXPECT_EQ(entries[4].className, "TDIB");
    EXPECT_EQ(entries[4].description, "Device Independent Bitmap");
    EXPECT_EQ(fileFormats().Find("DIB")->className, "TBitmap");
    EXPECT_EQ(fileFormats().Find("Jpg")->className, "TJPEGImage");
    EXPECT_EQ(fileFormats().Find("jxl"), nullptr);
    EXPECT_EQ(fileFormats().Find(""), nullptr);

    // The extension is the text after the last dot of the final path component, case kept; a dot
    // only in a folder name, or a dot at the very end, gives an empty extension.
    EXPECT_EQ(extractExtension("/home/a/photo.JPG"), "JPG");
    EXPECT_EQ(extractExtension("/home/a/old.photos/image"), "");
    EXPECT_EQ(extractExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(extractExtension("name."), "");
}

TEST(LoadPicture, ExtensionsAndTheirErrors)
{
    TPicture picture;
    // the extension is looked at once the file is known to be there
    const std::string folder = temp("old.photos");
    std::filesystem::create_directories(folder);
    const std::string noExtension = folder + "/image", jxl = temp("image.jxl"), upperJxl = temp("image.JXL");
    for (const std::string& f : {noExtension, jxl, upperJxl})
        writeWholeFile(f, tinyBmp(1, 2, 3));
    // An empty extension is still shown with its dot, as "(.)".
    EXPECT_EQ(loadError<EInvalidGraphic>(noExtension, picture), "Unknown picture file extension (.)");
    EXPECT_EQ(loadError<EInvalidGraphic>(jxl, picture), "Unknown picture file extension (.jxl)");
    EXPECT_EQ(loadError<EInvalidGraphic>(upperJxl, picture), "Unknown picture file extension (.JXL)");
    // A missing file raises EFOpenError rather than an extension error.
    EXPECT_EQ(loadError<EFOpenError>("/nonexistent/a.bmp", picture),
              "Cannot open file /nonexistent/a.bmp: it does not exist");
    std::filesystem::remove_all(folder);
    std::remove(jxl.c_str());
    std::remove(upperJxl.c_str());

    // a .dib file holding an ordinary BMP, and upper-case extensions
    const std::string dib = temp("blue.DIB");
    writeWholeFile(dib, tinyBmp(255, 0, 0));
    LoadPicture(dib, picture);
    ASSERT_EQ(picture.Width(), 1);
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TBitmap");
    // Byte 0 of the row is blue, written as 255.
    EXPECT_EQ(picture.Bitmap().Dib().ScanLine(0)[0], 255);

    // an empty .bmp is no picture, nor is an icon: both are errors naming the file
    const std::string empty = temp("empty.bmp");
    writeWholeFile(empty, {});
    EXPECT_EQ(loadError<EInvalidGraphic>(empty, picture), empty + ": the file is empty");
    const std::string icon = temp("x.ico");
    // Six bytes that make an icon header.
    writeWholeFile(icon, {0, 0, 1, 0, 1, 0});
    EXPECT_EQ(loadError<EInvalidGraphic>(icon, picture), icon + ": pictures of this kind are not read");
    EXPECT_EQ(picture.Width(), 1) << "the picture keeps what it had";

    for (const std::string& f : {dib, empty, icon})
        std::remove(f.c_str());
}

TEST(LoadPicture, FailureKeepsThePreviousPicture)
{
    TPicture picture;
    const std::string good = temp("good.bmp");
    writeWholeFile(good, tinyBmp(1, 2, 3));
    LoadPicture(good, picture);
    const TGraphic* before = picture.Graphic();

    const std::string badBmp = temp("bad.bmp");
    // A BMP whose signature is "XY" instead of "BM".
    writeWholeFile(badBmp, {'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(loadError<EInvalidGraphic>(badBmp, picture), "Bitmap image is not valid");
    EXPECT_EQ(picture.Graphic(), before);

    // a JPEG whose header reads but whose data does not decode
    std::vector<uint8_t> jpeg = makeJpeg(64, 64, false);
    // Everything from the middle up to the last two bytes, the end marker, becomes 0xFF.
    for (size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i)
        jpeg[i] = 0xFF;
    jpeg[jpeg.size() / 2 + 1] = 0xC4;  // a marker where the scan data was
    const std::string badJpeg = temp("bad.jpg");
    writeWholeFile(badJpeg, jpeg);
    const std::string text = loadError<EJPEG>(badJpeg, picture);
    // rfind with position 0 tests that the text starts with the prefix.
    EXPECT_EQ(text.rfind("JPEG error #", 0), 0u) << text;
    EXPECT_EQ(picture.Graphic(), before);
    // Byte 2 is the red of tinyBmp(1, 2, 3), so the first picture's pixels are still there.
    EXPECT_EQ(picture.Bitmap().Dib().ScanLine(0)[2], 3);

    const std::string notJpeg = temp("text.jpeg");
    writeWholeFile(notJpeg, {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(loadError<EJPEG>(notJpeg, picture).rfind("JPEG error #", 0), 0u);
    EXPECT_EQ(picture.Graphic(), before);

    for (const std::string& f : {good, badBmp, badJpeg, notJpeg})
        std::remove(f.c_str());
}

TEST(LoadPicture, JpegColourAndGreyDecodeTo24Bits)
{
    TPicture picture;
    const std::string colour = temp("colour.JPG");
    writeWholeFile(colour, makeJpeg(40, 30, false));
    LoadPicture(colour, picture);
    ASSERT_EQ(picture.Width(), 40);
    ASSERT_EQ(picture.Height(), 30);
    const TDIB& c = picture.Bitmap().Dib();
    EXPECT_EQ(c.BitCount(), 24);
    // Pixel (10, 20): makeJpeg set red 200, green 20 * 2 = 40 and blue 40, stored here as blue,
    // green, red.
    const uint8_t* p = c.ScanLine(20) + 3 * 10;
    EXPECT_NEAR(p[2], 200, 4);  // stored blue, green, red
    EXPECT_NEAR(p[1], 40, 4);
    EXPECT_NEAR(p[0], 40, 4);

    const std::string grey = temp("grey.jpg");
    writeWholeFile(grey, makeJpeg(64, 8, true));
    LoadPicture(grey, picture);
    const TDIB& g = picture.Bitmap().Dib();
    ASSERT_EQ(g.BitCount(), 24);
    int worst = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            // A grey JPEG is expanded to three equal bytes per pixel.
            const uint8_t* q = g.ScanLine(y) + 3 * x;
            ASSERT_EQ(q[0], q[1]);
            ASSERT_EQ(q[1], q[2]);
            worst = std::max(worst, std::abs(int(q[0]) - x * 4));
        }
    EXPECT_LE(worst, 8);  // 236 grey levels, dithered

    // A TJPEGImage on its own reports the header's size and kind; libjpeg's defaults give a
    // baseline, not progressive, file.
    TJPEGImage header;
    const std::vector<uint8_t> bytes = makeJpeg(17, 9, true);
    header.LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(header.Width(), 17);
    EXPECT_TRUE(header.Grayscale());
    EXPECT_FALSE(header.ProgressiveEncoding());
    std::remove(colour.c_str());
    std::remove(grey.c_str());
}

TEST(DibAssign, FromPicturesAndGraphics)
{
    TDIB dib;
    dib.Allocate(24, 24, 24);
    dib.RowPointer(0)[0] = 9;
    TBitmap emptyBitmap;
    // The cast chooses the overload taking a graphic.
    dib.AssignFrom(static_cast<const TGraphic*>(&emptyBitmap));
    EXPECT_EQ(dib.Width(), 24);  // an empty bitmap leaves the raster alone
    EXPECT_EQ(dib.ScanLine(0)[0], 9);

    TPicture picture;
    // Asking the picture for its bitmap makes that bitmap its graphic, as the next assignment
    // shows.
    picture.Bitmap().Dib().Allocate(2, 2, 24);
    picture.Bitmap().Dib().RowPointer(1)[0] = 5;
    dib.AssignFrom(picture.Graphic());
    EXPECT_EQ(dib.Width(), 2);
    EXPECT_EQ(dib.ScanLine(1)[0], 5);

    TPicture none;
    // A picture that was never given a graphic empties the raster.
    dib.AssignFrom(none.Graphic());
    EXPECT_TRUE(dib.IsEmpty());

    // a JPEG graphic is drawn into a 24-bit raster of its size
    TJPEGImage jpeg;
    const std::vector<uint8_t> bytes = makeJpeg(8, 8, true);
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    dib.AssignFrom(static_cast<const TGraphic*>(&jpeg));
    EXPECT_EQ(dib.Width(), 8);
    EXPECT_EQ(dib.BitCount(), 24);
}

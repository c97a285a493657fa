// Every file of the public suites our decoders cover, loaded the way the
// program loads it (by extension, then widened to 24 bits) and compared with
// its reference rendering, or checked for the expected error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "imageio/picture.h"
#include "raster/byte_io.h"
#include "raster/errors.h"

namespace tsx {
namespace {

// The trailing slash lets each case's relative path be appended directly; the macro is a string
// literal, so it concatenates with the suffix at compile time.
const std::string kRoot = TESSERIX_SOURCE_DIR "/../shared/testdata/formats/";

// Selects which checks the test body runs once the picture has been loaded or the load has thrown.
enum class Outcome {
    Matches,   // decodes and equals the reference within the tolerance
    // The size in detail is written as "WIDTHxHEIGHT", for example "16x16", and is compared with
    // the loaded picture's width and height.
    Decodes,   // decodes to a picture (of the size in detail, when one is given); no reference to compare
    Empty,     // decodes to an empty picture
    // A failure is any std::exception out of LoadPicture, and its what() text is compared exactly
    // with detail when detail is not empty.
    Fails,     // raises; the message is checked when one is given
};

// One entry per suite file; its position in kCases becomes the numeric prefix of the generated
// test name.
struct Case {
    // The path is relative to kRoot.
    const char* file;
    Outcome outcome;
    // The meaning of detail depends on outcome: a reference path relative to kRoot for Matches, a
    // size for Decodes, an error text for Fails, and empty to skip that check.
    const char* detail = "";  // reference file, or expected message
    // This is the largest allowed absolute difference per colour channel, used only by Matches,
    // and 0 demands identical bytes. A tolerance of 1 absorbs rounding when 16-bit samples are cut
    // to 8 bits.
    int tolerance = 0;
};

// rgb holds width × height × 3 bytes, in R, G, B order, row by row from the top.
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The references are binary P6 files with maximum 255 (or 65535: high bytes).
Ppm readReference(const std::string& path)
{
    // The whole reference is held in memory and parsed by index; at is the read position shared
    // with the number lambda.
    const std::vector<uint8_t> bytes = readWholeFile(path);
    Ppm p;
    // Skips the two-byte magic, for example "P6", whose second byte is checked below.
    size_t at = 2;
    // Reads the next decimal header field, skipping whitespace and '#' comments before it.
    auto number = [&] {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            // A comment runs to the end of its line; the newline itself is then skipped as
            // whitespace on the next pass.
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else
                ++at;
        }
        // If no digit follows, the result is 0 and at does not move.
        int v = 0;
        while (at < bytes.size() && std::isdigit(bytes[at]))
            v = v * 10 + (bytes[at++] - '0');
        return v;
    };
    // A '5' in the magic marks greyscale data with one sample per pixel; every other magic is read
    // as three samples.
    const bool grey = bytes[1] == '5';
    // Width, height and maximum are read in that order, as the header lays them out.
    p.width = number();
    p.height = number();
    const int maxValue = number();
    // Exactly one whitespace byte separates the maximum from the samples, so a single step
    // suffices. Skipping more could eat a sample byte that happens to be whitespace.
    ++at;
    // Above 255 each sample takes two bytes, and scaling the index by 2 lands on the first of the
    // pair, the high byte. For example, in 16-bit RGB pixel 2, channel 1 is read at at + (2×3+1)×2
    // = at + 14.
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    const size_t channels = grey ? 1 : 3;
    // Three bytes are always stored per pixel. For grey data the offset ignores c, so the single
    // sample is repeated as R, G and B. bytes.at throws std::out_of_range if the file holds fewer
    // samples than the header promises.
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i)
        for (size_t c = 0; c < 3; ++c)
            p.rgb.push_back(bytes.at(at + (i * channels + (grey ? 0 : c)) * sampleBytes));
    return p;
}

// Channels outside the tolerance, as "x,y" of the first one and the count.
std::string compare(const TDIB& dib, const Ppm& ref, int tolerance)
{
    // A size mismatch returns at once with both sizes, for example "size 10x8, reference 16x16",
    // and no pixels are compared.
    if (dib.Width() != ref.width || dib.Height() != ref.height)
        return "size " + std::to_string(dib.Width()) + "x" + std::to_string(dib.Height()) + ", reference "
            + std::to_string(ref.width) + "x" + std::to_string(ref.height);
    // Counts channels, not pixels, so one pixel off in all three channels adds 3.
    size_t bad = 0;
    std::string first;
    for (int y = 0; y < dib.Height(); ++y) {
        // The raster is read as 3 bytes per pixel, which holds because the caller asserts 24 bits
        // first.
        const uint8_t* row = dib.ScanLine(y);
        for (int x = 0; x < dib.Width(); ++x) {
            // The reference is indexed by its own width, which equals the raster's width after the
            // size check above.
            const uint8_t* want = &ref.rgb[(size_t(y) * size_t(ref.width) + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c) {
                // The raster stores pixels as B, G, R, so channel c of the reference (R, G, B)
                // sits at byte 2 − c. For example, red of pixel x = 1 is row[5].
                if (std::abs(int(row[3 * x + 2 - c]) - int(want[c])) > tolerance) {
                    // Only the first differing channel's position is recorded; later ones are just
                    // counted.
                    if (bad++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
    }
    // An empty string means every channel lies within the tolerance, which lets the test compare
    // the result with "" and print the mismatch text on failure. A failing result reads like "5
    // channels differ, first at 3,7".
    return bad == 0 ? "" : std::to_string(bad) + " channels differ, first at " + first;
}

// The same file name can appear in several directories, for example rgb-3c-16b.tiff, and the index
// prefix in caseName keeps the test names apart. Reordering entries renames the tests.
const Case kCases[] = {
    // GIF
    {"gif-test-suite/animated_loop.gif", Outcome::Matches, "gif-test-suite/reference/animated_loop-0.ppm"},
    {"gif-test-suite/animated_loop_interlaced.gif", Outcome::Matches, "gif-test-suite/reference/animated_loop_interlaced-0.ppm"},
    {"gif-test-suite/animated_loop_variable_delay.gif", Outcome::Matches, "gif-test-suite/reference/animated_loop_variable_delay-0.ppm"},
    {"gif-test-suite/animated_noloop.gif", Outcome::Matches, "gif-test-suite/reference/animated_noloop-0.ppm"},
    {"gif-test-suite/animated_transparent_firstframerestoreprev_loop.gif", Outcome::Decodes},
    {"gif-test-suite/animated_transparent_frame_norestore_loop.gif", Outcome::Decodes},
    {"gif-test-suite/animated_transparent_frame_restorebackground_loop.gif", Outcome::Decodes},
    {"gif-test-suite/animated_transparent_frame_restoreprev_loop.gif", Outcome::Decodes},
    {"gif-test-suite/animated_transparent_loop.gif", Outcome::Decodes},
    {"gif-test-suite/animated_transparent_loop_frames_out_of_bounds.gif", Outcome::Decodes},
    {"gif-test-suite/animated_transparent_restoreprev_loop.gif", Outcome::Decodes},
    {"gif-test-suite/static_nontransparent.gif", Outcome::Decodes},
    {"gif-test-suite/static_transparent.gif", Outcome::Decodes},
    // the first image is smaller than the screen: the picture has the image's size, the references the screen's
    {"image-rs/images/gif/anim/any-disposal.gif", Outcome::Decodes},
    {"image-rs/images/gif/anim/border_touching_layers.gif", Outcome::Decodes},
    {"image-rs/images/gif/anim/interlaced.gif", Outcome::Matches, "image-rs/reference/gif/anim/interlaced.gif.ppm"},
    {"image-rs/images/gif/anim/issue_1455_undersized.gif", Outcome::Decodes},
    {"image-rs/images/gif/anim/large-gif-anim-combine.gif", Outcome::Decodes},
    {"image-rs/images/gif/anim/large-gif-anim-full-frame-replace.gif", Outcome::Decodes},
    {"image-rs/images/gif/anim/mixed-disposal.gif", Outcome::Decodes},
    {"image-rs/images/gif/anim/oob.gif", Outcome::Decodes, "16x16"},
    {"image-rs/images/gif/simple/alpha_gif_a.gif", Outcome::Decodes},
    {"image-rs/images/gif/simple/issue_1455_oversized.gif", Outcome::Decodes, "16x16"},
    {"image-rs/images/gif/simple/sample_1.gif", Outcome::Matches, "image-rs/reference/gif/simple/sample_1.gif.ppm"},
    {"pillow/gif/background_outside_palette.gif", Outcome::Decodes},
    {"pillow/gif/chi.gif", Outcome::Decodes},
    {"pillow/gif/comment_after_only_frame.gif", Outcome::Decodes},
    {"pillow/gif/decompression_bomb.gif", Outcome::Fails, "Not a valid GIF file."},
    {"pillow/gif/dispose_none.gif", Outcome::Decodes},
    {"pillow/gif/first_frame_transparency.gif", Outcome::Decodes},
    {"pillow/gif/hopper.gif", Outcome::Decodes},
    {"pillow/gif/hopper_zero_comment_subblocks.gif", Outcome::Decodes},
    {"pillow/gif/no_palette.gif", Outcome::Decodes, "1x1"},
    {"pillow/gif/test.colors.gif", Outcome::Decodes},
    {"pillow/gif/test_extents.gif", Outcome::Decodes},
    {"pillow/gif/text_mono.gif", Outcome::Decodes},
    {"pillow/gif/transparent.gif", Outcome::Decodes},
    {"pillow/gif/zero_width.gif", Outcome::Fails, "Not a valid GIF file."},
    // PCX
    {"pillow/pcx/01r_00.pcx", Outcome::Decodes},
    {"pillow/pcx/odd_stride.pcx", Outcome::Decodes},
    {"pillow/pcx/ossfuzz-4836216264589312.pcx", Outcome::Fails, "PCX: wrong pixel format"},
    {"pillow/pcx/p_4_planes.pcx", Outcome::Decodes},
    {"pillow/pcx/pil184.pcx", Outcome::Decodes},
    // the portable family
    {"pillow/pnm/16_bit_binary.pgm", Outcome::Decodes},
    {"pillow/pnm/courB08.pbm", Outcome::Fails, "Not a valid ppm file."},
    {"pillow/pnm/hopper.pnm", Outcome::Fails, "Unknown picture file extension (.pnm)"},
    // an older rendering of the picture than the reference
    {"pillow/pnm/hopper.ppm", Outcome::Decodes},
    {"pillow/pnm/hopper_16bit.pgm", Outcome::Decodes},
    {"pillow/pnm/hopper_16bit_plain.pgm", Outcome::Decodes},
    {"pillow/pnm/hopper_1bit.pbm", Outcome::Decodes},
    {"pillow/pnm/hopper_1bit_plain.pbm", Outcome::Decodes},
    {"pillow/pnm/hopper_8bit.pgm", Outcome::Decodes},
    {"pillow/pnm/hopper_8bit.ppm", Outcome::Matches, "pillow/reference/hopper.ppm"},
    {"pillow/pnm/hopper_8bit_plain.pgm", Outcome::Decodes},
    {"pillow/pnm/hopper_8bit_plain.ppm", Outcome::Matches, "pillow/reference/hopper.ppm"},
    {"pillow/pnm/negative_size.ppm", Outcome::Fails},
    {"image-rs/images/pbm/images/issue-794.pbm", Outcome::Decodes, "10x10"},
    {"image-rs/images/pbm/images/narrow.pbm", Outcome::Matches, "image-rs/reference/pbm/images/narrow.pbm.ppm"},
    {"libtiff/minisblack-1c-8b.pgm", Outcome::Decodes},
    {"libtiff/miniswhite-1c-1b.pbm", Outcome::Decodes},
    {"libtiff/rgb-3c-8b.ppm", Outcome::Decodes},
    // Photoshop
    {"pillow/psd/combined_larger_than_size.psd", Outcome::Fails, "Stream read error"},
    {"pillow/psd/five_channels.psd", Outcome::Decodes},
    // saved with slightly different colours: near the reference, never far from it
    {"pillow/psd/hopper.psd", Outcome::Matches, "pillow/reference/hopper.ppm", 48},
    {"pillow/psd/hopper_merged.psd", Outcome::Matches, "pillow/reference/hopper.ppm", 48},
    {"pillow/psd/negative_layer_count.psd", Outcome::Decodes},
    {"pillow/psd/negative_top_left_layer.psd", Outcome::Decodes},
    {"pillow/psd/psd-oob-write-overflow.psd", Outcome::Decodes, "10x10"},
    {"pillow/psd/psd-oob-write-x.psd", Outcome::Decodes, "1x1"},
    {"pillow/psd/psd-oob-write-y.psd", Outcome::Decodes, "1x1"},
    {"pillow/psd/psd-oob-write.psd", Outcome::Decodes, "100x100"},
    {"pillow/psd/rgba.psd", Outcome::Decodes},
    // SGI
    {"pillow/sgi/crash-6b7f2244da6d0ae297ee0754a424213444e92778.sgi", Outcome::Fails, "Stream read error"},
    {"pillow/sgi/crash-754d9c7ec485ffb76a90eeaab191ef69a2a3a3cd.sgi", Outcome::Decodes, "1x1"},
    {"pillow/sgi/hopper.bw", Outcome::Decodes},
    // the SGI files hold the same older rendering as hopper.ppm
    {"pillow/sgi/hopper.rgb", Outcome::Matches, "pillow/pnm/hopper.ppm"},
    {"pillow/sgi/hopper.sgi", Outcome::Matches, "pillow/pnm/hopper.ppm"},
    {"pillow/sgi/hopper16.rgb", Outcome::Matches, "pillow/pnm/hopper.ppm", 1},
    {"pillow/sgi/ossfuzz-5730089102868480.sgi", Outcome::Decodes, "1x1"},
    {"pillow/sgi/transparent.sgi", Outcome::Decodes},
    // Targa
    {"pillow/tga/200x32_p_bl_raw_origin.tga", Outcome::Matches, "pillow/tga/common/200x32_p.ppm"},
    {"pillow/tga/common/1x1_l_bl_raw.tga", Outcome::Matches, "pillow/tga/common/1x1_l.ppm"},
    {"pillow/tga/common/1x1_l_bl_rle.tga", Outcome::Matches, "pillow/tga/common/1x1_l.ppm"},
    {"pillow/tga/common/1x1_l_tl_raw.tga", Outcome::Matches, "pillow/tga/common/1x1_l.ppm"},
    {"pillow/tga/common/1x1_l_tl_rle.tga", Outcome::Matches, "pillow/tga/common/1x1_l.ppm"},
    {"pillow/tga/common/200x32_l_bl_raw.tga", Outcome::Matches, "pillow/tga/common/200x32_l.ppm"},
    {"pillow/tga/common/200x32_l_bl_rle.tga", Outcome::Matches, "pillow/tga/common/200x32_l.ppm"},
    {"pillow/tga/common/200x32_l_tl_raw.tga", Outcome::Matches, "pillow/tga/common/200x32_l.ppm"},
    {"pillow/tga/common/200x32_l_tl_rle.tga", Outcome::Matches, "pillow/tga/common/200x32_l.ppm"},
    {"pillow/tga/common/200x32_la_bl_raw.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_la_bl_rle.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_la_tl_raw.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_la_tl_rle.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_p_bl_raw.tga", Outcome::Matches, "pillow/tga/common/200x32_p.ppm"},
    {"pillow/tga/common/200x32_p_bl_rle.tga", Outcome::Matches, "pillow/tga/common/200x32_p.ppm"},
    {"pillow/tga/common/200x32_p_tl_raw.tga", Outcome::Matches, "pillow/tga/common/200x32_p.ppm"},
    {"pillow/tga/common/200x32_p_tl_rle.tga", Outcome::Matches, "pillow/tga/common/200x32_p.ppm"},
    {"pillow/tga/common/200x32_rgb_bl_raw.tga", Outcome::Matches, "pillow/tga/common/200x32_rgb.ppm"},
    {"pillow/tga/common/200x32_rgb_bl_rle.tga", Outcome::Matches, "pillow/tga/common/200x32_rgb.ppm"},
    {"pillow/tga/common/200x32_rgb_tl_raw.tga", Outcome::Matches, "pillow/tga/common/200x32_rgb.ppm"},
    {"pillow/tga/common/200x32_rgb_tl_rle.tga", Outcome::Matches, "pillow/tga/common/200x32_rgb.ppm"},
    {"pillow/tga/common/200x32_rgba_bl_raw.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_rgba_bl_rle.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_rgba_tl_raw.tga", Outcome::Decodes},
    {"pillow/tga/common/200x32_rgba_tl_rle.tga", Outcome::Decodes},
    {"pillow/tga/cross_scan_line.tga", Outcome::Decodes},
    {"pillow/tga/cross_scan_line_truncated.tga", Outcome::Decodes, "64x64"},
    {"pillow/tga/la.tga", Outcome::Decodes},
    {"pillow/tga/p_16.tga", Outcome::Decodes},
    {"pillow/tga/p_8.tga", Outcome::Fails, "Stream read error"},
    {"pillow/tga/rgb32rle.tga", Outcome::Decodes},
    {"pillow/tga/rgb32rle_bottom_right.tga", Outcome::Decodes},
    {"pillow/tga/rgb32rle_top_right.tga", Outcome::Decodes},
    {"pillow/tga/rgba16.tga", Outcome::Decodes},
    {"pillow/tga/tga_id_field.tga", Outcome::Decodes},
    // TIFF
    {"pillow/tiff/12bit.cropped.tif", Outcome::Fails, "TIFF: unsupported pixel layout"},
    {"pillow/tiff/16bit.MM.cropped.tif", Outcome::Decodes},
    {"pillow/tiff/16bit.cropped.tif", Outcome::Decodes},
    {"pillow/tiff/compression.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"pillow/tiff/copyleft.tiff", Outcome::Decodes},
    {"pillow/tiff/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", Outcome::Fails},
    {"pillow/tiff/crash-86214e58da443d2b80820cff9677a38a33dcbbca.tif", Outcome::Fails},
    {"pillow/tiff/hopper.Lab.tif", Outcome::Decodes},
    {"pillow/tiff/hopper.tif", Outcome::Matches, "pillow/reference/hopper.ppm"},
    {"pillow/tiff/hopper2.tif", Outcome::Fails, "TIFF: unsupported pixel layout"},
    {"pillow/tiff/hopper4.tif", Outcome::Decodes},
    {"pillow/tiff/hopper4I.tif", Outcome::Decodes},
    {"pillow/tiff/hopper4IR.tif", Outcome::Decodes},
    {"pillow/tiff/hopper4R.tif", Outcome::Decodes},
    {"pillow/tiff/hopper_bigtiff.tif", Outcome::Fails, "Invalid TIFF file."},
    {"pillow/tiff/hopper_g4.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"pillow/tiff/hopper_gray_4bpp.tif", Outcome::Decodes},
    {"pillow/tiff/hopper_jpg.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"pillow/tiff/hopper_lzw.tif", Outcome::Matches, "pillow/reference/hopper.ppm"},
    {"pillow/tiff/lab-green.tif", Outcome::Decodes},
    {"pillow/tiff/lab-red.tif", Outcome::Decodes},
    {"pillow/tiff/lab.tif", Outcome::Decodes},
    {"pillow/tiff/libtiff_segfault.tif", Outcome::Fails},
    {"pillow/tiff/multipage.tiff", Outcome::Decodes},
    {"pillow/tiff/oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", Outcome::Fails, "Stream read error"},
    {"pillow/tiff/pil136.tiff", Outcome::Decodes},
    {"pillow/tiff/pil168.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"pillow/tiff/seek_too_large.tif", Outcome::Fails},
    {"pillow/tiff/separate_planar_extra_samples.tiff", Outcome::Decodes, "50x50"},
    {"pillow/tiff/tiff_16bit_RGB.tiff", Outcome::Fails},
    {"pillow/tiff/tiff_16bit_RGBa.tiff", Outcome::Decodes},
    {"pillow/tiff/tiff_strip_planar_lzw.tiff", Outcome::Decodes},
    {"pillow/tiff/tiff_strip_raw.tif", Outcome::Decodes},
    {"pillow/tiff/tiff_tiled_raw.tif", Outcome::Fails, "Invalid TIFF file."},
    {"libtiff/32bpp-None-jpeg.tiff", Outcome::Decodes},
    {"libtiff/32bpp-None.tiff", Outcome::Decodes},
    {"libtiff/custom_dir_EXIF_GPS.tiff", Outcome::Decodes},
    {"libtiff/deflate-last-strip-extra-data.tiff", Outcome::Decodes, "500x500"},
    {"libtiff/logluv-3c-16b.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/lzw-single-strip.tiff", Outcome::Decodes},
    {"libtiff/minisblack-1c-16b.tiff", Outcome::Matches, "libtiff/minisblack-1c-8b.pgm", 1},
    {"libtiff/minisblack-1c-8b.tiff", Outcome::Matches, "libtiff/minisblack-1c-8b.pgm"},
    {"libtiff/minisblack-2c-8b-alpha.tiff", Outcome::Decodes},
    {"libtiff/miniswhite-1c-1b.g3", Outcome::Fails, "Unknown picture file extension (.g3)"},
    {"libtiff/miniswhite-1c-1b.tiff", Outcome::Decodes},
    {"libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/ojpeg_single_strip_no_rowsperstrip.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/ojpeg_zackthecat_subsamp22_single_strip.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/palette-1c-1b.tiff", Outcome::Decodes},
    {"libtiff/palette-1c-4b.tiff", Outcome::Decodes},
    {"libtiff/palette-1c-8b.tiff", Outcome::Decodes},
    {"libtiff/quad-lzw-compat.tiff", Outcome::Decodes, "512x384"},
    {"libtiff/quad-tile.jpg.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/rgb-3c-16b.tiff", Outcome::Matches, "libtiff/rgb-3c-16b.ppm", 1},
    {"libtiff/rgb-3c-8b.tiff", Outcome::Matches, "libtiff/rgb-3c-8b.ppm"},
    {"libtiff/test_float64_predictor2_be_lzw.tif", Outcome::Fails, "TIFF: unsupported pixel layout"},
    {"libtiff/test_float64_predictor2_le_lzw.tif", Outcome::Fails, "TIFF: unsupported pixel layout"},
    {"libtiff/test_ifd_loop_subifd.tif", Outcome::Decodes},
    {"libtiff/test_ifd_loop_to_first.tif", Outcome::Decodes},
    {"libtiff/test_ifd_loop_to_self.tif", Outcome::Decodes},
    {"libtiff/test_two_ifds.tif", Outcome::Decodes},
    {"libtiff/testfax3_bug54_1dnoEOL.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/testfax3_bug_513.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/testfax4.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"libtiff/tiff_with_subifd_chain.tif", Outcome::Fails, "Invalid TIFF file."},
    {"libtiff/webp_lossless_rgba_alpha_fully_opaque.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"image-rs/bad/tiff/TODO hpredict_cmyk.tiff", Outcome::Decodes, "32x32"},
    {"image-rs/images/tiff/testsuite/cmyk_u8_edge_case.tif", Outcome::Decodes},
    {"image-rs/images/tiff/testsuite/cmyk_u8_trunc_case.tif", Outcome::Decodes},
    {"image-rs/images/tiff/testsuite/fax4.tiff", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"image-rs/images/tiff/testsuite/hpredict.tiff", Outcome::Decodes},
    {"image-rs/images/tiff/testsuite/hpredict_packbits.tiff", Outcome::Decodes},
    {"image-rs/images/tiff/testsuite/l1.tiff", Outcome::Matches, "image-rs/reference/tiff/testsuite/l1.tiff.ppm"},
    {"image-rs/images/tiff/testsuite/l1_xmp.tiff", Outcome::Decodes},
    {"image-rs/images/tiff/testsuite/mandrill.tiff", Outcome::Matches, "image-rs/reference/tiff/testsuite/mandrill.tiff.ppm"},
    {"image-rs/images/tiff/testsuite/planar.tiff", Outcome::Matches, "image-rs/reference/tiff/testsuite/planar.tiff.ppm"},
    {"image-rs/images/tiff/testsuite/rgb-3c-16b.tiff", Outcome::Matches, "image-rs/reference/tiff/testsuite/rgb-3c-16b.tiff.ppm", 1},
    {"image-rs/images/tiff/testsuite/rgb32f_bw.tiff", Outcome::Fails, "TIFF: unsupported pixel layout"},
    {"image-rs/images/tiff/testsuite/rgb32f_color.tiff", Outcome::Fails, "TIFF: unsupported pixel layout"},
    {"image-rs/images/tiff/testsuite/ycbcr_jpeg_8bit.tif", Outcome::Fails, "TIFF: Unknown compression scheme"},
    {"image-rs/images/tiff/testsuite/ycbcr_lzw_broken.tif", Outcome::Decodes, "601x81"},
    {"image-rs/images/tiff/testsuite/ycbcr_lzw_bt709.tif", Outcome::Decodes},
};

// This is an empty fixture whose only role is to carry Case as the test parameter.
class SuiteFiles : public ::testing::TestWithParam<Case> {};

// Loads one suite file through the program's loader, times the load, then checks the case's
// outcome.
TEST_P(SuiteFiles, DecodeAsTheSuiteExpects)
{
    const Case& c = GetParam();
    // If the whole data tree is absent, every case is skipped rather than failed. Once the tree
    // exists, a single missing file is a failure.
    if (!std::filesystem::exists(kRoot))
        GTEST_SKIP() << "public test images not found at " << kRoot;
    const std::string path = kRoot + c.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;

    // The picture stays default-constructed if loading throws, and the Fails message prints its
    // width and height.
    TPicture picture;
    std::string error;
    // The timer covers only LoadPicture, including loads that end in an exception.
    const auto start = std::chrono::steady_clock::now();
    // Catching std::exception turns every failure into text, so one switch can check both
    // successes and failures.
    try {
        LoadPicture(path, picture);
    } catch (const std::exception& e) {
        error = e.what();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This is an EXPECT rather than an ASSERT, so a slow load still has its outcome checked.
    EXPECT_LT(seconds, 5.0) << "decoding took too long";

    switch (c.outcome) {
    case Outcome::Matches: {
        // ASSERTs here end the case early, so a failed load never reaches the raster access or the
        // comparison below.
        ASSERT_EQ(error, "");
        ASSERT_NE(picture.Width(), 0);
        // The comparison needs a pixel raster, and a null one is reported by the next assertion
        // instead of being dereferenced.
        const TDIB* dib = picture.Graphic()->PixelRaster();
        ASSERT_NE(dib, nullptr);
        // compare reads three bytes per pixel, so any other bit depth is rejected here rather than
        // misread.
        ASSERT_EQ(dib->BitCount(), 24);
        // The reference path is relative to kRoot like the case file. The tolerance defaults to 0,
        // which demands an exact match.
        EXPECT_EQ(compare(*dib, readReference(kRoot + c.detail), c.tolerance), "");
        break;
    }
    case Outcome::Decodes:
        // EXPECTs let both the error text and the size be reported when a decode fails.
        EXPECT_EQ(error, "");
        EXPECT_GT(picture.Width(), 0);
        // An empty detail skips the size check; otherwise the result must read exactly like
        // "16x16".
        if (*c.detail) {
            EXPECT_EQ(std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()), c.detail);
        }
        break;
    case Outcome::Empty:
        EXPECT_EQ(error, "");
        // A zero width alone marks an empty picture.
        EXPECT_EQ(picture.Width(), 0);
        break;
    case Outcome::Fails:
        // The message shows what was decoded instead, which helps when a file expected to fail now
        // loads.
        EXPECT_NE(error, "") << "expected an error, got a " << picture.Width() << "x" << picture.Height() << " picture";
        // Without a detail any non-empty message passes, which suits files whose exact error text
        // is not pinned down.
        if (*c.detail) {
            EXPECT_EQ(error, c.detail);
        }
        break;
    }
}

// Builds the test name from the index and the file's base name. For example, entry 3 becomes
// "3_animated_noloop_gif".
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = std::to_string(info.index) + "_" + std::filesystem::path(info.param.file).filename().string();
    // Every character that is not a letter or digit becomes '_', since test names may only hold
    // those characters and underscores; the index prefix keeps the result unique.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Generates one test per kCases entry, named by caseName.
INSTANTIATE_TEST_SUITE_P(PublicSuites, SuiteFiles, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace tsx

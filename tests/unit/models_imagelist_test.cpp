/*
 * Tests an image list made of picture paths plus a caller-owned byte stream of signature records,
 * 8 bytes per entry, which the tests read directly to check that paths and records stay in step.
 * Its .iml form is an int32 length, then that many bytes of CR LF text, then the records as held.
 * Loading a malformed file must throw and leave both parts untouched. Other tests cover folder
 * listing with extension masks, hidden names and subfolders, and threaded folder loads with
 * progress, cancellation and skipping of bad files. The last tests cover the signature cache file,
 * which saves decoding on later loads but must treat changed files as new.
 */
#include "document/image_list.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "raster/byte_io.h"
#include "raster/errors.h"
#include "document/signature_cache.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

// Only a view over the string's bytes, so the string must outlive the returned span.
std::span<const uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The fourth field is always zero here, so signatures compare equal on colour and use count alone.
CellSignature sig(uint8_t r, uint8_t g, uint8_t b, int32_t uses = 0) { return CellSignature{r, g, b, 0, uses}; }

// A 24-bit bottom-up BMP of one colour.
std::vector<uint8_t> solidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // BMP rows are padded to a multiple of 4 bytes; a width of 3 gives 9 bytes of pixels and 12
    // with padding.
    const int rowBytes = (width * 3 + 3) & ~3;
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u8('B');
    w.u8('M');
    // The offset 54 is the 14-byte file header plus the 40-byte info header.
    w.u32le(uint32_t(54 + rowBytes * height));
    w.u32le(0);
    w.u32le(54);
    w.u32le(40);
    w.i32le(width);
    // A positive height means rows run from the bottom up; with a single colour the row order
    // makes no difference.
    w.i32le(height);
    w.u16le(1);
    w.u16le(24);
    w.u32le(0);
    w.u32le(uint32_t(rowBytes * height));
    // 2835 pixels per metre is about 72 dpi, written for both axes.
    w.i32le(2835);
    w.i32le(2835);
    w.u32le(0);
    w.u32le(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // BMP stores each pixel as blue, green, red.
            w.u8(b);
            w.u8(g);
            w.u8(r);
        }
        // Fills out the row's padding so the next row starts on a 4-byte boundary.
        w.zeros(size_t(rowBytes - width * 3));
    }
    return out;
}

class TempFolder {
public:
    TempFolder()
    {
        // The process id and a per-process counter keep folders apart, both between concurrent
        // test processes and within one test.
        m_path = fs::temp_directory_path() / ("tsx-imagelist-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(s_counter++));
        fs::create_directories(m_path);
    }
    // remove_all deletes the whole tree, including the symlinks that tests create inside it.
    ~TempFolder() { fs::remove_all(m_path); }
    std::string path() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the test reads them.
        std::ofstream(m_path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
    }

private:
    fs::path m_path;
    static inline int s_counter = 0;
};

TEST(ImageListFile, RoundTripIsByteExact)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.append("C:\\a\\b.jpg", sig(1, 2, 3, 7));
    list.append("/pics/x y.bmp", sig(200, 100, 50, -1));
    const std::vector<uint8_t> bytes = list.toImlBytes();
    // L, the text with CR LF, the signature records as held
    ASSERT_EQ(bytes.size(), 4 + 12 + 15 + 16);
    // The length counts only the text, 12 + 15 = 27, and its low byte comes first.
    EXPECT_EQ(bytes[0], 27);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 31), "C:\\a\\b.jpg\r\n/pics/x y.bmp\r\n");
    // After the text come the records exactly as they are held in the caller's stream.
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), bytes.begin() + 31));

    std::vector<uint8_t> otherStream{9, 9, 9};
    ImageList other(otherStream);
    other.append("old", sig(0, 0, 0));
    // Loading replaces the old path and the stale stream contents completely, with no merging.
    other.loadImlBytes(bytes);
    EXPECT_EQ(other.paths(), list.paths());
    EXPECT_EQ(otherStream, stream);
    EXPECT_EQ(other.toImlBytes(), bytes);
}

TEST(ImageListFile, TwoPathsOfTenAndTwelveCharacters)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.append("0123456789", sig(1, 1, 1));
    list.append("0123456789ab", sig(2, 2, 2));
    const std::vector<uint8_t> bytes = list.toImlBytes();
    // The total is 4 + (12 + 14) + 16 = 46, and the text length is 26.
    EXPECT_EQ(bytes.size(), 46u);
    EXPECT_EQ(ByteReader(bytes).i32le(), 26);
}

TEST(ImageListFile, EmptyListIsFourZeroBytes)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    // An empty list writes only a zero length field.
    EXPECT_EQ(list.toImlBytes(), std::vector<uint8_t>(4, 0));

    std::vector<uint8_t> s2;
    ImageList loaded(s2);
    loaded.append("x", sig(1, 1, 1));
    // A zero length with no records clears both the paths and the stream.
    loaded.loadImlBytes(std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(s2.empty());
}

TEST(ImageListFile, TextSplitsAtEveryLineEnding)
{
    const auto lines = [](const std::string& s) { return splitTextLines(bytesOf(s)); };
    // A CR, an LF or a CR LF each end one line; "\n\r" counts as two endings, which leaves an
    // empty line between them.
    EXPECT_EQ(lines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lines("a\rb\nc\r\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lines("a\n\rb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(lines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    // A NUL ends the text, so the "c" after it is dropped even though more line endings follow.
    EXPECT_EQ(lines(std::string("a\r\nb\0c\r\n", 8)), (std::vector<std::string>{"a", "b"}));
    // Empty text gives no lines, but one CR LF gives a single empty line, because a final ending
    // adds no extra line.
    EXPECT_EQ(lines(""), std::vector<std::string>{});
    EXPECT_EQ(lines("\r\n"), std::vector<std::string>{""});
}

TEST(ImageListFile, LengthFieldThatDoesNotFitChangesNothing)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.append("keep.jpg", sig(5, 6, 7));
    const std::vector<uint8_t> before = list.toImlBytes();

    // The field is followed by filler up to fileBytes; with 17 and 20, only 16 bytes follow the
    // field, so the text runs past the end.
    const auto withLength = [](int32_t length, size_t fileBytes) {
        std::vector<uint8_t> b;
        ByteWriter(b).i32le(length);
        b.resize(fileBytes, 'x');
        return b;
    };
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {withLength(-1, 20), "is negative (-1)"},
        {withLength(INT32_MIN, 4), "is negative"},
        {withLength(17, 20), "runs past the end of the file (17 bytes said, 16 there)"},
        {withLength(INT32_MAX, 20), "runs past the end"},
        {std::vector<uint8_t>{1, 0}, "too short for an ImageList"}};
    // Every case must throw EReadError with a message naming the fault, and the list must still
    // write the same bytes as before.
    for (const auto& [bad, words] : cases) {
        try {
            list.loadImlBytes(bad);
            FAIL() << "a length field past the end was accepted";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
        EXPECT_EQ(list.toImlBytes(), before);
    }
    // exactly to the end is fine: no signatures
    list.loadImlBytes(withLength(16, 20));
    EXPECT_EQ(list.count(), 1u);
    EXPECT_TRUE(stream.empty());
}

TEST(ImageListFile, CountsOfLinesAndSignaturesNeedNotAgree)
{
    // as a list saved after a project load holds them; a signature cut
    // short is damage all the same
    std::vector<uint8_t> stream;
    ImageList list(stream);
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    // Three text bytes hold one path, and the 16 zero bytes after them are two records; a count
    // mismatch is kept rather than rejected.
    w.i32le(3);
    w.bytes("a\r\n", 3);
    w.zeros(16);
    list.loadImlBytes(bytes);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(stream.size(), 16u);
    // This leaves 19 record bytes, which is two whole records plus 3 over, so the load is refused
    // and the earlier 16 bytes stay.
    bytes.resize(bytes.size() + 3);
    EXPECT_THROW(list.loadImlBytes(bytes), EReadError);
    EXPECT_EQ(stream.size(), 16u);
}

TEST(ImageListFile, SaveAndLoadThroughAFile)
{
    TempFolder dir;
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.append("a.jpg", sig(1, 2, 3));
    // The saved file holds exactly the bytes that toImlBytes produces.
    list.saveIml(dir.file("list.iml"));
    EXPECT_EQ(readWholeFile(dir.file("list.iml")), list.toImlBytes());

    std::vector<uint8_t> s2;
    ImageList loaded(s2);
    loaded.loadIml(dir.file("list.iml"));
    EXPECT_EQ(loaded.paths(), list.paths());
    // Opening a missing file throws before anything is read, so the one loaded entry survives.
    EXPECT_THROW(loaded.loadIml(dir.file("missing.iml")), EFOpenError);
    EXPECT_EQ(loaded.count(), 1u);
}

TEST(ImageListEditing, DeleteKeepsPathsAndSignaturesInStep)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    for (uint8_t i = 0; i < 3; ++i)
        list.append("p" + std::to_string(i), sig(i, i, i));

    // remove returns the index to select afterwards; removing the last of three selects the new
    // last, index 1.
    EXPECT_EQ(list.remove(2), 1);  // the last: selection moves to the new last
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"p0", "p1"}));
    EXPECT_EQ(stream.size(), 16u);

    list.append("p2", sig(2, 2, 2));
    EXPECT_EQ(list.remove(0), 0);  // the first: line 0 stays selected
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"p1", "p2"}));
    // signatureAt reads the record at byte i*8, so this confirms that the records shifted along
    // with the paths.
    EXPECT_EQ(signatureAt(stream, 0), sig(1, 1, 1));
    EXPECT_EQ(signatureAt(stream, 1), sig(2, 2, 2));

    // Any index outside the list, negative included, returns -1 and changes nothing.
    EXPECT_EQ(list.remove(5), -1);  // no such line: nothing happens
    EXPECT_EQ(list.remove(-1), -1);
    EXPECT_EQ(list.count(), 2u);
    list.remove(0);
    // Once the list is empty, remove(0) finds nothing and returns -1.
    EXPECT_EQ(list.remove(0), -1);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(stream.empty());
}

TEST(ImageListEditing, DeleteAfterALoadWithFewerSignaturesStaysInBounds)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    // Three paths share 12 record bytes, one whole record plus 4 stray bytes.
    list.replaceAll({"a", "b", "c"}, std::vector<uint8_t>(12, 1));
    // No record starts at byte 16, so removing path 2 leaves the 12 bytes; removing path 1 cuts
    // bytes 8 to 11, leaving 8.
    list.remove(2);
    EXPECT_EQ(stream.size(), 12u);
    list.remove(1);
    EXPECT_EQ(stream.size(), 8u);
}

TEST(ImageListEditing, ClearEmptiesBothAndLabelsFollow)
{
    std::vector<uint8_t> stream;
    ImageList list(stream);
    list.append("a", sig(1, 1, 1));
    list.append("b", sig(1, 1, 1));
    // Both labels are built from the current count and follow it after clear.
    EXPECT_EQ(list.countLabel(), "File Count In Image List : 2");
    EXPECT_EQ(list.statusText(), "Files In ImageList : 2");
    list.clear();
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(list.countLabel(), "File Count In Image List : 0");
    // Asking for a path that does not exist throws EListError rather than returning an empty
    // string.
    EXPECT_THROW(list.path(0), EListError);
}

TEST(ImageListFolder, ListsMaskedFilesSortedWithoutHiddenOnes)
{
    TempFolder dir;
    const auto bmp = solidBmp(2, 2, 1, 2, 3);
    // Only the four image names are accepted, whatever the case of their extension; a leading dot
    // hides a name, even one that is just ".bmp", and "x.jpgx" does not match.
    for (const char* name : {"c.JPG", "b.bmp", "A.tiff", ".hidden.bmp", "notes.txt", "x.jpgx", "d.Jpeg", ".bmp"})
        dir.write(name, bmp);
    // A folder named like a picture is not listed.
    fs::create_directory(dir.file("e.bmp"));
    const std::vector<std::string> expected{dir.file("A.tiff"), dir.file("b.bmp"), dir.file("c.JPG"),
                                            dir.file("d.Jpeg")};
    EXPECT_EQ(listImageFiles(dir.path()), expected);
    // A trailing slash on the folder gives the same paths, with no doubled separator.
    EXPECT_EQ(listImageFiles(dir.path() + "/"), expected);
    EXPECT_THROW(listImageFiles(dir.file("none")), EFOpenError);
}

TEST(ImageListFolder, PromptPointsAtTheSamplePictures)
{
    // The text and the folder are joined by a bare CR, and "images" is added directly after the
    // given prefix.
    EXPECT_EQ(sampleFolderPrompt("/opt/tsx/"),
              "Select the directory where you save your image files\rour sample image:/opt/tsx/images");
}

TEST(ImageListFolder, SamplesBesideABuildComeBeforeTheInstalledOnes)
{
    TempFolder prefix;
    fs::create_directories(prefix.file("bin"));
    const std::string bin = prefix.file("bin");
    // nothing there yet: the prompt still names the folder beside the program
    EXPECT_EQ(findSampleFolder(bin + "/", "../share/tesserix/images"), bin + "/images");
    fs::create_directories(prefix.file("share/tesserix/images"));
    // With only the installed folder present, it wins, and the path comes back without the "../"
    // step.
    EXPECT_EQ(findSampleFolder(bin, "../share/tesserix/images"), prefix.file("share/tesserix/images"));
    fs::create_directories(prefix.file("bin/images"));
    // Once a folder exists beside the program, it is chosen ahead of the installed one.
    EXPECT_EQ(findSampleFolder(bin, "../share/tesserix/images"), bin + "/images");
    EXPECT_EQ(sampleFolderPromptFor("/usr/share/tesserix/images"),
              "Select the directory where you save your image files\rour sample image:/usr/share/tesserix/images");
}

// The parameter is the thread count; suite instantiation runs every case with 1 and with 4
// threads.
class FolderLoad : public ::testing::TestWithParam<unsigned> {};

TEST_P(FolderLoad, AppendsInNameOrderWithMatchingSignatures)
{
    TempFolder dir;
    for (int i = 0; i < 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%02d.bmp", i % 2 ? 'P' : 'p', i);
        dir.write(name, solidBmp(3 + i, 2 + i % 3, uint8_t(i * 20), uint8_t(255 - i * 20), uint8_t(i)));
    }
    std::vector<uint8_t> stream;
    ImageList list(stream);
    // The existing entry stays first, so the loaded files sit at index i+1.
    list.append("already-there", sig(9, 9, 9));
    size_t calls = 0;
    FolderLoadOptions options;
    options.threads = GetParam();
    // Progress is reported once per file with done counting 1, 2, 3 in order, even with several
    // threads decoding.
    options.progress = [&](size_t done, size_t total) {
        ++calls;
        EXPECT_EQ(done, calls);
        EXPECT_EQ(total, 12u);
    };
    const FolderLoadResult result = list.loadFolder(dir.path(), options);
    EXPECT_EQ(result.added, 12u);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(calls, 12u);
    ASSERT_EQ(list.count(), 13u);
    // That is 13 entries at 8 bytes each, 104 bytes.
    ASSERT_EQ(stream.size(), 13 * 8u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(fs::path(list.path(i + 1)).filename().string().substr(1, 2), (i < 10 ? "0" : "") + std::to_string(i));
        const CellSignature s = signatureAt(stream, size_t(i + 1));
        EXPECT_EQ(s.red, i * 20);
        EXPECT_EQ(s.green, 255 - i * 20);
        // Each picture is a single colour, so its signature is exactly that colour.
        EXPECT_EQ(s.blue, i);
    }
    // a second load doubles every entry
    calls = 0;
    // A second load appends again without removing duplicates: entry 13 repeats entry 1, and
    // record 24 repeats record 12.
    list.loadFolder(dir.path(), options);
    EXPECT_EQ(list.count(), 25u);
    EXPECT_EQ(list.path(13), list.path(1));
    EXPECT_EQ(signatureAt(stream, 24), signatureAt(stream, 12));
}

TEST_P(FolderLoad, StopsAtTheFirstBadFileKeepingThoseBefore)
{
    TempFolder dir;
    dir.write("a.bmp", solidBmp(4, 4, 10, 20, 30));
    dir.write("b.bmp", solidBmp(4, 4, 40, 50, 60));
    // A cut-off JPEG that fails to decode; the load throws, keeps only the two files that sort
    // before it, and adds nothing after it, whatever the thread count.
    dir.write("c.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x12});
    for (const char* name : {"d.bmp", "e.bmp", "f.bmp", "g.bmp"})
        dir.write(name, solidBmp(4, 4, 1, 1, 1));
    std::vector<uint8_t> stream;
    ImageList list(stream);
    FolderLoadOptions options;
    options.threads = GetParam();
    EXPECT_THROW(list.loadFolder(dir.path(), options), Error);
    EXPECT_EQ(list.paths(), (std::vector<std::string>{dir.file("a.bmp"), dir.file("b.bmp")}));
    ASSERT_EQ(stream.size(), 16u);
    EXPECT_EQ(signatureAt(stream, 1), sig(40, 50, 60));
}

TEST_P(FolderLoad, CancelKeepsWhatWasAddedInStep)
{
    TempFolder dir;
    for (int i = 0; i < 8; ++i)
        dir.write("f" + std::to_string(i) + ".bmp", solidBmp(8, 8, uint8_t(i), 0, 0));
    std::vector<uint8_t> stream;
    ImageList list(stream);
    std::atomic<bool> cancel{false};
    FolderLoadOptions options;
    options.threads = GetParam();
    options.cancel = &cancel;
    // Cancelling from inside the third progress call stops the load with exactly three entries and
    // 24 record bytes.
    options.progress = [&](size_t done, size_t) {
        if (done == 3)
            cancel = true;
    };
    const FolderLoadResult result = list.loadFolder(dir.path(), options);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(stream.size(), 24u);
    // Record 2 comes from f2.bmp, whose red is 2, so order is kept up to the point of cancelling.
    EXPECT_EQ(signatureAt(stream, 2).red, 2);
}

INSTANTIATE_TEST_SUITE_P(Threads, FolderLoad, ::testing::Values(1u, 4u));

TEST(ImageListFolder, EmptyFolderAddsNothing)
{
    TempFolder dir;
    std::vector<uint8_t> stream;
    ImageList list(stream);
    // With default options, an empty folder lists nothing and adds nothing.
    const FolderLoadResult r = list.loadFolder(dir.path());
    EXPECT_EQ(r.listed, 0u);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

TEST(ImageListFolder, SubfoldersFolderByFolderWithoutHiddenOnesOrLoops)
{
    TempFolder dir;
    const auto bmp = solidBmp(2, 2, 1, 2, 3);
    fs::create_directories(dir.file("2024/02"));
    fs::create_directories(dir.file("2024/10"));
    fs::create_directories(dir.file("Archive"));
    fs::create_directories(dir.file(".thumbnails"));
    for (const char* name : {"z.png", "a.webp", "2024/y.heic", "2024/02/b.jpg", "2024/10/a.avif", "Archive/c.bmp",
                             ".thumbnails/t.bmp", "2024/02/.hidden.bmp"})
        dir.write(name, bmp);
    // links back up the tree and to itself are taken once at most
    fs::create_directory_symlink(dir.path(), dir.file("2024/10/loop"));
    fs::create_directory_symlink("2024", dir.file("again"));
    fs::create_directory_symlink(dir.file("missing"), dir.file("dangling"));
    // The folder's own files come first in name order, then each subfolder in name order, depth
    // first; png, webp, heic and avif count as pictures, and hidden folders and files are left
    // out.
    const std::vector<std::string> expected{
        dir.file("a.webp"),         dir.file("z.png"),          dir.file("2024/y.heic"),
        dir.file("2024/02/b.jpg"), dir.file("2024/10/a.avif"), dir.file("Archive/c.bmp")};
    EXPECT_EQ(listImageFilesRecursive(dir.path()), expected);
    // off, the chosen folder alone
    EXPECT_EQ(listImageFiles(dir.path()), (std::vector<std::string>{dir.file("a.webp"), dir.file("z.png")}));
    EXPECT_THROW(listImageFilesRecursive(dir.file("none")), EFOpenError);
}

TEST(ImageListFolder, SkipBadGoesPastDamagedFilesAndNamesThem)
{
    TempFolder dir;
    fs::create_directories(dir.file("sub"));
    dir.write("a.bmp", solidBmp(4, 4, 10, 20, 30));
    // A PNG signature followed by junk, so decoding fails; d.jpg below is a cut-off JPEG.
    dir.write("b.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    dir.write("sub/c.bmp", solidBmp(4, 4, 40, 50, 60));
    dir.write("sub/d.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x12});
    dir.write("sub/e.bmp", solidBmp(4, 4, 70, 80, 90));
    std::vector<uint8_t> stream;
    ImageList list(stream);
    std::vector<SkippedPicture> skipped;
    FolderLoadOptions options;
    options.recursive = true;
    options.skipBad = &skipped;
    options.threads = 2;
    // skipBad collects failures instead of throwing, so the load goes on past each bad file and
    // counts it as failed.
    const FolderLoadResult result = list.loadFolder(dir.path(), options);
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(result.failed, 2u);
    EXPECT_EQ(list.paths(), (std::vector<std::string>{dir.file("a.bmp"), dir.file("sub/c.bmp"), dir.file("sub/e.bmp")}));
    EXPECT_EQ(signatureAt(stream, 2), sig(70, 80, 90));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].path, dir.file("b.png"));
    // Each message begins with the name of the decoder that failed.
    EXPECT_EQ(skipped[0].message.rfind("PNG: ", 0), 0u) << skipped[0].message;
    EXPECT_EQ(skipped[1].path, dir.file("sub/d.jpg"));
    EXPECT_EQ(skipped[1].message.rfind("JPEG error #", 0), 0u) << skipped[1].message;
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

// Gives a file the modification time it had, so that only its bytes differ.
void keepModified(const std::string& path, const struct stat& before)
{
    // Index 0 sets the access time and index 1 the modification time; the inode change time cannot
    // be set this way and still moves.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SignatureCacheFile, ASecondLoadDecodesNothingAndAChangedFileIsDecodedAgain)
{
    TempFolder dir;
    dir.write("a.bmp", solidBmp(4, 4, 10, 20, 30));
    dir.write("b.bmp", solidBmp(4, 4, 40, 50, 60));
    // An empty file cannot be decoded and is reported as such in both loads.
    dir.write("empty.bmp", {});
    const std::string file = dir.file("cache/tesserix/signatures");
    std::vector<uint8_t> firstStream, secondStream;
    ImageList first(firstStream), second(secondStream);
    {
        SignatureCache cache(file);
        cache.readFile();
        FolderLoadOptions options;
        options.cache = &cache;
        std::vector<SkippedPicture> bad;
        options.skipBad = &bad;
        // Starting from an empty cache, nothing can come from it.
        EXPECT_EQ(first.loadFolder(dir.path(), options).cached, 0u);
        ASSERT_EQ(bad.size(), 1u);
        EXPECT_EQ(bad[0].message, dir.file("empty.bmp") + ": the file is empty");
    }
    ASSERT_TRUE(fs::exists(file));

    // same size, same time, other pixels: the inode's change time tells it
    // apart, and it is decoded again (file times tick at the kernel's clock,
    // a few milliseconds apart)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("a.bmp").c_str(), &before), 0);
    dir.write("a.bmp", solidBmp(4, 4, 99, 99, 99));
    keepModified(dir.file("a.bmp"), before);
    // a new size is a new picture
    dir.write("b.bmp", solidBmp(5, 4, 70, 80, 90));
    SignatureCache cache(file);
    cache.readFile();
    // Only a.bmp and b.bmp were stored; the empty file's failure left no entry.
    EXPECT_EQ(cache.size(), 2u) << "a picture that failed is not remembered";
    // an entry for a picture without pixels, as an older run stored it, does
    // not hide the file's error
    const auto emptyKey = SignatureCache::keyOf(dir.file("empty.bmp"));
    ASSERT_TRUE(emptyKey);
    // Even a stored entry without pixels for the empty file must not turn its failure into a skip.
    cache.store(*emptyKey, {false, {}});
    FolderLoadOptions options;
    options.cache = &cache;
    std::vector<SkippedPicture> bad;
    options.skipBad = &bad;
    const FolderLoadResult result = second.loadFolder(dir.path(), options);
    // Nothing is served from the cache and nothing is skipped, and the empty file still counts as
    // failed.
    EXPECT_EQ(result.cached, 0u);  // a.bmp was rewritten, b.bmp grew, the empty one is read again
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(bad.size(), 1u);
    EXPECT_EQ(second.paths(), first.paths());
    EXPECT_EQ(signatureAt(secondStream, 0), sig(99, 99, 99));
    EXPECT_EQ(signatureAt(secondStream, 1), sig(70, 80, 90));
    // and the folder's signatures equal those of a load without the cache
    EXPECT_EQ(signatureAt(firstStream, 0), sig(10, 20, 30));
}

TEST(SignatureCacheFile, DamagedOrForeignFilesGiveAnEmptyCache)
{
    TempFolder dir;
    SignatureCache made(dir.file("good"));
    // A key has a path and two numbers; the second entry has no pixels and a -1 in its last field.
    made.store({"/p/one.jpg", 1234, 5678}, {true, sig(1, 2, 3)});
    made.store({"/p/two.png", 99, -1}, {false, {}});
    made.save();
    const std::vector<uint8_t> good = readWholeFile(dir.file("good"));
    const auto parsed = SignatureCache::parse(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 2u);

    // The bad files start as an empty file, a 3-byte stub and the good file cut short by one byte.
    std::vector<std::vector<uint8_t>> bad = {{}, {'T', 'S', 'X'}, std::vector<uint8_t>(good.begin(), good.end() - 1)};
    std::vector<uint8_t> foreign = good;
    foreign[7] = '9';  // another version
    std::vector<uint8_t> hugeCount = good;
    // Every byte of the count field is set to 0xFF, a count the file cannot hold.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    std::vector<uint8_t> trailing = good;
    // A single byte after the last entry is also refused.
    trailing.push_back(0);
    bad.insert(bad.end(), {foreign, hugeCount, trailing});
    for (size_t i = 0; i < bad.size(); ++i) {
        // parse rejects each bad file; readFile on the same bytes gives an empty cache without
        // throwing.
        EXPECT_FALSE(SignatureCache::parse(bad[i])) << i;
        dir.write("bad", bad[i]);
        SignatureCache cache(dir.file("bad"));
        cache.readFile();
        EXPECT_EQ(cache.size(), 0u) << i;
    }
    // A missing cache file also gives an empty cache.
    SignatureCache missing(dir.file("none"));
    missing.readFile();
    EXPECT_EQ(missing.size(), 0u);
    SignatureCache reread(dir.file("good"));
    reread.readFile();
    const auto hit = reread.find({"/p/one.jpg", 1234, 5678});
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->hasPixels);
    EXPECT_EQ(hit->signature, sig(1, 2, 3));
    // A lookup matches only when all three parts of the key are equal; changing either number
    // misses.
    EXPECT_FALSE(reread.find({"/p/one.jpg", 1234, 5679}));
    EXPECT_FALSE(reread.find({"/p/one.jpg", 1235, 5678}));
}

}  // namespace
}  // namespace tsx

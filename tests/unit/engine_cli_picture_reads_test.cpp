// The batch tool meeting pictures it cannot use: every message names the
// file, nothing hangs on a pipe, and no damaged picture passes for a good one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "batch_tool_support.h"
#include "imageio/row_writer.h"
#include "raster/byte_io.h"

namespace tsx {
namespace {

// Fixture for feeding the batch tool pictures it cannot use; it adds a helper that makes a
// cut-short JPEG and one that builds a make command for a chosen source.
class PictureReadsToolTest : public BatchToolTest {
protected:
    // A JPEG of the case folder cut to a twentieth of its length.
    std::string cutJpeg(const std::string& name)
    {
        ImageWriteOptions options;
        options.kind = ImageFileKind::Jpeg;
        TDIB dib;
        // stripes, so the file is long enough that a twentieth of it ends
        // inside the scan
        test::ColourList stripes;
        // Each 4 by 4 block of pixels alternates colour, like a checkerboard: at x=5, y=0, (1 + 0)
        // % 2 is 1, so that pixel is green {10, 200, 30}; at x=5, y=4 the sum is 2 and the pixel
        // is {250, 20, 90}.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                stripes.push_back((x / 4 + y / 4) % 2 ? test::Colour{10, 200, 30} : test::Colour{250, 20, 90});
        test::fillRaster(dib, 64, 48, stripes);
        // The whole JPEG goes beside the pictures folder, not into it, so a cut placed in pics/ is
        // the only new file a folder listing sees.
        writeImageFile(dib, path("whole.jpg"), options);
        std::vector<uint8_t> bytes = readWholeFile(path("whole.jpg"));
        // Integer division keeps the first twentieth: a 2000-byte file keeps 100 bytes, enough for
        // the headers but not the scan, which is what makes the reader report a premature end.
        bytes.resize(bytes.size() / 20);
        writeWholeFile(path(name), bytes);
        return path(name);
    }
    // make with this source and the case's pictures
    std::string makeFrom(const std::string& source) const
    {
        // The grid is fixed at 16 by 16 and the output at m.bmp, so a test can check afterwards
        // that no mosaic was written for a source that failed.
        return "make --quiet --source '" + source + "' --images '" + (m_dir / "pics").string() + "' --out '" +
               path("m.bmp") + "' --rows 16 --cols 16";
    }
};

// Lets a tool that blocked opening the pipe go on after a while, so a
// regression fails the test instead of hanging it.
class PipeWriter {
public:
    // m_thread is declared after m_fifo and m_stop, so both are built before the thread starts and
    // reads them in run().
    explicit PipeWriter(std::string fifo) : m_fifo(std::move(fifo)), m_thread([this] { run(); }) {}
    ~PipeWriter()
    {
        // Setting the flag ends run() at its next 20 ms sleep, so join waits at most about one
        // tick.
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        // The first 500 ticks of 20 ms, about 10 seconds, do nothing; after that, each tick opens
        // the pipe for writing.
        for (int waited = 0; !m_stop; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waited < 500)
                continue;
            // A non-blocking write-only open fails at once while nobody is reading, so the writer
            // itself never blocks; when a reader is stuck in open, this open lets it return, and
            // the close gives it end of file.
            const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    std::string m_fifo;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One good picture among three bad ones: the tool still prints the good one's line, exits 1, and
// gathers every failure under a heading that counts them.
TEST_F(PictureReadsToolTest, SignatureGoesOnPastBadPicturesAndListsThem)
{
    writeWholeFile(path("empty.bmp"), {});
    const std::string cut = cutJpeg("cut.jpg");
    const std::string good = (m_dir / "pics" / "p1.bmp").string();
    EXPECT_EQ(run("signature '" + path("empty.bmp") + "' '" + good + "' '" + cut + "' '" + path("gone.png") + "'"), 1);
    EXPECT_EQ(m_out.rfind(good + " ", 0), 0u) << "the good picture gets its line: " << m_out;
    EXPECT_EQ(m_err, "No signature for 3 of 4 pictures:\n  " + path("empty.bmp") + ": the file is empty\n  " + cut +
                         ": JPEG error #120: Premature end of JPEG file\n  Cannot open file " + path("gone.png") +
                         ": it does not exist\n");

    // With a single picture, the message stands alone, with no heading and no count.
    EXPECT_EQ(run("signature '" + path("empty.bmp") + "'"), 1);
    EXPECT_EQ(m_out, "");
    EXPECT_EQ(m_err, path("empty.bmp") + ": the file is empty\n");
}

// A failed read must leave no output file behind, whether the file is empty or cut short.
TEST_F(PictureReadsToolTest, ConvertNamesThePictureAndWritesNothingForABadOne)
{
    writeWholeFile(path("empty.jpg"), {});
    EXPECT_EQ(run("convert '" + path("empty.jpg") + "' '" + path("out.bmp") + "'"), 1);
    EXPECT_EQ(m_err, path("empty.jpg") + ": the file is empty\n");
    EXPECT_FALSE(fs::exists(path("out.bmp")));

    const std::string cut = cutJpeg("cut.jpg");
    EXPECT_EQ(run("convert '" + cut + "' '" + path("out.bmp") + "'"), 1);
    EXPECT_EQ(m_err, cut + ": JPEG error #120: Premature end of JPEG file\n");
    EXPECT_FALSE(fs::exists(path("out.bmp")));
}

// The make source is checked before any work: a folder, a missing name, an empty file, a cut JPEG
// and a named pipe each get their own message.
TEST_F(PictureReadsToolTest, ASourceThatIsNoPictureSaysWhatItIs)
{
    EXPECT_EQ(run(makeFrom((m_dir / "pics").string())), 1);
    EXPECT_EQ(m_err, (m_dir / "pics").string() + ": is a folder, not a picture\n");
    EXPECT_EQ(run(makeFrom(path("nothere"))), 1);
    EXPECT_EQ(m_err, "Cannot open file " + path("nothere") + ": it does not exist\n");

    writeWholeFile(path("blank.bmp"), {});
    EXPECT_EQ(run(makeFrom(path("blank.bmp"))), 1);
    EXPECT_EQ(m_err, path("blank.bmp") + ": the file is empty\n");

    const std::string cut = cutJpeg("cut.jpg");
    EXPECT_EQ(run(makeFrom(cut)), 1);
    EXPECT_EQ(m_err, cut + ": JPEG error #120: Premature end of JPEG file\n");

    // A real FIFO: opening it for reading blocks until a writer appears, so a tool that opens it
    // before checking the file type would hang.
    ASSERT_EQ(::mkfifo(path("pipe.jpg").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    {
        PipeWriter writer(path("pipe.jpg"));
        EXPECT_EQ(run(makeFrom(path("pipe.jpg"))), 1);
        EXPECT_EQ(m_err, path("pipe.jpg") + ": not a regular file\n");
        EXPECT_EQ(run("signature '" + path("pipe.jpg") + "'"), 1);
        EXPECT_EQ(m_err, path("pipe.jpg") + ": not a regular file\n");
    }
    // The 8-second limit is shorter than the writer's 10-second grace, so a tool that only got
    // past open because the writer released it still fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "the tool waited on the pipe";
    EXPECT_FALSE(fs::exists(path("m.bmp")));
}

// When a folder holds an empty file, a cut JPEG and a pipe, --skip-bad counts only the two files
// it tried to read.
TEST_F(PictureReadsToolTest, UnusablePicturesOfAFolderAreListedBySkipBad)
{
    writeWholeFile((m_dir / "pics" / "empty.bmp").string(), {});
    const std::string cut = cutJpeg("pics/cut.jpg");
    ASSERT_EQ(::mkfifo((m_dir / "pics" / "pipe.jpg").c_str(), 0600), 0);
    // The writer is still there in case the listing does open the pipe, so a regression fails the
    // checks below instead of hanging.
    PipeWriter writer((m_dir / "pics" / "pipe.jpg").string());

    // the folder's listing takes regular files only: the pipe is passed over, and never opened
    EXPECT_EQ(run(makeArgs("m.bmp", "--skip-bad --no-cache")), 0) << m_err;
    EXPECT_NE(m_err.find("Skipped 2 pictures"), std::string::npos) << m_err;
    EXPECT_NE(m_err.find((m_dir / "pics" / "empty.bmp").string() + ": the file is empty"), std::string::npos) << m_err;
    EXPECT_NE(m_err.find(cut + ": JPEG error #120: Premature end of JPEG file"), std::string::npos) << m_err;

    // Removed first, so the check after the run without --skip-bad shows that this run wrote
    // nothing.
    fs::remove(path("m.bmp"));
    EXPECT_EQ(run(makeArgs("m.bmp", "--no-cache")), 1);
    EXPECT_FALSE(fs::exists(path("m.bmp")));
}

// The project is saved while all twelve pictures are good; emptying p0 to p11 afterwards makes
// render meet an empty file, and it must name a file in the pictures folder and write nothing.
TEST_F(PictureReadsToolTest, APictureEmptiedSinceTheProjectWasSavedStopsTheRender)
{
    ASSERT_EQ(run(makeArgs("m.bmp", "--project '" + path("p.tsx") + "'")), 0) << m_err;
    for (int k = 0; k < 12; ++k)
        writeWholeFile((m_dir / "pics" / ("p" + std::to_string(k) + ".bmp")).string(), {});
    EXPECT_EQ(run("render --quiet --project '" + path("p.tsx") + "' --out '" + path("again.bmp") + "'"), 1);
    EXPECT_NE(m_err.find(": the file is empty"), std::string::npos) << m_err;
    EXPECT_NE(m_err.find((m_dir / "pics").string()), std::string::npos) << "the file is named: " << m_err;
    EXPECT_FALSE(fs::exists(path("again.bmp")));
}

}  // namespace
}  // namespace tsx

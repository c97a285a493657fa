// The render thread handing its bands to another thread that puts them into
// the mosaic and keeps painting it, as the windows do: the pictures are
// decoded ahead on the pool and dropped and decoded again under a tiny
// cache, and still every cell ends right. Built into the ThreadSanitizer
// stage as well.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/band_queue.h"
#include "engine/render.h"
#include "document/wizard_defaults.h"
#include "engine_test_support.h"
#include "render_test_support.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

// Hands every band to the queue, as the desktop's render thread does.
class QueueSink : public test::RecordingSink {
public:
    explicit QueueSink(BandQueue& queue) : m_queue(queue) {}
    void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
    {
        ++offered;
        m_queue.put(band, firstPixelRow, pixelRows, band.Width());
        ++handed;
    }
    void cellsFinished(const TDIB& row, int firstPixelRow, int pixelColumns) override
    {
        m_queue.put(row, firstPixelRow, row.Height(), pixelColumns);
        ++handed;
    }
    std::atomic<int> offered{0}, handed{0};

private:
    BandQueue& m_queue;
};

class RenderLoadTest : public testing::Test {
protected:
    static constexpr int kRows = 24, kCols = 20, kCell = 6, kPictures = 37;

    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("tesserix-render-load-" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (int k = 0; k < kPictures; ++k) {
            TDIB dib;
            test::fillRaster(dib, 5 + k % 7, 4 + k % 5, {colour(k)});
            const std::string path = (m_dir / ("p" + std::to_string(k) + ".bmp")).string();
            dib.WriteBmp(path);
            m_paths.push_back(path);
        }
        m_job.settings = wizardDefaultSettings();
        m_job.settings.rows = kRows;
        m_job.settings.cols = kCols;
        m_job.settings.cellWidth = kCell;
        m_job.settings.cellHeight = kCell;
        m_job.settings.mosaicWidth = kCols * kCell;
        m_job.settings.mosaicHeight = kRows * kCell;
        m_job.settings.colorEnhanceOff = true;
        m_job.settings.stretchCells = true;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                m_job.placementGrid.at(c, r) = CellPlacement{pictureOf(c, r), 0, 0, 0, 1};
        test::fillRaster(m_job.mosaicImage, kCols * kCell, kRows * kCell, {{1, 2, 3}});
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static test::Colour colour(int k) { return {uint8_t(7 * k), uint8_t(255 - 5 * k), uint8_t(40 + 3 * k)}; }
    // Pictures come back after long gaps, so a small cache must drop them.
    static int pictureOf(int c, int r) { return (c * 7 + r * 11) % kPictures; }

    bool cellIs(int c, int r, const test::Colour& want) const
    {
        for (int y = r * kCell; y < (r + 1) * kCell; ++y) {
            const uint8_t* p = m_job.mosaicImage.ScanLine(y) + c * kCell * 3;
            for (int x = 0; x < kCell; ++x, p += 3)
                if (p[2] != want[0] || p[1] != want[1] || p[0] != want[2])
                    return false;
        }
        return true;
    }

    // Renders on the render thread while this thread takes its bands into
    // the mosaic and reads the mosaic between, as a paint does, until the
    // render ends.
    void renderWhilePainting(const RenderOptions& options)
    {
        unsigned long long paints = 0, checksum = 0;
        BandQueue queue(2, nullptr);
        QueueSink sink(queue);
        {
            test::pagethread thread(m_job, m_random, RenderSources{m_paths, {}}, sink, options);
            for (bool ended = false; !ended;) {
                ended = thread.done();
                for (const BandQueue::Band& band : queue.take())
                    putBand(m_job.mosaicImage, band.pixels, band.firstPixelRow, band.pixelRows, band.pixelColumns);
                const TDIB& mosaic = m_job.mosaicImage;
                for (int y = 0; y < mosaic.Height(); y += 5)
                    checksum += mosaic.ScanLine(y)[(y * 7) % (mosaic.Width() * 3)];
                ++paints;
            }
        }
        EXPECT_GT(paints, 0u) << checksum;
        EXPECT_EQ(sink.finishedCalls.load(), 1);
        m_ok = sink.ok;
        m_error = sink.error;
    }

    fs::path m_dir;
    MosaicJob m_job;
    Random m_random;
    std::vector<std::string> m_paths;
    bool m_ok = false;
    std::string m_error;
};

TEST_F(RenderLoadTest, EveryCellIsRightWhilePaintedAndWithPicturesDecodedAgain)
{
    for (const size_t cacheBytes : {size_t(0), size_t(600), size_t(256) << 20}) {
        SCOPED_TRACE("cache of " + std::to_string(cacheBytes) + " bytes");
        test::fillRaster(m_job.mosaicImage, kCols * kCell, kRows * kCell, {{1, 2, 3}});
        renderWhilePainting(RenderOptions{cacheBytes, 3});
        EXPECT_TRUE(m_ok) << m_error;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                ASSERT_TRUE(cellIs(c, r, colour(pictureOf(c, r)))) << "cell " << c << "," << r;
    }
}

TEST_F(RenderLoadTest, AFileGoneMidwayStopsAtItsFirstCellWithTheHelpersStillDecoding)
{
    const int gone = pictureOf(0, 9);
    int firstUse = -1;
    for (int cell = 0; cell < kRows * kCols && firstUse < 0; ++cell)
        if (pictureOf(cell % kCols, cell / kCols) == gone)
            firstUse = cell;
    fs::remove(m_paths[size_t(gone)]);

    renderWhilePainting(RenderOptions{600, 3});
    EXPECT_FALSE(m_ok);
    EXPECT_EQ(m_error, "Cannot open file " + m_paths[size_t(gone)] + ": it does not exist");
    for (int cell = 0; cell < kRows * kCols; ++cell) {
        const int c = cell % kCols, r = cell / kCols;
        if (cell < firstUse)
            ASSERT_TRUE(cellIs(c, r, colour(pictureOf(c, r)))) << "drawn cell " << c << "," << r;
        else
            ASSERT_TRUE(cellIs(c, r, {1, 2, 3})) << "cell " << c << "," << r << " after the failure";
    }
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

TEST_F(RenderLoadTest, TheRenderWaitsForATakerBehindButNotForOneThatWaitsForItOrAStop)
{
    const auto eventually = [](const std::function<bool()>& ready) {
        for (int k = 0; k < 6000 && !ready(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ready();
    };
    {
        BandQueue queue(2, nullptr);
        QueueSink sink(queue);
        test::pagethread thread(m_job, m_random, RenderSources{m_paths, {}}, sink);
        ASSERT_TRUE(eventually([&] { return sink.handed.load() == 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(sink.handed.load(), 2);  // the third band waits for room
        EXPECT_FALSE(thread.done());
        EXPECT_EQ(queue.take().size(), 2u);
        ASSERT_TRUE(eventually([&] { return sink.handed.load() == 4; }));
        // a taker that waits for the end takes nothing meanwhile
        queue.takerWaits();
        thread.wait();
        EXPECT_EQ(sink.end, RenderEnd::Finished);
        EXPECT_EQ(queue.take().size(), size_t(kRows - 2));
    }
    {
        std::atomic<bool> stop{false};
        BandQueue queue(1, &stop);
        QueueSink sink(queue);
        RenderOptions options;
        options.stop = &stop;
        test::pagethread thread(m_job, m_random, RenderSources{m_paths, {}}, sink, options);
        // the second band is drawn and waits for room
        ASSERT_TRUE(eventually([&] { return sink.offered.load() == 2; }));
        stop = true;
        queue.wake();
        thread.wait();
        EXPECT_EQ(sink.end, RenderEnd::Stopped);
        EXPECT_TRUE(sink.messages.empty());
        // the band that waited for room is handed over all the same, and
        // nothing after it was drawn
        EXPECT_EQ(queue.take().size(), 2u);
        EXPECT_EQ(sink.handed.load(), 2);
    }
}

}  // namespace
}  // namespace tsx

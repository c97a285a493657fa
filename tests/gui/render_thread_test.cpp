// The desktop's render thread on its own: a stop asked for from the UI
// thread ends it after the bands drawn so far, and a UI thread that waits for
// the end while it takes no band is never left waiting.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/render_thread.h"
#include "engine/mosaic_job.h"
#include "document/wizard_defaults.h"

using namespace tsx;

class RenderThreadTest : public QObject {
    Q_OBJECT

    static constexpr int kRows = 300, kCols = 40, kCell = 6;

    QTemporaryDir m_dir;
    MosaicJob m_job;
    Random m_random;
    std::vector<std::string> m_paths;

    PreparedRender prepared() { return PreparedRender{ m_job, m_random, RenderSources{ m_paths, {} }, nullptr }; }

    // The whole rows the bands cover, which must run from the top without a
    // gap; only the last may be a row cut short by a stop.
    static int rowsFromTheTop(const std::vector<BandQueue::Band>& bands)
    {
        int next = 0;
        for (size_t k = 0; k < bands.size(); ++k) {
            const BandQueue::Band& band = bands[k];
            const bool whole = band.pixelColumns == kCols * kCell;
            if (band.firstPixelRow != next || (!whole && k + 1 < bands.size()))
                return -1;
            if (whole)
                next += band.pixelRows;
        }
        return next;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int k = 0; k < 3; ++k) {
            TDIB picture;
            picture.Allocate(5, 4, 24);
            for (int y = 0; y < 4; ++y)
                std::fill_n(picture.RowPointer(y), 15, uint8_t(60 * k + 30));
            m_paths.push_back(m_dir.filePath(QStringLiteral("p%1.bmp").arg(k)).toStdString());
            picture.WriteBmp(m_paths.back());
        }
        m_job.settings = wizardDefaultSettings();
        m_job.settings.rows = kRows;
        m_job.settings.cols = kCols;
        m_job.settings.cellWidth = m_job.settings.cellHeight = kCell;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                m_job.placementGrid.at(c, r) = CellPlacement{ (c + r) % 3, 0, 0, 0, 1 };
    }

    void aStopEndsTheRenderAfterTheBandsBefore()
    {
        int ready = 0, ended = 0, how = -1, messages = 0;
        // told on this thread, as the window is; gone with what it counts
        QObject counting;
        RenderThread thread(prepared());
        connect(&thread, &RenderThread::bandsReady, &counting, [&] { ++ready; }, Qt::QueuedConnection);
        connect(&thread, &RenderThread::messageRequested, &counting, [&] { ++messages; }, Qt::QueuedConnection);
        connect(
            &thread, &RenderThread::ended, &counting,
            [&](int end) {
                ++ended;
                how = end;
            },
            Qt::QueuedConnection);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(ready > 0, 10000);
        thread.requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(ended > 0, 10000);
        QCOMPARE(how, int(RenderEnd::Stopped));
        QVERIFY(thread.wait(10000));
        QCoreApplication::processEvents();
        QCOMPARE(ended, 1);
        QCOMPARE(messages, 0);
        // taken only now: the render waited for room, and a stop let it go
        std::vector<BandQueue::Band> bands = thread.takeBands();
        const int rows = rowsFromTheTop(bands);
        QVERIFY2(rows > 0 && rows < kRows * kCell, qPrintable(QString::number(rows)));
    }

    void waitingForTheEndNeverWaitsForTheBandsToBeTaken()
    {
        int ready = 0;
        QObject counting;
        RenderThread thread(prepared());
        connect(&thread, &RenderThread::bandsReady, &counting, [&] { ++ready; }, Qt::QueuedConnection);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(ready > 0, 10000);
        QTest::qWait(100);
        QVERIFY(!thread.isFinished());  // a few bands ahead, no more
        // this thread takes nothing while it waits; the render runs on
        QVERIFY(thread.wait(60000));
        QCOMPARE(rowsFromTheTop(thread.takeBands()), kRows * kCell);
    }
};

QTEST_GUILESS_MAIN(RenderThreadTest)
#include "render_thread_test.moc"

// The main window and the overview window driven through their controls.
#include <cstring>
#include <limits>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "app/overview_window.h"
#include "app/about_window.h"
#include "app/statistics_window.h"
#include "app/print_window.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "raster/byte_io.h"
#include "widgets/dxpaintbox.h"
#include "wizard/wizard_window.h"

using namespace tsx;
using tsx::testing::noise;
using tsx::testing::solid;

namespace {

// True only when the raster is 24-bit, not empty, and every pixel's three bytes equal blue, green
// and red in that order. An empty or other-depth raster counts as false, so a check cannot pass on
// a raster that was never filled.
bool allPixels(const TDIB& dib, uint8_t blue, uint8_t green, uint8_t red)
{
    if (dib.IsEmpty() || dib.BitCount() != 24)
        return false;
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* p = dib.ScanLine(y);
        for (int x = 0; x < dib.Width(); ++x, p += 3)
            if (p[0] != blue || p[1] != green || p[2] != red)
                return false;
    }
    return true;
}

// The blank that the program starts with and that Clear all restores is checked as every pixel
// 192, 192, 192.
bool isSilver(const TDIB& dib) { return allPixels(dib, 192, 192, 192); }

// Replaces the job's mosaic raster without telling any window. Tests call Form3->UpdateOverview
// themselves when the overview must follow.
void setMosaic(const TDIB& dib)
{
    mosaicJob().mosaicImage = dib;
}

// Window and toolbar toggle are checked together, since every test expects the overview's
// visibility and the button's state to agree.
bool overviewShownAndDown() { return Form3->isVisible() && Form1->btoverview->isChecked(); }
bool overviewHiddenAndUp() { return !Form3->isVisible() && !Form1->btoverview->isChecked(); }

}  // namespace

// Each slot gets a fresh session and windows from init. Cleanup waits for any render to end before
// taking them down, so a mosaic or settings set in one slot do not reach the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { testing::startProgram(); }
    void cleanup() { testing::endProgram(); }

    // Start-up state: a 24 x 24 silver mosaic, zeroed status texts, progress 0 of 100, the
    // overview shown over its own titled, stay-on-top window, and the other windows titled.
    void startsWithBlankMosaicAndOverviewShown()
    {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Tesserix 4.21"));
        QCOMPARE(mosaicJob().mosaicImage.Width(), 24);
        QCOMPARE(mosaicJob().mosaicImage.Height(), 24);
        QVERIFY(isSilver(mosaicJob().mosaicImage));
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells 0 x 0"));
        QCOMPARE(Form1->statusText(1), QStringLiteral("Cell Size 0 x 0"));
        QCOMPARE(Form1->statusText(2), QStringLiteral("PhotoMosaic Size 0 x 0"));
        QCOMPARE(Form1->statusText(3), QStringLiteral("Files in ImageList : 0"));
        QCOMPARE(Form1->pb2->value(), 0);
        QCOMPARE(Form1->pb2->maximum(), 100);
        QVERIFY(overviewShownAndDown());
        QVERIFY(Form1->Overview1->isChecked());
        QCOMPARE(Form3->windowTitle(), QStringLiteral("Overview"));
        QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(Form4->windowTitle(), QStringLiteral("About Tesserix 4.21"));
        QCOMPARE(Printform->windowTitle(), QStringLiteral("Printer Setup"));
        QCOMPARE(Form7->windowTitle(), QStringLiteral("Image File Usage Statistic"));
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix  ----  Load Main Image"));
        // the wizard cannot go past its first step before a source is loaded
        QVERIFY(!Formnew->btnext1->isEnabled());
        // The wizard's preview starts as the same silver blank as the mosaic.
        QVERIFY(isSilver(Formnew->ddprev1->DIB()));
    }

    void toolbarAndMenuTextsAreTheProgramsOwn()
    {
        // Buttons are found by object name, so renaming one's objectName fails this test even if
        // its tip is right.
        const std::pair<const char*, const char*> tips[] = {
            { "btnew", "Create New Photomosaic" }, { "sbsavem", "Save current project" },
            { "sbload", "Load project" }, { "sbcls", "Clear all" }, { "btsaveimg", "Save photomosaic image" },
            { "SpeedButton2", "Print Image" }, { "SpeedButton5", "Stats" }, { "btoverview", "Overview" },
            { "sbabout", "About" },
        };
        // QVERIFY2 names the button when it is missing or has no icon.
        for (const auto& [name, tip] : tips) {
            auto* button = Form1->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QLatin1String(tip));
            QVERIFY2(!button->icon().isNull(), name);
        }
        // The "&" in each menu text marks the access key, so it is part of the compared text.
        QCOMPARE(Form1->CreateNew1->text(), QStringLiteral("Create &New Mosaic"));
        QCOMPARE(Form1->SaveImage1->text(), QStringLiteral("S&ave Image to..."));
        QCOMPARE(Form1->Exit1->text(), QStringLiteral("&Exit"));
        QCOMPARE(Form1->Label1->text(), QStringLiteral("Progress :"));
    }

    void toggleAndMenuAlwaysAgree()
    {
        // Drives the overview through both the button and the menu item, checking after every step
        // that window, button and menu check mark agree.
        QTest::mouseClick(Form1->btoverview, Qt::LeftButton);
        QVERIFY(overviewHiddenAndUp());
        QVERIFY(!Form1->Overview1->isChecked());
        Form1->Overview1->trigger();
        QVERIFY(overviewShownAndDown());
        QVERIFY(Form1->Overview1->isChecked());
        Form1->Overview1->trigger();
        QVERIFY(overviewHiddenAndUp());
        QTest::mouseClick(Form1->btoverview, Qt::LeftButton);
        QVERIFY(overviewShownAndDown());

        // closing the overview by its title bar puts the button up; the menu
        // item brings it back with the button down
        Form3->close();
        // Closing the window by itself must also put the toolbar button up and clear the menu
        // check.
        QVERIFY(overviewHiddenAndUp());
        Form1->Overview1->trigger();
        QVERIFY(overviewShownAndDown());
    }

    void openingAnotherWindowHidesTheOverview()
    {
        // Windows and buttons are paired by index: Print, Stats, About.
        QWidget* windows[] = { Printform, Form7, Form4 };
        QToolButton* buttons[] = { Form1->SpeedButton2, Form1->SpeedButton5, Form1->sbabout };
        for (int i = 0; i < 3; ++i) {
            // One click, then a second only if it hid the overview, leaves it shown whatever state
            // the previous round left. On the first round the overview starts shown, so it takes
            // both clicks.
            Form1->btoverview->click();
            if (!Form3->isVisible())
                Form1->btoverview->click();
            QVERIFY(overviewShownAndDown());
            QTest::mouseClick(buttons[i], Qt::LeftButton);
            QVERIFY(windows[i]->isVisible());
            QVERIFY(overviewHiddenAndUp());
            // Closing the other window does not bring the overview back.
            windows[i]->close();
            QVERIFY(overviewHiddenAndUp());
        }
        // The menu items open the same Stats and About windows; About closes through its OK
        // button.
        Form1->Stats1->trigger();
        QVERIFY(Form7->isVisible());
        Form1->About1->trigger();
        QVERIFY(Form4->isVisible());
        QTest::mouseClick(Form4->btok, Qt::LeftButton);
        QVERIFY(!Form4->isVisible());
    }

    // Clear all puts silver back into the mosaic, the source picture and the wizard preview, and
    // disables the wizard's Next. Status texts and job settings stay.
    void clearAllRestoresTheBlankButKeepsTheJob()
    {
        MosaicJob& job = mosaicJob();
        setMosaic(solid(30, 20, 10, 20, 30));
        Form1->setStatusText(0, QStringLiteral("Cells Count 16 x 16 = 256"));
        Form1->setStatusText(3, QStringLiteral("Files In ImageList : 12"));
        job.settings.rows = 16;
        job.settings.cols = 16;
        // Next is enabled by hand so the test can see Clear all turn it off.
        Formnew->btnext1->setEnabled(true);
        // Fills the overview with the coloured mosaic first, so a silver overview afterwards is
        // Clear all's doing and its width can be compared.
        Form3->UpdateOverview();
        QVERIFY(!isSilver(Form3->ddoverview->DIB()));
        const int overviewWidth = Form3->ddoverview->DIB().Width();

        QTest::mouseClick(Form1->sbcls, Qt::LeftButton);
        QVERIFY(isSilver(job.mosaicImage));
        QCOMPARE(job.mosaicImage.Width(), 24);
        QVERIFY(isSilver(job.sourcePicture.Bitmap().Dib()));
        QVERIFY(isSilver(Formnew->ddprev1->DIB()));
        QVERIFY(!Formnew->btnext1->isEnabled());
        // the overview is redrawn at its size, not refitted
        QVERIFY(isSilver(Form3->ddoverview->DIB()));
        QCOMPARE(Form3->ddoverview->DIB().Width(), overviewWidth);
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 16 x 16 = 256"));
        QCOMPARE(Form1->statusText(3), QStringLiteral("Files In ImageList : 12"));
        QCOMPARE(job.settings.rows, 16);
        QCOMPARE(job.settings.cols, 16);
        job.settings = MosaicSettings{};
    }

    // Create New, with the overview hidden, shows it again, blanks the mosaic, opens the wizard at
    // its first step and returns the source colour adjustments to their defaults.
    void createNewOpensTheWizardWithTheOverview()
    {
        Form1->btoverview->click();
        QVERIFY(overviewHiddenAndUp());
        setMosaic(solid(40, 40, 0, 0, 255));
        mosaicJob().settings.sourceRedAdjust = 40;
        mosaicJob().settings.sourceMono = true;
        QTest::mouseClick(Form1->btnew, Qt::LeftButton);
        QVERIFY(overviewShownAndDown());
        QVERIFY(isSilver(mosaicJob().mosaicImage));
        QVERIFY(Formnew->isVisible());
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix  ----  Load Main Image"));
        QCOMPARE(mosaicJob().settings.sourceRedAdjust, 0);
        QVERIFY(!mosaicJob().settings.sourceMono);
    }

    void saveImageRightAfterStartWritesTheSilverBlank()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("blank.bmp"));
        // The test counts on the one scripted answer being used by the first dialog. The later
        // Save Image finds none left and is expected to act as cancelled.
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(path);
        QTest::mouseClick(Form1->btsaveimg, Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.size(), size_t(1));
        const FileRequest& request = dialogs.fileRequests[0];
        QCOMPARE(request.kind, FileRequest::Kind::Save);
        QCOMPARE(request.title, QStringLiteral("Save Image"));
        QCOMPARE(request.filters.value(0), QStringLiteral("24-bit Bitmap (*.bmp *.dib)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("bmp"));
        QVERIFY(!request.confirmOverwrite);
        QVERIFY(dialogs.messages.empty());

        // Header fields are read at their BMP offsets: pixel data offset at 10, width then height
        // at 18, planes skipped, then bit count 24 and compression 0.
        const std::vector<uint8_t> bytes = readWholeFile(QFile::encodeName(path).toStdString());
        ByteReader in(bytes.data(), bytes.size());
        QCOMPARE(in.u16le(), uint16_t(0x4D42));  // "BM"
        in.seek(10);
        const uint32_t pixelOffset = in.u32le();
        in.seek(18);
        QCOMPARE(in.i32le(), 24);
        QCOMPARE(in.i32le(), 24);
        in.skip(2);
        QCOMPARE(in.u16le(), uint16_t(24));
        QCOMPARE(in.u32le(), 0u);  // uncompressed
        in.seek(pixelOffset);
        // A row of 24 pixels is 72 bytes, a multiple of four, so the 1728 pixel bytes run without
        // padding and all must be 192.
        for (int i = 0; i < 24 * 24 * 3; ++i)
            QCOMPARE(in.u8(), uint8_t(192));

        // cancelling writes nothing
        QFile::remove(path);
        Form1->SaveImage1->trigger();
        QVERIFY(!QFile::exists(path));
        QVERIFY(dialogs.messages.empty());
    }

    // A path inside a folder that does not exist gives exactly one message naming the path, and
    // the mosaic stays silver.
    void saveImageToAnUncreatableFileShowsTheError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no-such-folder/mosaic.bmp"));
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(path);
        Form1->btsaveimg->click();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Cannot create file %1: the folder does not exist").arg(path));
        QVERIFY(isSilver(mosaicJob().mosaicImage));
        // the event loop goes on: the window still answers
        Form1->btoverview->click();
        // A window that still answers shows the error did not stop the event loop.
        QVERIFY(overviewHiddenAndUp());
    }

    void overviewWindowRefitsFromTheMainPaintBox()
    {
        Form3->resize(248, 165);
        QCOMPARE(Form3->ddoverview->size(), QSize(248, 165));
        setMosaic(solid(1024, 512, 255, 0, 0));
        // The overview's shape comes from the main paint box, not the mosaic. A 1024 x 512 box in
        // 248 x 165 is limited by width, giving 248 x 124, centred at top (165 - 124) / 2 = 20.
        Form1->ddmainimg->resize(1024, 512);
        Form3->UpdateOverview();
        // A reference into the paint box's raster, so each later check reads it after the latest
        // refit.
        const TDIB& overview = Form3->ddoverview->DIB();
        QCOMPARE(overview.Width(), 248);
        QCOMPARE(overview.Height(), 124);
        QVERIFY(allPixels(overview, 255, 0, 0));
        // drawn at natural size, centred
        QCOMPARE(Form3->ddoverview->placement(), (PaintPlacement{ 0, 20, 248, 124, false }));

        // a main paint box of 0 x 0 leaves the overview as it was
        Form1->ddmainimg->resize(0, 0);
        // With a 0 x 0 box nothing changes: the overview raster keeps 248 x 124.
        Form3->UpdateOverview();
        QCOMPARE(overview.Width(), 248);
        QCOMPARE(overview.Height(), 124);

        // mosaics of 10 bytes or less are not drawn, the raster still refits
        Form1->ddmainimg->resize(512, 1024);
        setMosaic(solid(2, 1, 0, 255, 0));
        Form3->UpdateOverview();
        // A 512 x 1024 box in 248 x 165 is limited by height: 165 / 2 = 82.5, taken as 82.
        QCOMPARE(overview.Width(), 82);
        QVERIFY(!allPixels(overview, 0, 255, 0));
        setMosaic(solid(3, 1, 0, 255, 0));  // 12 bytes: drawn
        Form3->UpdateOverview();
        QVERIFY(allPixels(overview, 0, 255, 0));

        // resizing the window refits
        Form3->resize(200, 300);
        // 200 x 300 with the 1:2 box is limited by height: 300 high, 150 wide.
        QCOMPARE(overview.Width(), 150);
        QCOMPARE(overview.Height(), 300);
    }

    void overviewFollowsARenderRowByRow()
    {
        // A render finishes the mosaic from the top; the overview takes the
        // finished rows as they are reported, survives a resize midway, and
        // ends equal to one stretch of the finished mosaic. Both a reduced
        // and an enlarged overview.
        for (const QSize mosaicSize : { QSize(900, 600), QSize(120, 70) }) {
            const int w = mosaicSize.width(), h = mosaicSize.height();
            Form3->resize(248, 165);
            Form1->ddmainimg->resize(900, 600);
            // The mosaic starts as noise of seed 1 and finishes as seed 2, so any row the overview
            // took before it was finished would differ from the expected result.
            setMosaic(noise(w, h, 1));
            Form3->UpdateOverview();
            const TDIB finished = noise(w, h, 2);
            // beginRender comes before any rows are fed.
            Form3->beginRender();
            int done = 0;
            for (int step = 0; done < h; ++step) {
                // Chunks of 7 to 29 rows move the row boundaries about, and the last chunk is
                // clipped to h. For h = 70 the boundaries are 7, 15, 24, 34, 45, 57, 70, so the
                // resize at step 5 comes after 57 rows.
                const int next = std::min(h, done + 7 + step % 23);
                // Rows are copied into the job's mosaic before being reported, because the
                // overview reads the finished rows from there.
                for (int y = done; y < next; ++y)
                    std::memcpy(mosaicJob().mosaicImage.RowPointer(y), finished.ScanLine(y), size_t(w) * 3);
                done = next;
                Form3->feedFinishedRows(done);
                if (step == 5)
                    Form3->resize(200, 300);
            }
            // A count past the height must be accepted as all rows done.
            Form3->feedFinishedRows(std::numeric_limits<int>::max());
            const TDIB& overview = Form3->ddoverview->DIB();
            // The 200 x 300 window over the 900 x 600 (3:2) box is limited by width: 200 x 133.33,
            // taken as 133.
            QCOMPARE(overview.Width(), 200);
            QCOMPARE(overview.Height(), 133);
            TDIB expected;
            expected.Allocate(200, 133, 24);
            // One area-average stretch of the whole finished mosaic, compared byte for byte. The
            // row-by-row path, with its resize midway, must match it exactly.
            stretchAreaAverage(finished, { 0, 0, w, h }, expected, { 0, 0, 200, 133 });
            for (int y = 0; y < 133; ++y)
                QVERIFY2(std::memcmp(overview.ScanLine(y), expected.ScanLine(y), 200 * 3) == 0,
                         qPrintable(QStringLiteral("%1 x %2, row %3").arg(w).arg(h).arg(y)));
        }
    }

    // A size that cannot be allocated must throw Error "DIB cannot be made" and leave the old
    // raster and the paint box size as they were.
    void outOfMemoryWhileSizingKeepsTheOldRaster()
    {
        setMosaic(solid(30, 20, 1, 2, 3));
        const QSize before = Form1->ddmainimg->size();
        bool raised = false;
        try {
            // 2^30 x 2^30 pixels at three bytes each is over 3 x 2^60 bytes.
            Form1->sizeMosaic(1 << 30, 1 << 30);
        } catch (const Error& e) {
            raised = true;
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("DIB cannot be made"));
        }
        QVERIFY(raised);
        QCOMPARE(mosaicJob().mosaicImage.Width(), 30);
        QVERIFY(allPixels(mosaicJob().mosaicImage, 1, 2, 3));
        QCOMPARE(Form1->ddmainimg->size(), before);
    }

    // Exit closes the main window and every other open one, here the Stats window, the wizard and
    // the overview.
    void exitClosesEveryWindow()
    {
        Form1->SpeedButton5->click();
        Form1->btnew->click();
        QVERIFY(Form7->isVisible() && Formnew->isVisible());
        Form1->Exit1->trigger();
        QVERIFY(!Form1->isVisible());
        QVERIFY(!Form7->isVisible());
        QVERIFY(!Formnew->isVisible());
        QVERIFY(!Form3->isVisible());
    }
};

// Expands to a main that runs these slots on the offscreen platform unless one was chosen, with
// settings in the test's temporary folder.
TSX_WINDOW_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

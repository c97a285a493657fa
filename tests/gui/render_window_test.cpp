// A render started from the main window runs to its final message, moving
// the progress bar in order and keeping the job's commands locked meanwhile.
#include <algorithm>

#include <QAction>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "app/overview_window.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "widgets/dxpaintbox.h"
#include "document/image_list.h"

using namespace tsx;

namespace {

// Channels are held in blue, green, red order, the order in which every helper below passes them
// on.
struct Colour {
    uint8_t blue, green, red;
};
// Cell (c, r) is expected to show kColours[(c + r) % 3], so neighbouring cells along a row or
// column never share a colour.
const Colour kColours[3] = { { 200, 30, 10 }, { 20, 180, 60 }, { 90, 90, 250 } };

// Writes a 10 x 12 picture of one colour; its result is kept as that picture's path in the job.
std::string writeSolidBmp(const QString& path, const Colour& c)
{
    return testing::writeSolidBmp(path, 10, 12, c.blue, c.green, c.red);
}

// tile0.bmp to tile2.bmp, one of each colour.
std::vector<std::string> writeTiles(const QTemporaryDir& dir)
{
    std::vector<std::string> paths;
    // The index picks both the name and the colour, so tileN.bmp holds kColours[N]. That is the
    // same N that (c + r) % 3 gives in setUpJob and everyCellHasItsColour.
    for (int i = 0; i < 3; ++i)
        paths.push_back(writeSolidBmp(dir.filePath(QStringLiteral("tile%1.bmp").arg(i)), kColours[i]));
    return paths;
}

// Near the smallest job a project may hold: 16 rows and 17 columns, so the
// status bar shows which is which, of 24 x 24 pixels.
constexpr int kRows = 16, kCols = 17, kCell = 24;
// 17 * 24 = 408 pixels wide and 16 * 24 = 384 high, the sizes the status bar and ddmainimg are
// checked against after a load.
constexpr int kMosaicWidth = kCols * kCell, kMosaicHeight = kRows * kCell;

// A placed job of kRows x kCols cells over the given pictures; cell (c, r)
// uses picture (c + r) % 3, with no colour shift.
void setUpJob(const std::vector<std::string>& paths)
{
    // The lambda gives each cell's picture index. It must agree with kColours[(c + r) % 3] in
    // everyCellHasItsColour, or the colour checks fail.
    testing::setUpPlainJob(kRows, kCols, kCell, kCell, paths, [](int c, int r) { return (c + r) % 3; });
    Form1->sizeMosaic(kMosaicWidth, kMosaicHeight);
}

// Forwards the cell size and the colour's channels in blue, green, red order.
bool cellHasColour(int c, int r, const Colour& colour)
{
    return testing::cellHasColour(c, r, kCell, kCell, colour.blue, colour.green, colour.red);
}

// Goes row by row and stops at the first wrong cell, logging its column and row so that a failure
// names the cell.
bool everyCellHasItsColour()
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            if (!cellHasColour(c, r, kColours[(c + r) % 3])) {
                qWarning("cell %d,%d", c, r);
                return false;
            }
    return true;
}

// Six tool buttons and their six menu actions must all be in the given state. Passing false checks
// that a render has locked them, and true that it has unlocked them. The first command that
// differs makes it return false.
bool jobCommandsEnabled(bool enabled)
{
    for (QToolButton* b : { Form1->btnew, Form1->sbload, Form1->sbcls, Form1->btsaveimg, Form1->SpeedButton2,
                            Form1->sbsavem })
        if (b->isEnabled() != enabled)
            return false;
    for (QAction* a : { Form1->CreateNew1, Form1->LoadMosaic1, Form1->ClearAll1, Form1->SaveImage1, Form1->Print1,
                        Form1->SaveMosaic1 })
        if (a->isEnabled() != enabled)
            return false;
    return true;
}

}  // namespace

// init starts the program afresh and cleanup ends it, so each test gets new windows and an empty
// job.
class RenderWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { testing::startProgram(); }
    void cleanup()
    {
        testing::endProgram();
    }

    void renderRunsToItsFinalMessage()
    {
        QTemporaryDir dir;
        setUpJob(writeTiles(dir));
        // Records the message boxes and file dialogs instead of showing them; the test reads its
        // messages after the render ends.
        ScriptedDialogs dialogs;
        // Made before startRender so that every value the bar takes during the render is recorded.
        QSignalSpy progress(Form1->pb2, &QProgressBar::valueChanged);
        QSignalSpy ended(Form1, &TForm1::renderEnded);

        Form1->startRender();
        // startRender returns while the render goes on. The job's commands are locked at once, but
        // the overview button stays usable.
        QVERIFY(Form1->isRendering());
        QVERIFY(jobCommandsEnabled(false));
        QVERIFY(Form1->btoverview->isEnabled());
        // wait runs the event loop until renderEnded arrives or 30 s pass; its argument is true
        // for a render that reached its end.
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.takeFirst().at(0).toBool(), true);

        QVERIFY(!Form1->isRendering());
        QVERIFY(jobCommandsEnabled(true));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Photomosaic created success!"));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Finish"));

        // r * 100 div 15 at the start of each row, then 0 again (the bar
        // starts at 0, which is no change)
        QList<int> seen;
        for (const QList<QVariant>& call : progress)
            seen << call.at(0).toInt();
        // Each row r of 1 to 15 starts at r * 100 / 15 in integer division; for example row 7
        // gives 700 / 15 = 46, and row 15 gives 100. Row 0 gives 0, the bar's starting value, so
        // no signal is sent. The final 0 is the bar being reset after the render.
        const QList<int> expected{ 6, 13, 20, 26, 33, 40, 46, 53, 60, 66, 73, 80, 86, 93, 100, 0 };
        QCOMPARE(seen, expected);

        QVERIFY(everyCellHasItsColour());

        // the overview shows the finished mosaic, not the preview
        const TDIB& overview = Form3->ddoverview->DIB();
        QVERIFY(!overview.IsEmpty());
        TDIB expectedOverview;
        expectedOverview.Allocate(overview.Width(), overview.Height(), 24);
        // The expected overview is the whole 408 x 384 mosaic reduced by area averaging to the
        // overview's own size.
        stretchAreaAverage(mosaicJob().mosaicImage, { 0, 0, kMosaicWidth, kMosaicHeight }, expectedOverview,
                           { 0, 0, overview.Width(), overview.Height() });
        // Only the Width() * 3 bytes of pixels in each row are compared.
        for (int y = 0; y < overview.Height(); ++y)
            QVERIFY(std::equal(overview.ScanLine(y), overview.ScanLine(y) + overview.Width() * 3,
                               expectedOverview.ScanLine(y)));
    }

    void projectSavedAndLoadedThroughTheWindowRendersAgain()
    {
        QTemporaryDir dir;
        setUpJob(writeTiles(dir));
        const QString project = dir.filePath(QStringLiteral("job.TSX"));
        ScriptedDialogs dialogs;
        // The scripted dialogs take answers in order; this one answers the save dialog that the
        // button opens.
        dialogs.fileAnswers.push_back(project);
        QTest::mouseClick(Form1->sbsavem, Qt::LeftButton);
        QVERIFY(QFile::exists(project));
        QCOMPARE(dialogs.fileRequests.back().title, QStringLiteral("Save PhotoMosaic Project File"));
        QCOMPARE(dialogs.fileRequests.back().filters, QStringList{ QStringLiteral("Mosaic Project File (*.TSX)") });

        // a different job in memory, then the saved one loaded back
        Form1->sbcls->click();
        imageList().clear();
        mosaicJob().placementGrid.clear();
        // Made before the load, because loading a project starts its render at once.
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        dialogs.fileAnswers.push_back(project);
        Form1->LoadMosaic1->trigger();
        QCOMPARE(dialogs.fileRequests.back().title, QStringLiteral("Open PhotoMosaic Project File"));
        QVERIFY(Form1->isRendering());
        // Columns come first: 17 x 16 = 272 cells. The mosaic size 408 x 384 is 17 * 24 by 16 *
        // 24.
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 17 x 16 = 272"));
        QCOMPARE(Form1->statusText(1), QStringLiteral("Cell Size 24 x 24"));
        QCOMPARE(Form1->statusText(2), QStringLiteral("PhotoMosaic Size 408 x 384"));
        QCOMPARE(Form1->statusText(3), QStringLiteral("Files In ImageList : 3"));
        QCOMPARE(Form1->ddmainimg->size(), QSize(kMosaicWidth, kMosaicHeight));
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.takeFirst().at(0).toBool(), true);
        QCOMPARE(dialogs.messages.back().text, QStringLiteral("Photomosaic created success!"));
        QVERIFY(everyCellHasItsColour());

        // a file that is not a project is refused and starts nothing
        const QString bogus = dir.filePath(QStringLiteral("bogus.TSX"));
        QFile file(bogus);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a project");
        file.close();
        // The count is taken before the bogus load, so that exactly one more message, the refusal,
        // can be checked for.
        const size_t shown = dialogs.messages.size();
        dialogs.fileAnswers.push_back(bogus);
        Form1->sbload->click();
        QVERIFY(!Form1->isRendering());
        QCOMPARE(dialogs.messages.size(), shown + 1);
        // The refused file leaves the job loaded before it in place, three pictures included.
        QCOMPARE(imageList().count(), size_t(3));
    }

    void failedRenderShowsItsErrorAndUnlocksTheWindow()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.bmp"));
        writeSolidBmp(good, kColours[0]);
        const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
        // Paths are kept as std::string in the local 8-bit file name encoding, which encodeName
        // gives.
        const std::string goodPath = QFile::encodeName(good).toStdString();
        // Picture 1 does not exist. Cell (0, 0) uses picture 0, and the next cell in the row uses
        // picture 1, so the render fails on its second cell.
        setUpJob({ goodPath, QFile::encodeName(missing).toStdString(), goodPath });
        ScriptedDialogs dialogs;
        QSignalSpy ended(Form1, &TForm1::renderEnded);

        Form1->startRender();
        QVERIFY(ended.wait(30000));
        // false marks a render that ended on an error.
        QCOMPARE(ended.takeFirst().at(0).toBool(), false);
        QVERIFY(jobCommandsEnabled(true));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        // The error text must name the missing file; on failure the whole text is printed.
        QVERIFY2(dialogs.messages[0].text.contains(missing), qPrintable(dialogs.messages[0].text));
        // the first cell was drawn before the missing picture stopped the render
        QVERIFY(cellHasColour(0, 0, kColours[0]));
    }
};

TSX_WINDOW_TEST_MAIN(RenderWindowTest)
#include "render_window_test.moc"

// Stopping a render: the toolbar button, the menu item and Esc stop the
// largest grid's render within a quarter of a second, keeping the placement
// and the cells drawn so far; closing the program mid-render stops it too.
#include <QAction>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "document/session.h"
#include "gui_test_support.h"
#include "tests/support/scripted_dialogs.h"

using namespace tsx;
using namespace tsx::testing;

namespace {

constexpr int kSide = 640, kCell = 24, kTiles = 4;
constexpr uint8_t kRed = 90;

uint8_t blueOf(int tile) { return uint8_t(40 * tile + 20); }
uint8_t greenOf(int tile) { return uint8_t(200 - 40 * tile); }

// 640 x 640 cells of 24 pixels (15360 x 15360) over four small tiles.
void setUpLargestJob(const QTemporaryDir& dir)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kTiles; ++i)
        paths.push_back(writeSolidBmp(dir.filePath(QStringLiteral("tile%1.bmp").arg(i)), 8, 8, blueOf(i), greenOf(i), kRed));
    setUpPlainJob(kSide, kSide, kCell, kCell, paths, [](int c, int r) { return (c + r) % kTiles; });
    Form1->sizeMosaic(kSide * kCell, kSide * kCell);
    session().state = MosaicState::Placed;
}

bool cellDrawn(int c, int r)
{
    const int tile = (c + r) % kTiles;
    return cellHasColour(c, r, kCell, kCell, blueOf(tile), greenOf(tile), kRed);
}

std::vector<uint8_t> gridBytes()
{
    std::vector<uint8_t> out(kPlacementGridBytes);
    mosaicJob().placementGrid.writeTo(out.data());
    return out;
}

QToolButton* stopButton()
{
    for (QToolButton* b : Form1->findChildren<QToolButton*>())
        if (b->accessibleName() == QLatin1String("Stop Rendering"))
            return b;
    return nullptr;
}

// Starts the render and returns once some rows of cells are drawn.
bool renderUnderWay()
{
    Form1->startRender();
    return Form1->isRendering() && QTest::qWaitFor([] { return Form1->pb2->value() >= 1; }, 30000) &&
           Form1->isRendering();
}

}  // namespace

class StopRenderTest : public QObject {
    Q_OBJECT
private slots:
    void init() { startProgram(); }
    void cleanup() { endProgram(); }

    void stopKeepsThePlacementAndTheCellsDrawn()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        setUpLargestJob(dir);
        const std::vector<uint8_t> grid = gridBytes();
        QToolButton* button = stopButton();
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
        QVERIFY(!Form1->StopRendering1->isEnabled());

        QSignalSpy ended(Form1, &TForm1::renderEnded);
        QVERIFY(renderUnderWay());
        QVERIFY(button->isEnabled());
        QElapsedTimer clock;
        clock.start();
        button->click();
        QVERIFY(ended.wait(5000));
        const qint64 took = clock.elapsed();
        QVERIFY2(took < 250, qPrintable(QStringLiteral("stopping took %1 ms").arg(took)));

        QVERIFY(!ended.first().at(0).toBool());
        QVERIFY(!Form1->isRendering());
        QVERIFY(!button->isEnabled());
        QVERIFY(Form1->CreateNew1->isEnabled());
        // stopped is not failed: no error box, no success message, a plain status
        QVERIFY(dialogs.messages.empty());
        const QString note = Form1->statusBar()->currentMessage();
        QVERIFY2(note.startsWith(QLatin1String("Rendering stopped: ")) && note.endsWith(QLatin1String(" of 640 rows of cells drawn")),
                 qPrintable(note));
        QVERIFY(gridBytes() == grid);
        QCOMPARE(session().state, MosaicState::Placed);
        QVERIFY(cellDrawn(0, 0));
        QVERIFY(cellDrawn(kSide - 1, 0));
        QVERIFY(!cellDrawn(kSide - 1, kSide - 1));

        // the same job renders again, to its end
        ended.clear();
        Form1->startRender();
        QVERIFY(ended.wait(120000));
        QVERIFY(ended.first().at(0).toBool());
        QVERIFY(cellDrawn(kSide - 1, kSide - 1));
        QCOMPARE(session().state, MosaicState::Rendered);
    }

    void escapeStopsTheRender()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        setUpLargestJob(dir);
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        QVERIFY(renderUnderWay());
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_Escape);
        QVERIFY(ended.wait(5000));
        QVERIFY(!ended.first().at(0).toBool());
        QVERIFY(dialogs.messages.empty());
    }

    void closingMidRenderStopsItAndLetsTheProgramEnd()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        setUpLargestJob(dir);
        // every cell draws once for its flip: the generator tells how far the render got
        mosaicJob().settings.allowVFlip = true;
        session().random.setState(7);
        Random whole;
        whole.setState(7);
        for (int cell = 0; cell < kSide * kSide; ++cell)
            whole.next(9);

        QVERIFY(renderUnderWay());
        QElapsedTimer clock;
        clock.start();
        Form1->close();
        g_main.reset();  // as the program ends: the windows go, then the session
        Form1 = nullptr;
        const qint64 took = clock.elapsed();
        QVERIFY2(took < 250, qPrintable(QStringLiteral("ending took %1 ms").arg(took)));
        QVERIFY(session().random.state() != whole.state());
        QVERIFY(dialogs.messages.empty());
        destroyForms();
    }
};

TSX_WINDOW_TEST_MAIN(StopRenderTest)
#include "stop_render_test.moc"

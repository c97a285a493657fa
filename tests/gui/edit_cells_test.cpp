// Editing a finished mosaic from the main window: hovering, selecting, every
// Edit command with undo and redo compared byte for byte, the guards, and a
// project saved with edits and locks that loads and renders (in the window
// and in the batch tool) into the same mosaic.
#include <algorithm>
#include <map>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "document/project_file.h"
#include "document/statistics.h"
#include "app/cell_editor.h"
#include "app/cell_panel.h"
#include "engine/cell_edit.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "raster/byte_io.h"
#include "widgets/dxpaintbox.h"
#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "document/image_list.h"
#include "document/session.h"

using namespace tsx;

namespace {

// The mosaic is kSide x kSide cells of kCell pixels, 384 pixels square, chosen from kPictures
// pictures; centreOf and the cell loops depend on these.
constexpr int kSide = 16, kCell = 24, kPictures = 14;

// Converts a Qt path to the local 8-bit encoding through QFile::encodeName, the form of the
// std::string paths the core and image list use.
std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Dereferenced without a check; the tests call it only after init has started the program.
CellEditor& editor() { return *Form1->cellEditor; }

// Pictures of random pixels with spread-out signatures, a real placement
// with the neighbour rule and a randomize level of 3, and its render.
std::vector<std::string> setUpMosaic(const QTemporaryDir& dir, PlacementOrder order = PlacementOrder::Rows,
                                     int copyDistance = 0)
{
    std::vector<std::string> paths;
    // The list is emptied first so that picture index i is exactly pic{i}.bmp, which the hover,
    // panel and message checks rely on.
    imageList().clear();
    for (int i = 0; i < kPictures; ++i) {
        const QString path = dir.filePath(QStringLiteral("pic%1.bmp").arg(i));
        testing::noise(8 + i, 9, unsigned(i + 3)).WriteBmp(local(path));
        paths.push_back(local(path));
        // Signatures step apart per picture: picture 3 gets red 54, green 210, blue 123, and the
        // largest values stay within a byte.
        imageList().append(paths.back(), CellSignature{ uint8_t(i * 18), uint8_t(255 - i * 15), uint8_t(i * 41 % 256), 0, 0 });
    }
    MosaicJob& job = mosaicJob();
    job.settings = testing::cellSettings(kSide, kSide, kCell, kCell);
    // The cell colour raster holds one pixel per cell, which the panel's colour check reads back.
    job.cellColourRaster = testing::noise(kSide, kSide, 11);
    CreationOptions options;
    options.randomLevel = 3;
    options.placementOrder = order;
    options.minCopyDistance = copyDistance;
    // The placement gets a fixed seed, so setup passes the same seed on every run.
    tsx::placeJob(testing::session(), options, 42u);
    // At this size the mosaic is 384 pixels square, matching centreOf's cell geometry.
    Form1->sizeMosaic(kSide * kCell, kSide * kCell);
    return paths;
}

bool renderToEnd()
{
    // The spy is made before the render starts so that a quick end is not missed. If a render is
    // already running, for example after a load, it waits for that one instead of starting
    // another.
    QSignalSpy ended(Form1, &TForm1::renderEnded);
    if (!Form1->isRendering())
        Form1->startRender();
    // True only when renderEnded arrives within 30 seconds with a true first argument.
    return ended.wait(30000) && ended.first().at(0).toBool();
}

std::vector<uint8_t> mosaicPixels()
{
    const TDIB& dib = mosaicJob().mosaicImage;
    std::vector<uint8_t> out;
    for (int y = 0; y < dib.Height(); ++y)
        out.insert(out.end(), dib.ScanLine(y), dib.ScanLine(y) + dib.Width() * 3);
    return out;
}

std::vector<uint8_t> gridBytes()
{
    // The grid as its kPlacementGridBytes record, compared byte for byte with earlier states and
    // with a saved project.
    std::vector<uint8_t> out(kPlacementGridBytes);
    mosaicJob().placementGrid.writeTo(out.data());
    return out;
}

int pictureAt(int c, int r) { return mosaicJob().placementGrid.at(c, r).imageIndex; }

// The cells with a copy of their picture within distance.
int cellsWithCopiesWithin(int distance)
{
    // Counts cells that share their picture with another cell within a square of radius distance,
    // clipped to the grid; for distance 2, cell (0, 0) looks at the other 8 cells of columns and
    // rows 0 to 2.
    int close = 0;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            bool found = false;
            for (int y = std::max(0, r - distance); y <= std::min(kSide - 1, r + distance); ++y)
                for (int x = std::max(0, c - distance); x <= std::min(kSide - 1, c + distance); ++x)
                    found |= (x != c || y != r) && pictureAt(x, y) == pictureAt(c, r);
            close += found;
        }
    return close;
}

// The Edit menu's command of that text, as it is reached from outside.
QAction* command(const QString& text)
{
    // Strips '&' mnemonic markers so that "&Lock" matches "Lock"; returns nullptr when no action
    // has that text.
    for (QAction* a : editor().Edit1->actions()) {
        QString plain = a->text();
        plain.remove(QLatin1Char('&'));
        if (plain == text)
            return a;
    }
    return nullptr;
}

// Triggers the command and waits until the changed cells are in the mosaic.
bool runCommand(const QString& text)
{
    QAction* action = command(text);
    // A missing or disabled command returns false, so the caller's QVERIFY fails instead of the
    // command silently doing nothing.
    if (!action || !action->isEnabled())
        return false;
    QSignalSpy finished(&editor(), &CellEditor::editFinished);
    action->trigger();
    // A command that finishes at once leaves the editor idle and returns without waiting;
    // otherwise it waits up to 30 seconds for editFinished, whose spy exists before the trigger.
    return !editor().isBusy() || finished.wait(30000);
}

// Centre of cell (c, r) in view pixels: cell (3, 2) is at (84, 60).
QPoint centreOf(int c, int r) { return QPoint(c * kCell + kCell / 2, r * kCell + kCell / 2); }

void moveMouse(const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton)
{
    // No button triggers the move; buttons gives the buttons held, as in a drag with the left
    // button down.
    QMouseEvent move(QEvent::MouseMove, at, Form1->ddmainimg->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(Form1->ddmainimg, &move);
}

}  // namespace

class EditCellsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { testing::startProgram(); }
    void cleanup() { testing::endProgram(); }

    void hoverTellsAndClicksSelectWithThePanel()
    {
        QTemporaryDir dir;
        const std::vector<std::string> paths = setUpMosaic(dir);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        QVERIFY(!editor().panel->isVisible());

        // Hovering must name the cell, its picture's file and the match distance, whose last word
        // is compared with matchDistance.
        moveMouse(centreOf(3, 2));
        const int picture = pictureAt(3, 2);
        const QString hover = editor().hoverLabel->text();
        QVERIFY2(hover.startsWith(QStringLiteral("Cell 3, 2: pic%1.bmp, distance ").arg(picture)), qPrintable(hover));
        QCOMPARE(hover.section(QLatin1Char(' '), -1).toInt(), matchDistance(mosaicJob(), { 3, 2 }, picture));
        QCOMPARE(Form1->ddmainimg->toolTip(), hover);

        // A plain click selects just that cell and shows the panel.
        QTest::mouseClick(Form1->ddmainimg, Qt::LeftButton, Qt::NoModifier, centreOf(3, 2));
        QCOMPARE(editor().selection(), (std::set<CellRef>{ { 3, 2 } }));
        QVERIFY(editor().panel->isVisible());
        QCOMPARE(editor().panel->pathLabel->text(), QString::fromStdString(paths[size_t(picture)]));
        const CellSignature sig = signatureAt(mosaicJob().workingSignatures, size_t(picture));
        QCOMPARE(editor().panel->signatureLabel->text(), QStringLiteral("%1, %2, %3").arg(sig.red).arg(sig.green).arg(sig.blue));
        // the cell's colour is what placement matched the picture against
        const uint8_t* colour = mosaicJob().cellColourRaster.ScanLine(2) + 3 * 3;
        // The raster stores blue, green, red, so the label lists bytes 2, 1, 0; cell (3, 2) is
        // byte 9 of row 2.
        QCOMPARE(editor().panel->colourLabel->text(), QStringLiteral("%1, %2, %3").arg(colour[2]).arg(colour[1]).arg(colour[0]));
        QString opened;
        // The folder opener is replaced so no file manager opens; the picture's folder is the
        // temporary directory.
        editor().panel->openFolder = [&](const QString& folder) { opened = folder; };
        editor().panel->showInFolder->click();
        QCOMPARE(opened, dir.path());

        // Shift-click toggles: the first adds (5, 5) for two cells, the second removes it again.
        QTest::mouseClick(Form1->ddmainimg, Qt::LeftButton, Qt::ShiftModifier, centreOf(5, 5));
        QCOMPARE(editor().selection().size(), size_t(2));
        QTest::mouseClick(Form1->ddmainimg, Qt::LeftButton, Qt::ShiftModifier, centreOf(5, 5));
        QCOMPARE(editor().selection().size(), size_t(1));
        // a drag selects the cells of the rectangle it spans
        QTest::mousePress(Form1->ddmainimg, Qt::LeftButton, Qt::NoModifier, centreOf(1, 1));
        moveMouse(centreOf(3, 2), Qt::LeftButton);
        QTest::mouseRelease(Form1->ddmainimg, Qt::LeftButton, Qt::NoModifier, centreOf(3, 2));
        // The drag from (1, 1) to (3, 2) spans columns 1 to 3 and rows 1 to 2, six cells.
        QCOMPARE(editor().selection().size(), size_t(6));
        QVERIFY(editor().selection().count({ 2, 1 }) && editor().selection().count({ 3, 2 }));

        // the context menu offers the commands for the cell under it
        QStringList offered;
        // The context menu runs its own loop; this zero timer fires inside it, reads the popup's
        // actions, and closes the popup so sendEvent returns.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                for (QAction* a : popup->actions())
                    if (!a->isSeparator())
                        offered << a->text().remove(QLatin1Char('&'));
                popup->close();
            }
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, centreOf(9, 9), Form1->ddmainimg->mapToGlobal(centreOf(9, 9)));
        QApplication::sendEvent(Form1->ddmainimg, &menu);
        // A right-click on an unselected cell makes it the whole selection.
        QCOMPARE(editor().selection(), (std::set<CellRef>{ { 9, 9 } }));
        QCOMPARE(offered, (QStringList{ QStringLiteral("Next Candidate"), QString::fromUtf8("Choose Picture…"),
                                        QStringLiteral("Lock"), QStringLiteral("Unlock"), QStringLiteral("Exclude Picture"),
                                        QStringLiteral("Re-place Unlocked Cells"), QStringLiteral("Undo"),
                                        QStringLiteral("Redo") }));
    }

    void everyCommandUndoesAndRedoesToTheSameBytes()
    {
        QTemporaryDir dir;
        setUpMosaic(dir);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        const MosaicJob& job = mosaicJob();
        struct State {
            std::vector<uint8_t> grid, pixels, signatures;
            CellMarks marks;
        };
        // A state is the grid bytes, pixels, working signatures and marks; undo and redo must
        // restore all four exactly.
        auto state = [&] { return State{ gridBytes(), mosaicPixels(), job.workingSignatures, editor().marks() }; };
        auto same = [](const State& a, const State& b) {
            return a.grid == b.grid && a.pixels == b.pixels && a.signatures == b.signatures && a.marks == b.marks;
        };
        std::vector<State> states{ state() };

        editor().select({ { 4, 4 } });
        // Computed beforehand from the same marks, so the command's outcome is known in advance.
        const std::optional<int> next = nextCandidate(job, kPictures, editor().marks(), { 4, 4 });
        QVERIFY(next.has_value());
        QVERIFY(runCommand(QStringLiteral("Next Candidate")));
        QCOMPARE(pictureAt(4, 4), *next);
        states.push_back(state());

        // The chooser is replaced to answer picture 7 without showing the dialog.
        editor().pictureChooser = [](QWidget*, int) { return 7; };
        editor().select({ { 0, 0 }, { 15, 15 } });
        QVERIFY(runCommand(QString::fromUtf8("Choose Picture…")));
        QCOMPARE(pictureAt(0, 0), 7);
        QCOMPARE(pictureAt(15, 15), 7);
        states.push_back(state());

        editor().select({ { 0, 0 }, { 4, 4 } });
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_L);  // Lock by its key
        QCOMPARE(editor().marks().locked, (std::set<CellRef>{ { 0, 0 }, { 4, 4 } }));
        states.push_back(state());

        editor().select({ { 15, 15 } });
        // Cell (15, 15) holds picture 7, so picture 7 is excluded. Every other cell loses it
        // except the locked (0, 0).
        QVERIFY(runCommand(QStringLiteral("Exclude Picture")));
        QVERIFY(editor().marks().excluded.count(7));
        QCOMPARE(pictureAt(0, 0), 7);  // locked
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                if (!(c == 0 && r == 0))
                    QVERIFY(pictureAt(c, r) != 7);
        states.push_back(state());

        const std::vector<uint8_t> before = gridBytes();
        // Re-place must change the grid yet keep both locked cells, (0, 0) with 7 and (4, 4) with
        // the earlier candidate.
        QVERIFY(runCommand(QStringLiteral("Re-place Unlocked Cells")));
        QVERIFY(gridBytes() != before);
        QCOMPARE(pictureAt(0, 0), 7);
        QCOMPARE(pictureAt(4, 4), *next);
        states.push_back(state());

        editor().select({ { 4, 4 } });
        QVERIFY(runCommand(QStringLiteral("Unlock")));
        QVERIFY(!editor().marks().locked.count({ 4, 4 }));
        states.push_back(state());

        // back through every step by the key, forward again by the menu
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        // Seven states: each Ctrl+Z from the last must match the one before, down to the first,
        // after which Undo is disabled.
        for (size_t k = states.size() - 1; k > 0; --k) {
            QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(same(state(), states[k - 1]), qPrintable(QString::number(k)));
        }
        QVERIFY(!command(QStringLiteral("Undo"))->isEnabled());
        for (size_t k = 1; k < states.size(); ++k) {
            // Redo alternates between the menu for odd steps and Ctrl+Shift+Z for even ones, so
            // both routes are covered.
            if (k % 2)
                QVERIFY(runCommand(QStringLiteral("Redo")));
            else
                QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY2(same(state(), states[k]), qPrintable(QString::number(k)));
        }
        QVERIFY(!command(QStringLiteral("Redo"))->isEnabled());

        // the cells drawn by the commands are the cells a whole render draws
        const std::vector<uint8_t> edited = mosaicPixels();
        // A full render of the edited grid must reproduce the pixels the commands drew cell by
        // cell.
        QVERIFY(renderToEnd());
        QVERIFY(mosaicPixels() == edited);
        // a render starts a new history
        QVERIFY(!editor().history().canUndo());
    }

    // A mosaic planned together with copies kept apart is edited by the same
    // rules, which the session keeps with the job: Next Candidate and
    // Re-place keep copies apart; Choose Picture next to a copy warns and
    // stands; Undo gives back every record.
    void editsFollowThePlacementTheMosaicWasMadeWith()
    {
        QTemporaryDir dir;
        // Rows are placed together with copies kept at least 2 cells apart; the job must keep both
        // options.
        setUpMosaic(dir, PlacementOrder::Together, 2);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        QVERIFY(mosaicJob().placementOrder == PlacementOrder::Together);
        QCOMPARE(mosaicJob().minCopyDistance, 2);
        QCOMPARE(cellsWithCopiesWithin(2), 0);
        std::vector<std::vector<uint8_t>> grids{ gridBytes() };

        editor().select({ { 5, 5 }, { 6, 5 }, { 5, 6 } });
        // Three neighbouring cells change, and no copies come within 2 cells.
        QVERIFY(runCommand(QStringLiteral("Next Candidate")));
        QVERIFY(gridBytes() != grids.back());
        QCOMPARE(cellsWithCopiesWithin(2), 0);
        grids.push_back(gridBytes());

        // (7, 9) is two columns from (9, 9), so choosing its picture for (9, 9) puts a copy within
        // distance 2. The command warns once, naming one chosen cell, and keeps the choice.
        const int near = pictureAt(7, 9);
        editor().pictureChooser = [near](QWidget*, int) { return near; };
        editor().select({ { 9, 9 } });
        dialogs.messages.clear();
        QVERIFY(runCommand(QString::fromUtf8("Choose Picture…")));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("within 2 cells of 1 of the chosen cells")),
                 qPrintable(dialogs.messages[0].text));
        QCOMPARE(pictureAt(9, 9), near);
        grids.push_back(gridBytes());

        editor().select({ { 0, 0 }, { 9, 9 } });
        QVERIFY(runCommand(QStringLiteral("Lock")));
        // With (0, 0) and (9, 9) locked, Re-place keeps (9, 9) and moves the unlocked copy, so no
        // copies within 2 cells remain.
        QVERIFY(runCommand(QStringLiteral("Re-place Unlocked Cells")));
        QVERIFY(gridBytes() != grids.back());
        QCOMPARE(pictureAt(9, 9), near);
        // the locked copy stays; the unlocked one beside it moves away
        QCOMPARE(cellsWithCopiesWithin(2), 0);
        // The history is Next Candidate, Choose, Lock and Re-place. The first pass undoes both
        // Re-place and Lock to reach the third grid, then Choose and Next Candidate are undone one
        // grid each.
        for (size_t k = grids.size(); k-- > 0;) {
            QVERIFY(runCommand(QStringLiteral("Undo")));
            if (k == grids.size() - 1)
                QVERIFY(runCommand(QStringLiteral("Undo")));  // the lock
            QVERIFY2(gridBytes() == grids[k], qPrintable(QString::number(k)));
        }
    }

    void choosePictureListsEveryPictureWithItsThumbnail()
    {
        QTemporaryDir dir;
        const std::vector<std::string> paths = setUpMosaic(dir);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        editor().select({ { 2, 2 } });
        int listed = 0;
        bool thumbnails = false;
        // The chooser is modal, so a zero timer inspects it from inside its loop, finding the list
        // by object name; the current row must start on the cell's picture.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* list = dialog ? dialog->findChild<QListWidget*>(QStringLiteral("pictureList")) : nullptr;
            if (!list)
                return;
            listed = list->count();
            QCOMPARE(list->currentRow(), pictureAt(2, 2));
            // the rows start with a transparent placeholder
            thumbnails = QTest::qWaitFor([&] {
                const QImage icon = list->item(kPictures - 1)->icon().pixmap(48, 48).toImage();
                return icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha() == 255;
            }, 10000);
            // Choosing the last row and accepting gives the cell picture 13.
            list->setCurrentRow(kPictures - 1);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QVERIFY(runCommand(QString::fromUtf8("Choose Picture…")));
        QCOMPARE(listed, kPictures);
        QVERIFY(thumbnails);
        QCOMPARE(pictureAt(2, 2), kPictures - 1);
    }

    void commandsWaitForARenderAndAGonePictureLeavesItsCell()
    {
        QTemporaryDir dir;
        setUpMosaic(dir);
        ScriptedDialogs dialogs;
        // before any render there is nothing to edit
        QVERIFY(!command(QStringLiteral("Re-place Unlocked Cells"))->isEnabled());
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        Form1->startRender();
        // While rendering, every job command is disabled and its status tip says why.
        for (const char* text : { "Next Candidate", "Lock", "Unlock", "Exclude Picture", "Re-place Unlocked Cells", "Undo", "Redo" }) {
            QVERIFY(!command(QLatin1String(text))->isEnabled());
            QCOMPARE(command(QLatin1String(text))->statusTip(), QStringLiteral("Not while the mosaic is being drawn"));
        }
        QVERIFY(ended.wait(30000));
        editor().select({ { 2, 3 } });
        QVERIFY(command(QStringLiteral("Next Candidate"))->isEnabled());

        // Deleting the file of the known next candidate makes the command fail. It reports once,
        // naming the cell and file, and leaves grid, pixels and history unchanged.
        const std::optional<int> next = nextCandidate(mosaicJob(), kPictures, editor().marks(), { 2, 3 });
        QVERIFY(next.has_value());
        QVERIFY(QFile::remove(QString::fromStdString(imageList().path(*next))));
        const std::vector<uint8_t> grid = gridBytes(), pixels = mosaicPixels();
        dialogs.messages.clear();
        QVERIFY(runCommand(QStringLiteral("Next Candidate")));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("Cell 2, 3")), qPrintable(dialogs.messages[0].text));
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("pic%1.bmp").arg(*next)));
        QVERIFY(gridBytes() == grid);
        QVERIFY(mosaicPixels() == pixels);
        QVERIFY(!editor().history().canUndo());

        // while changed cells are drawn the job's commands wait as for a render
        QSignalSpy finished(&editor(), &CellEditor::editFinished);
        // Triggered without waiting: redrawing changed cells counts as a render, so loading,
        // saving and clearing are disabled until editFinished.
        command(QStringLiteral("Re-place Unlocked Cells"))->trigger();
        QVERIFY(editor().isBusy());
        QVERIFY(Form1->isRendering());
        QVERIFY(!Form1->sbload->isEnabled() && !Form1->sbsavem->isEnabled() && !Form1->sbcls->isEnabled());
        QCOMPARE(command(QStringLiteral("Undo"))->statusTip(), QStringLiteral("Not while changed cells are being drawn"));
        QVERIFY(finished.wait(30000));
        QVERIFY(Form1->sbload->isEnabled());

        // Clear all leaves the blank picture, which has no cells to edit
        Form1->sbcls->click();
        QVERIFY(editor().selection().empty());
        QVERIFY(!command(QStringLiteral("Next Candidate"))->isEnabled());
    }

    void editedProjectSavesLoadsAndRendersTheSameInBothPrograms()
    {
        QTemporaryDir dir;
        const std::vector<std::string> paths = setUpMosaic(dir);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        // Saved before any edit, as the reference layout for the edited save.
        const QString plainFile = dir.filePath(QStringLiteral("plain.TSX"));
        dialogs.fileAnswers.push_back(plainFile);
        Form1->SaveMosaic1->trigger();
        const std::vector<uint8_t> plain = readWholeFile(local(plainFile));

        // Two cells get the next candidate and are locked, then picture exclusion adds a second
        // kind of mark.
        editor().select({ { 8, 8 }, { 9, 8 } });
        QVERIFY(runCommand(QStringLiteral("Next Candidate")));
        QVERIFY(runCommand(QStringLiteral("Lock")));
        editor().select({ { 3, 12 } });
        QVERIFY(runCommand(QStringLiteral("Exclude Picture")));
        const CellMarks marks = editor().marks();
        const std::vector<uint8_t> grid = gridBytes(), pixels = mosaicPixels();
        const std::vector<uint8_t> signatures = mosaicJob().workingSignatures;

        const QString editedFile = dir.filePath(QStringLiteral("edited.TSX"));
        dialogs.fileAnswers.push_back(editedFile);
        Form1->SaveMosaic1->trigger();
        const std::vector<uint8_t> saved = readWholeFile(local(editedFile));
        // the layout of a project as before, the edited records in it, the
        // marks after its end
        const size_t end = plain.size();
        // The first plain.size() bytes must parse as a complete project holding the edited grid
        // and signatures but no marks; the first 80 bytes match the unedited save, and the marks
        // come only from the whole file.
        QVERIFY(saved.size() > end);
        QVERIFY(std::equal(saved.begin(), saved.begin() + 80, plain.begin()));
        const ProjectContents contents = parseProject(std::span<const uint8_t>(saved.data(), end));
        std::vector<uint8_t> savedGrid(kPlacementGridBytes);
        contents.placementGrid->writeTo(savedGrid.data());
        QVERIFY(savedGrid == grid);
        QVERIFY(contents.workingSignatures == signatures);
        QVERIFY(contents.marks.empty());
        QVERIFY(parseProject(saved).marks == marks);
        // the statistic counts the cells as edited
        std::map<int, int> counted;
        // The usage statistic must count each picture exactly as many times as the edited grid
        // holds it.
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                ++counted[pictureAt(c, r)];
        for (const UsageEntry& e : countUsage(mosaicJob().settings, mosaicJob().placementGrid))
            QCOMPARE(e.count, counted[e.imageIndex]);

        // Clear all keeps the job, and with it its marks
        Form1->sbcls->click();
        // Clear all keeps the job's marks; loading the edited project then renders it and must
        // give back grid, pixels and marks, with an empty history.
        QVERIFY(editor().marks() == marks);
        dialogs.fileAnswers.push_back(editedFile);
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        Form1->LoadMosaic1->trigger();
        QVERIFY(ended.wait(30000));
        QVERIFY(gridBytes() == grid);
        QVERIFY(mosaicPixels() == pixels);
        QVERIFY(editor().marks() == marks);
        QVERIFY(!command(QStringLiteral("Undo"))->isEnabled());

        // the batch tool draws the same mosaic from the edited project
        const QString tool = QStringLiteral(TESSERIX_BINARY_DIR "/tesserix-cli");
        // The test is skipped when the batch tool is not built. The tool must exit with 0 and
        // write a BMP identical to the window's mosaic written as BMP.
        if (!QFile::exists(tool))
            QSKIP("the batch tool is not built (target tesserix-cli)");
        const QString out = dir.filePath(QStringLiteral("batch.bmp"));
        QCOMPARE(QProcess::execute(tool, { QStringLiteral("render"), QStringLiteral("--project"), editedFile,
                                           QStringLiteral("--out"), out, QStringLiteral("--quiet") }),
                 0);
        const QString window = dir.filePath(QStringLiteral("window.bmp"));
        mosaicJob().mosaicImage.WriteBmp(local(window));
        QVERIFY(readWholeFile(local(out)) == readWholeFile(local(window)));
    }

    // The marks are the job's, so a project brings them whether or not its
    // render gets through; a render that stops early leaves nothing to edit.
    void aFailedRenderKeepsTheProjectsMarksAndLeavesNothingToEdit()
    {
        QTemporaryDir dir;
        const std::vector<std::string> paths = setUpMosaic(dir);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        editor().select({ CellRef{ 1, 1 } });
        QVERIFY(runCommand(QStringLiteral("Lock")));
        const CellMarks marks = editor().marks();
        QVERIFY(!marks.empty());
        const QString project = dir.filePath(QStringLiteral("marked.tsx"));
        dialogs.fileAnswers.push_back(project);
        Form1->SaveMosaic1->trigger();
        QVERIFY(QFile::exists(project));

        // the last cell's picture goes, so the render stops there
        QVERIFY(QFile::remove(QString::fromStdString(paths[size_t(pictureAt(kSide - 1, kSide - 1))])));
        dialogs.fileAnswers.push_back(project);
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        Form1->LoadMosaic1->trigger();
        QVERIFY(ended.wait(30000));
        QVERIFY(!ended.first().at(0).toBool());
        QVERIFY(editor().marks() == marks);
        QVERIFY(!editor().canEdit());
        editor().select({ CellRef{ 0, 0 } });
        QVERIFY(!command(QStringLiteral("Next Candidate"))->isEnabled());
    }
};

TSX_WINDOW_TEST_MAIN(EditCellsTest)
#include "edit_cells_test.moc"

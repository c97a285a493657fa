// The main window's exports for sharing: the cell list read back against the
// placement, and the web page written in the background, stopped, refused.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

#include "../unit/csv_reader.h"
#include "app/share_exports.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"
#include "tests/support/scripted_dialogs.h"

using namespace tsx;
using tsx::testing::bytesOf;

namespace {

namespace fs = std::filesystem;

// 4 columns of 20 pixels and 3 rows of 16 pixels make the 80 x 48 mosaic that mosaic.dzi is
// checked for.
constexpr int kRows = 3, kCols = 4, kCellWidth = 20, kCellHeight = 16;

// Reads the whole file into a string byte for byte, so text searches see exactly what was written.
std::string slurp(const std::string& path)
{
    const std::vector<uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Three pictures, two of them with names a careless writer would break;
// cell (c, r) shows picture (c + r) % 3 at a distance of its own.
std::vector<std::string> setUpPlacement(const QTemporaryDir& dir)
{
    const QString names[] = { QStringLiteral("plain.bmp"), QStringLiteral("one, two.bmp"),
        QStringLiteral("say \"cheese\".bmp") };
    std::vector<std::string> paths;
    // Each picture is a 30 x 20 solid BMP, with its colour set by k so the three differ.
    for (int k = 0; k < 3; ++k)
        paths.push_back(testing::writeSolidBmp(
            dir.filePath(names[k]), 30, 20, uint8_t(40 * k), 90, uint8_t(200 - 50 * k)));
    MosaicSettings settings = testing::cellSettings(kRows, kCols, kCellWidth, kCellHeight);
    // Colour enhancement is turned off for this job.
    settings.colorEnhanceOff = true;
    testing::placeJob(settings, [](int c, int r) {
        // Cell (c, r) shows picture (c + r) % 3 with fields c, -r, 2 * c and 1. The cell list
        // expects c + r + 2 * c for them, so cell (2, 1) gives 7.
        return CellPlacement { int32_t((c + r) % 3), c, -r, 2 * c, 1 };
    });
    imageList().clear();
    for (const std::string& path : paths)
        imageList().append(path, CellSignature {});
    // 4 * 20 by 3 * 16 gives 80 x 48.
    Form1->sizeMosaic(kCols * kCellWidth, kRows * kCellHeight);
    // The state is marked Placed, so the exports see a placement that is not yet drawn.
    testing::session().state = MosaicState::Placed;
    return paths;
}

// Draws the placement; its closing message is let go.
bool renderToEnd(ScriptedDialogs& dialogs)
{
    // The spy is created before the render starts, so its end cannot be missed.
    QSignalSpy ended(Form1, &TForm1::renderEnded);
    Form1->startRender();
    const bool drawn = ended.wait(30000) && ended.first().at(0).toBool();
    // Clearing the messages leaves only those of the export under test for the caller to count.
    dialogs.messages.clear();
    return drawn;
}

// The page's folder holds no building or stepped-aside copy of a page.
bool nothingHalfWritten(const QString& parent)
{
    // Only the folder's direct entries are scanned. Any name containing ".tmp-" counts as left
    // behind.
    for (const auto& entry : fs::directory_iterator(bytesOf(parent)))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            return false;
    return true;
}

QProgressDialog* progressWindow()
{
    // Looks up the progress window among Form1's children by its object name.
    return Form1->findChild<QProgressDialog*>(QStringLiteral("WebPageProgress"));
}

// Exports the page into folder with the names chosen; true once it ended.
bool exportPage(ScriptedDialogs& dialogs, const QString& folder, WebNames names)
{
    // The dialog is filled with the folder and the naming choice, and accepted.
    dialogs.onDialog = [folder, names](QDialog& dialog) {
        auto& options = static_cast<WebPageDialog&>(dialog);
        options.folder->setText(folder);
        options.pictureNames->setCurrentIndex(int(names));
        return true;
    };
    Form1->ExportWebPage1->trigger();
    // The action stays disabled while an export runs, so its re-enabling marks the end. The wait
    // is up to 60 s.
    return QTest::qWaitFor([] { return Form1->ExportWebPage1->isEnabled(); }, 60000);
}

}  // namespace

class OutputsShareTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        testing::startProgram();
        // The viewer files come from the build's web folder. cleanup clears this setting again.
        setWebViewerFolder(TESSERIX_BINARY_DIR "/web");
    }
    void cleanup()
    {
        setWebViewerFolder({});
        testing::endProgram();
    }

    void theCellListReadsBackAsThePlacement()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        // With no placement the export stops with a message before any file is asked for.
        Form1->ExportCellList1->trigger();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QString::fromLatin1(kNothingToExport));
        QVERIFY(dialogs.fileRequests.empty());

        const std::vector<std::string> paths = setUpPlacement(dir);
        QVERIFY(renderToEnd(dialogs));
        // Locking cell (2, 1) makes the last column "yes" for that row only.
        testing::session().marks.locked.insert(CellRef { 2, 1 });
        const QString csv = dir.filePath(QStringLiteral("cells.csv"));
        dialogs.fileAnswers.push_back(csv);
        Form1->ExportCellList1->trigger();
        QVERIFY(dialogs.messages.empty());
        QCOMPARE(dialogs.fileRequests.size(), size_t(1));
        QCOMPARE(dialogs.fileRequests[0].filters,
            QStringList { QStringLiteral("Comma-Separated Values (*.csv)") });

        std::string problem;
        // readCsv must parse the quoted fields, so the names with a comma and with quotes come
        // back whole.
        const std::optional<test::CsvRows> rows = test::readCsv(slurp(bytesOf(csv)), &problem);
        QVERIFY2(rows.has_value(), problem.c_str());
        // One header row plus 12 cell rows, each of 10 fields.
        QCOMPARE(rows->size(), size_t(1 + kRows * kCols));
        QCOMPARE(rows->front().size(), size_t(10));
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                // Rows are ordered row by row after the header. For example, cell (2, 1) is row 1
                // + 1 * 4 + 2 = 7.
                const std::vector<std::string>& f = (*rows)[size_t(1 + r * kCols + c)];
                const CellPlacement& p = mosaicJob().placementGrid.at(c, r);
                // The expected fields are column, row, x = c * 20, y = r * 16, width, height,
                // picture path, the sum from the placement, "none", and the lock flag.
                const std::vector<std::string> expected { std::to_string(c), std::to_string(r),
                    std::to_string(c * kCellWidth), std::to_string(r * kCellHeight),
                    std::to_string(kCellWidth), std::to_string(kCellHeight), paths[size_t(p.imageIndex)],
                    std::to_string(c + r + 2 * c), "none", c == 2 && r == 1 ? "yes" : "no" };
                QCOMPARE(f, expected);
            }

        // cancelling the file dialog writes nothing
        QVERIFY(QFile::remove(csv));
        Form1->ExportCellList1->trigger();
        QVERIFY(!QFile::exists(csv));
    }

    void theWebPageIsWrittenInTheBackgroundWithTheChosenNames()
    {
        if (!QFile::exists(QStringLiteral(TESSERIX_BINARY_DIR "/web/index.html")))
            QSKIP("the web page viewer is not in this build (run scripts/deps.sh)");
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page"));
        ScriptedDialogs dialogs;
        setUpPlacement(dir);
        // a placement not yet drawn has no pixels to show
        Form1->ExportWebPage1->trigger();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QString::fromLatin1(kNoFinishedMosaic));
        QVERIFY(dialogs.dialogs.empty());
        QVERIFY(renderToEnd(dialogs));

        // the dialog's controls, as they start
        bool okAtStart = true, allNamed = false;
        QString names;
        // The callback returns false, so the dialog is cancelled after its starting state has been
        // read.
        dialogs.onDialog = [&](QDialog& dialog) {
            auto& options = static_cast<WebPageDialog&>(dialog);
            okAtStart = options.ok->isEnabled();
            names = options.pictureNames->currentText();
            allNamed = !options.folder->accessibleName().isEmpty()
                && !options.browse->accessibleName().isEmpty()
                && !options.pictureNames->accessibleName().isEmpty();
            return false;
        };
        Form1->ExportWebPage1->trigger();
        QCOMPARE(dialogs.dialogs.size(), size_t(1));
        QCOMPARE(dialogs.dialogs[0], QStringLiteral("WebPageOptions"));
        // OK starts disabled, and "File Name" is the starting naming choice.
        QVERIFY(!okAtStart);
        QVERIFY(allNamed);
        QCOMPARE(names, QStringLiteral("File Name"));
        // Cancelling creates no page folder.
        QVERIFY(!QFile::exists(page));

        QVERIFY(exportPage(dialogs, page, WebNames::Path));
        QVERIFY(dialogs.messages.empty());
        // The progress window is hidden and the status bar names the folder once the export ends.
        QVERIFY(!progressWindow()->isVisible());
        QCOMPARE(Form1->statusBar()->currentMessage(),
            QStringLiteral("The web page was written to %1.").arg(page));
        const std::string folder = bytesOf(page);
        for (const char* file :
            { "index.html", "cells.js", "mosaic.dzi", "openseadragon/openseadragon.min.js", "photos/0.jpg",
                "photos/2.jpg", "mosaic_files/0/0_0.jpg" })
            QVERIFY2(fs::exists(folder + "/" + file), file);
        QVERIFY(
            slurp(folder + "/mosaic.dzi").find("<Size Width=\"80\" Height=\"48\"/>") != std::string::npos);
        // 80 pixels wide: levels 0 to 7, the last the mosaic itself in one tile
        TPicture tile;
        // At level 7 the whole 80 x 48 mosaic fits in tile 0_0.
        LoadPicture(folder + "/mosaic_files/7/0_0.jpg", tile);
        QCOMPARE(tile.Width(), kCols * kCellWidth);
        QCOMPARE(tile.Height(), kRows * kCellHeight);
        QVERIFY(!fs::exists(folder + "/mosaic_files/8"));
        const std::string cells = slurp(folder + "/cells.js");
        // With full paths, the name containing a comma appears unchanged.
        QVERIFY(cells.find(bytesOf(dir.filePath(QStringLiteral("one, two.bmp")))) != std::string::npos);
        // Quotes appear escaped as \" inside cells.js.
        QVERIFY(cells.find("say \\\"cheese\\\".bmp") != std::string::npos);

        // again over it, without the names: the page is replaced whole
        QVERIFY(exportPage(dialogs, page, WebNames::None));
        QVERIFY(dialogs.messages.empty());
        QVERIFY(slurp(folder + "/cells.js").find("plain.bmp") == std::string::npos);
        QVERIFY(nothingHalfWritten(dir.path()));
    }

    void aStoppedExportLeavesTheEarlierPageAsItWas()
    {
        if (!QFile::exists(QStringLiteral(TESSERIX_BINARY_DIR "/web/index.html")))
            QSKIP("the web page viewer is not in this build (run scripts/deps.sh)");
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page"));
        ScriptedDialogs dialogs;
        setUpPlacement(dir);
        // large enough that the stop comes long before the pyramid is done
        mosaicJob().mosaicImage = testing::noise(3000, 2400, 7);
        testing::session().state = MosaicState::Rendered;
        // A first complete page with file names, kept as the page that must survive the stop.
        QVERIFY(exportPage(dialogs, page, WebNames::File));
        const std::string before = slurp(bytesOf(page) + "/cells.js");
        QVERIFY(before.find("plain.bmp") != std::string::npos);

        dialogs.onDialog = [&](QDialog& dialog) {
            auto& options = static_cast<WebPageDialog&>(dialog);
            options.folder->setText(page);
            options.pictureNames->setCurrentIndex(int(WebNames::None));
            return true;
        };
        Form1->ExportWebPage1->trigger();
        // While this export runs, the progress window is visible and the action is disabled.
        QVERIFY(progressWindow()->isVisible());
        QVERIFY(!Form1->ExportWebPage1->isEnabled());
        // The stop button is found by its object name.
        auto* stop = progressWindow()->findChild<QPushButton*>(QStringLiteral("stop"));
        QVERIFY(stop);
        QCOMPARE(stop->accessibleName(), QStringLiteral("Stop"));
        stop->click();
        // it stays until the export has let go of its folder
        QVERIFY(progressWindow()->isVisible());
        // After the click the button is disabled, but the window stays until the export ends.
        QVERIFY(!stop->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(Form1->ExportWebPage1->isEnabled(), 60000);
        QVERIFY(dialogs.messages.empty());
        QVERIFY(Form1->statusBar()->currentMessage().contains(QStringLiteral("stopped")));
        QVERIFY(!progressWindow()->isVisible());
        // cells.js is byte-equal to the earlier page's.
        QCOMPARE(slurp(bytesOf(page) + "/cells.js"), before);
        QVERIFY(nothingHalfWritten(dir.path()));

        // a new page after the stop is written as any other
        QVERIFY(exportPage(dialogs, dir.filePath(QStringLiteral("second")), WebNames::None));
        QVERIFY(dialogs.messages.empty());
        QVERIFY(fs::exists(bytesOf(dir.filePath(QStringLiteral("second/mosaic.dzi")))));
    }

    void aFolderThatIsNoPageOfOursIsRefusedBeforeAnything()
    {
        if (!QFile::exists(QStringLiteral(TESSERIX_BINARY_DIR "/web/index.html")))
            QSKIP("the web page viewer is not in this build (run scripts/deps.sh)");
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        setUpPlacement(dir);
        QVERIFY(renderToEnd(dialogs));
        // A folder holding one unrelated file, notes.txt.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("mine")));
        const std::string notes = bytesOf(dir.filePath(QStringLiteral("mine/notes.txt")));
        writeWholeFile(notes, { 'k', 'e', 'e', 'p' });
        // exportPage returns once the action is enabled again, here after the refusal.
        QVERIFY(exportPage(dialogs, dir.filePath(QStringLiteral("mine")), WebNames::File));
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("holds other files")));
        QCOMPARE(slurp(notes), std::string("keep"));
        // Only notes.txt remains, so nothing was written into the folder.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("mine")))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                     .size(),
            1);

        // without its viewer the page is refused too, saying why
        setWebViewerFolder(bytesOf(dir.filePath(QStringLiteral("nowhere"))));
        QVERIFY(exportPage(dialogs, dir.filePath(QStringLiteral("page")), WebNames::File));
        QCOMPARE(dialogs.messages.size(), size_t(2));
        QVERIFY(dialogs.messages[1].text.contains(QStringLiteral("viewer is not installed")));
        // Without the viewer, no page folder is created and no ".tmp-" entry is left.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("page"))));
        QVERIFY(nothingHalfWritten(dir.path()));
    }
};

TSX_WINDOW_TEST_MAIN(OutputsShareTest)
#include "outputs_share_test.moc"

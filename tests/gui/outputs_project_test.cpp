// Project files and the usage statistic driven through the main window and
// the statistics window: the file written, refused files, the render after
// a load, the statistic's text and its text file.
#include <algorithm>
#include <cstring>

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "document/project_file.h"
#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "app/statistics_window.h"
#include "app/print_window.h"
#include "app/project_io.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "raster/byte_io.h"
#include "widgets/dxpaintbox.h"
#include "document/image_list.h"
#include "wizard/wizard_window.h"

using namespace tsx;

namespace {

// Converts a QString path to the local 8-bit file-name encoding, so the std::string APIs
// (TDIB::WriteBmp, readWholeFile, writeWholeFile, saveProject) get the same file that Qt sees.
std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A 10 x 12 picture whose pixels all differ, so a cell drawn from the wrong
// picture, mirrored or shifted shows.
void writeTile(const QString& path, int seed)
{
    TDIB dib;
    // A 24-bit picture has 3 bytes per pixel, which is why the inner loop advances p by 3.
    dib.Allocate(10, 12, 24);
    for (int y = 0; y < 12; ++y) {
        uint8_t* p = dib.RowPointer(y);
        for (int x = 0; x < 10; ++x, p += 3) {
            // Each byte mixes the seed with x, y or x * y, and the uint8_t cast wraps modulo 256.
            // For example, seed 2 and x 9 give 140 + 180 = 320, which is stored as 64.
            p[0] = uint8_t(seed * 70 + x * 20);
            p[1] = uint8_t(seed * 30 + y * 18);
            p[2] = uint8_t(200 - seed * 60 + x * y);
        }
    }
    dib.WriteBmp(local(path));
}

std::vector<std::string> writeTiles(const QTemporaryDir& dir, int count)
{
    // The paths come back in index order, so picture i of the image list is the file written with
    // seed i.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("tile%1.bmp").arg(i));
        writeTile(path, i);
        paths.push_back(local(path));
    }
    return paths;
}

// A placed job of 16 x 16 cells of 24 x 24 pixels, the smallest grid the
// project reader takes, over three pictures, with colour offsets in some
// cells and no flips, as the wizard leaves it.
void setUpJob(const std::vector<std::string>& paths)
{
    MosaicSettings settings = testing::cellSettings(16, 16, 24, 24);
    // These settings travel with the project file, and the round-trip test compares all of
    // mosaicJob().settings after a load.
    settings.diskSpaceMB = 0.421875;
    settings.randomLevel = 3;
    settings.maxRepeat = 5;
    // Cell (c, r) takes picture (c * 7 + r) % 3, so neighbouring cells differ. For example, (1, 0)
    // gives 1, (2, 0) gives 2 and (0, 1) gives 1. Only these three indices occur, matching the
    // three paths appended below.
    testing::placeJob(settings, [](int c, int r) {
        return CellPlacement{ (c * 7 + r) % 3, (c - r) * 3, r * 2, -c, 1 };
    });
    MosaicJob& job = mosaicJob();
    // The list and the signatures are emptied first, so list index i and signature i both belong
    // to paths[i], the indices the placement uses.
    imageList().clear();
    job.workingSignatures.clear();
    for (size_t i = 0; i < paths.size(); ++i) {
        // Each picture gets distinct signature bytes. The last field is 40 + i.
        const CellSignature sig{ uint8_t(10 * i), uint8_t(20 * i), uint8_t(30 * i), 0, int32_t(40 + i) };
        imageList().append(paths[i], sig);
        appendSignature(job.workingSignatures, sig);
    }
    // 16 cells of 24 pixels give 384 pixels in each direction.
    Form1->sizeMosaic(384, 384);
}

std::vector<uint8_t> mosaicPixels()
{
    // Only Width * 3 bytes of each scan line are copied, so two mosaics compare by pixel content
    // alone.
    const TDIB& dib = mosaicJob().mosaicImage;
    std::vector<uint8_t> out;
    for (int y = 0; y < dib.Height(); ++y)
        out.insert(out.end(), dib.ScanLine(y), dib.ScanLine(y) + dib.Width() * 3);
    return out;
}

bool renderToEnd()
{
    // The spy exists before the render starts, so a quick renderEnded cannot be missed.
    QSignalSpy ended(Form1, &TForm1::renderEnded);
    // If a render is already running (a load starts one), that render is awaited instead of a
    // second one being started.
    if (!Form1->isRendering())
        Form1->startRender();
    // True only when renderEnded arrives within 30 s and its first argument is true.
    return ended.wait(30000) && ended.first().at(0).toBool();
}

std::vector<uint8_t> fileBytes(const QString& path) { return readWholeFile(local(path)); }

void writeBytes(const QString& path, const std::vector<uint8_t>& bytes) { writeWholeFile(local(path), bytes); }

// Writes v little-endian at offset. For example, 801 = 0x321 becomes 21 03 00 00, and -4 becomes
// FC FF FF FF through the uint32_t cast.
void putI32(std::vector<uint8_t>& bytes, size_t offset, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Splits the statistics memo on '\n'. The tests compare the whole list, so the line count and
// order matter.
QStringList memoLines() { return Form7->Memo1->toPlainText().split(QLatin1Char('\n')); }

}  // namespace

class OutputsProjectTest : public QObject {
    Q_OBJECT
private slots:
    // Each test slot starts from a freshly started program and ends it afterwards, so the job, the
    // image list and the windows start empty every time.
    void init() { testing::startProgram(); }
    void cleanup()
    {
        testing::endProgram();
    }

    void savedProjectLoadsIntoTheSameMosaicAndSavesEqual()
    {
        QTemporaryDir dir;
        const std::vector<std::string> paths = writeTiles(dir, 3);
        setUpJob(paths);
        ScriptedDialogs dialogs;
        QVERIFY(renderToEnd());
        const std::vector<uint8_t> before = mosaicPixels();
        // The render leaves its own closing message. Clearing it lets the check after the save see
        // only what the save reports.
        dialogs.messages.clear();
        const QString first = dir.filePath(QStringLiteral("first.TSX"));
        dialogs.fileAnswers.push_back(first);
        // The scripted file dialog answers with the queued path, first.TSX.
        QTest::mouseClick(Form1->sbsavem, Qt::LeftButton);
        QVERIFY(dialogs.messages.empty());
        const FileRequest& request = dialogs.fileRequests.back();
        QCOMPARE(request.kind, FileRequest::Kind::Save);
        QCOMPARE(request.title, QStringLiteral("Save PhotoMosaic Project File"));
        QCOMPARE(request.filters, QStringList{ QStringLiteral("Mosaic Project File (*.TSX)") });
        QVERIFY(request.defaultSuffix.isEmpty());
        const MosaicSettings settings = mosaicJob().settings;

        const std::vector<uint8_t> saved = fileBytes(first);
        const size_t textBytes = joinTextLines(paths).size();
        // 12800080 is 80 header bytes plus 800 * 800 records of 20 bytes. The joined path text and
        // 24 signature bytes (8 for each of the three pictures) come in between. The grid is
        // always written at 800 x 800, whatever the job's 16 x 16.
        QCOMPARE(saved.size(), size_t(12800080) + textBytes + 24);
        // These nine header bytes must be written as zeros.
        for (size_t reserved : { 13, 14, 15, 53, 54, 55, 69, 70, 71 })
            QCOMPARE(saved[reserved], uint8_t(0));
        // The grid starts after the header, the path text and the signatures, in that order.
        const size_t grid = 80 + textBytes + 24;
        // Samples every 997th of the 640000 records; bytes 17 to 19 of each must be zero.
        for (size_t record = 0; record < 800 * 800; record += 997)
            for (size_t b = 17; b < 20; ++b)
                QCOMPARE(saved[grid + record * 20 + b], uint8_t(0));

        // another job in memory, a different mosaic, then the saved one back
        Form1->sbcls->click();
        // The job is replaced by an empty one with a 30 x 20 view, so everything checked after the
        // load must have come from the file.
        imageList().clear();
        mosaicJob().settings = MosaicSettings{};
        mosaicJob().placementGrid.clear();
        mosaicJob().workingSignatures.clear();
        Form1->sizeMosaic(30, 20);
        // The load starts a render at once, so the spy must exist before the click.
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        dialogs.fileAnswers.push_back(first);
        QTest::mouseClick(Form1->sbload, Qt::LeftButton);
        QCOMPARE(dialogs.fileRequests.back().kind, FileRequest::Kind::Open);
        QCOMPARE(dialogs.fileRequests.back().title, QStringLiteral("Open PhotoMosaic Project File"));
        QCOMPARE(dialogs.fileRequests.back().filters, QStringList{ QStringLiteral("Mosaic Project File (*.TSX)") });
        // The render is still running here, so the status texts and the view size below are set by
        // the load itself, before any drawing ends.
        QVERIFY(Form1->isRendering());
        // printing waits for the render, as the main window's commands do
        QVERIFY(!Printform->Button1->isEnabled());
        // 16 * 16 = 256 cells, read from the file.
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 16 x 16 = 256"));
        QCOMPARE(Form1->statusText(1), QStringLiteral("Cell Size 24 x 24"));
        QCOMPARE(Form1->statusText(2), QStringLiteral("PhotoMosaic Size 384 x 384"));
        QCOMPARE(Form1->statusText(3), QStringLiteral("Files In ImageList : 3"));
        QCOMPARE(Form1->ddmainimg->size(), QSize(384, 384));
        QVERIFY(ended.wait(30000));
        QVERIFY(ended.first().at(0).toBool());
        QVERIFY(Printform->Button1->isEnabled());
        // The settings changed in setUpJob (random level, repeats, disk space) come back equal.
        QCOMPARE(mosaicJob().settings, settings);
        QCOMPARE(imageList().paths(), paths);
        // Byte-equal pixels show that the placement and the pictures were restored exactly.
        QVERIFY(mosaicPixels() == before);

        const QString second = dir.filePath(QStringLiteral("second.TSX"));
        dialogs.fileAnswers.push_back(second);
        // The menu action saves through the same path as the button, and a reload followed by a
        // save gives a byte-identical file.
        Form1->SaveMosaic1->trigger();
        QVERIFY(fileBytes(second) == saved);
    }

    void loadOfAJobWithoutCellsEmptiesTheViewWithoutARender()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.TSX"));
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(path);
        Form1->sbsavem->click();  // right after start: no cells, no list
        // A job with no cells and no list still writes the full 800 x 800 grid after the 80-byte
        // header, with no path text and no signature bytes.
        QCOMPARE(fileBytes(path).size(), size_t(12800080));

        // The job in memory now has cells and a 384 x 384 view, so the load must clear them.
        setUpJob(writeTiles(dir, 1));
        dialogs.fileAnswers.push_back(path);
        Form1->sbload->click();
        // nothing to draw, so no render starts and nothing is reported
        QVERIFY(!Form1->isRendering());
        QVERIFY(dialogs.messages.empty());
        // The view shrinks to nothing and the image list is emptied.
        QCOMPARE(Form1->ddmainimg->size(), QSize(0, 0));
        QVERIFY(mosaicJob().mosaicImage.IsEmpty());
        QCOMPARE(imageList().count(), size_t(0));
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 0 x 0 = 0"));
    }

    void cancelledSaveWritesNothingButSetsTheLengths()
    {
        QTemporaryDir dir;
        setUpJob(writeTiles(dir, 2));
        ScriptedDialogs dialogs;
        // No answer is queued, so the single file request goes unanswered.
        Form1->sbsavem->click();
        QCOMPARE(dialogs.fileRequests.size(), size_t(1));
        // 16 is two signatures of 8 bytes. The lengths are stored in settings even though no file
        // appears.
        QCOMPARE(mosaicJob().settings.savedSignatureBytes, 16);
        QCOMPARE(mosaicJob().settings.savedFileListBytes, int32_t(joinTextLines(imageList().paths()).size()));
        QVERIFY(QDir(dir.path()).entryList({ QStringLiteral("*.TSX") }).isEmpty());
    }

    void savingWhereNoFileCanBeMadeKeepsTheOldFile()
    {
        QTemporaryDir dir;
        setUpJob(writeTiles(dir, 2));
        ScriptedDialogs dialogs;
        // The folder "gone" is never created, so the file cannot be made.
        const QString missingFolder = dir.filePath(QStringLiteral("gone/job.TSX"));
        dialogs.fileAnswers.push_back(missingFolder);
        Form1->sbsavem->click();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Cannot create file %1: the folder does not exist").arg(missingFolder));

        // a folder in the file's place: nothing is replaced or left behind
        const QString occupied = dir.filePath(QStringLiteral("taken.TSX"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.TSX")));
        // The listing is taken before the attempt, so any file added, replaced or left over would
        // change it.
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        dialogs.fileAnswers.push_back(occupied);
        Form1->sbsavem->click();
        QCOMPARE(dialogs.messages.size(), size_t(2));
        QCOMPARE(dialogs.messages[1].text, QStringLiteral("Cannot create file %1: it is a folder").arg(occupied));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
    }

    void filesThatAreNotProjectsChangeNothing()
    {
        QTemporaryDir dir;
        const std::vector<std::string> paths = writeTiles(dir, 3);
        setUpJob(paths);
        const QString good = dir.filePath(QStringLiteral("good.TSX"));
        // Saved directly, without the dialogs, to give a valid file to corrupt.
        saveProject(local(good), mosaicJob(), imageList());
        const std::vector<uint8_t> valid = fileBytes(good);
        const MosaicSettings settings = mosaicJob().settings;

        struct Case {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        std::vector<Case> cases;
        // 79 bytes is one short of the 80-byte header.
        cases.push_back({ "too short", std::vector<uint8_t>(valid.begin(), valid.begin() + 79) });
        // Dropping the last byte cuts the final grid record short.
        cases.push_back({ "ends inside the table", std::vector<uint8_t>(valid.begin(), valid.end() - 1) });
        // Each case copies the valid file and overwrites one 32-bit header field: rows at 16,
        // columns at 20, cell size at 24, signature length at 72 and path-text length at 76.
        auto patched = [&](size_t offset, int32_t v) {
            std::vector<uint8_t> b = valid;
            putI32(b, offset, v);
            return b;
        };
        // 801 rows exceeds the 800-row grid the file holds.
        cases.push_back({ "801 rows", patched(16, 801) });
        cases.push_back({ "negative cols", patched(20, -4) });
        // One row is below the 16 x 16 minimum the reader takes.
        cases.push_back({ "one row", patched(16, 1) });
        cases.push_back({ "cells of 4 pixels", patched(24, 4) });
        // A path-text length of 1 << 30 bytes runs far past the end of the file.
        cases.push_back({ "list past the end", patched(76, 1 << 30) });
        cases.push_back({ "negative signature length", patched(72, -8) });

        ScriptedDialogs dialogs;
        // Every case reuses bad.TSX, overwriting it, and clears the messages, so exactly one
        // message per case can be counted.
        for (const Case& c : cases) {
            const QString path = dir.filePath(QStringLiteral("bad.TSX"));
            writeBytes(path, c.bytes);
            dialogs.messages.clear();
            dialogs.fileAnswers.push_back(path);
            Form1->sbload->click();
            QVERIFY2(!Form1->isRendering(), c.name);
            QVERIFY2(dialogs.messages.size() == 1, c.name);
            // the message names the file first
            QVERIFY2(dialogs.messages[0].text.startsWith(path + QStringLiteral(": This is not a valid project file")),
                     qPrintable(dialogs.messages[0].text));
            // A refused file leaves the settings, the list and the 384 x 384 view as they were.
            QVERIFY2(mosaicJob().settings == settings, c.name);
            QVERIFY2(imageList().paths() == paths, c.name);
            QCOMPARE(Form1->ddmainimg->size(), QSize(384, 384));
        }

        dialogs.messages.clear();
        // A missing file gets its own wording, without the "not a valid project file" text.
        const QString missing = dir.filePath(QStringLiteral("missing.TSX"));
        dialogs.fileAnswers.push_back(missing);
        Form1->sbload->click();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Cannot open file %1: it does not exist").arg(missing));
        QVERIFY(mosaicJob().settings == settings);
    }

    void selfMosaicProjectNeedsAChosenSource()
    {
        QTemporaryDir dir;
        const std::vector<std::string> tiles = writeTiles(dir, 1);
        setUpJob(tiles);
        // A self-mosaic job with an empty list and no signatures saves only the header and the
        // grid, 12800080 bytes.
        mosaicJob().settings.selfMosaic = true;
        imageList().clear();
        mosaicJob().workingSignatures.clear();
        const QString path = dir.filePath(QStringLiteral("self.TSX"));
        saveProject(local(path), mosaicJob(), imageList());
        QCOMPARE(fileBytes(path).size(), size_t(12800080));

        // The settings are reset and the source is cleared, so the load has no source picture to
        // use.
        mosaicJob().settings = MosaicSettings{};
        Formnew->setSourceFileName({});
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(path);
        Form1->sbload->click();
        QVERIFY(!Form1->isRendering());
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QString::fromLatin1(kNoSourceForSelfMosaic));
        // The refused load does not apply the file's selfMosaic flag.
        QVERIFY(!mosaicJob().settings.selfMosaic);

        // with a source chosen every cell is drawn from it
        Formnew->setSourceFileName(tiles[0]);
        dialogs.fileAnswers.push_back(path);
        Form1->sbload->click();
        QVERIFY(renderToEnd());
        QVERIFY(mosaicJob().settings.selfMosaic);
        const std::vector<uint8_t> pixels = mosaicPixels();
        // At least one non-zero byte shows that cells were drawn into the mosaic.
        QVERIFY(std::any_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; }));
    }

    void statisticsRightAfterStartAreTwoLinesOfZeros()
    {
        // The memo stays empty until the statistics are asked for.
        Form1->SpeedButton5->click();
        QVERIFY(Form7->isVisible());
        QVERIFY(Form7->Memo1->toPlainText().isEmpty());
        QTest::mouseClick(Form7->btgetstat, Qt::LeftButton);
        // With no cells, only the count line and the total line are written, both zero.
        QCOMPARE(memoLines(), (QStringList{ QStringLiteral("Vertical Cell Count: 0  Horizontal Cell Count: 0"),
                                            QStringLiteral("Total Cell Count: 0") }));
    }

    void statisticsListPicturesInTheOrderFirstMet()
    {
        // Vertical is rows (2) and horizontal is columns (3).
        mosaicJob().settings.rows = 2;
        mosaicJob().settings.cols = 3;
        // Picture 4 is used twice, 7 three times and 1 once. They are listed in the order first
        // met, 4, 7, 1, and the total is 2 * 3 = 6.
        const int used[2][3] = { { 4, 7, 4 }, { 7, 7, 1 } };
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                mosaicJob().placementGrid.at(c, r).imageIndex = used[r][c];
        // Eight pictures, so every index in the grid (up to 7) is in the list.
        for (int i = 0; i < 8; ++i)
            imageList().append("/pictures/p" + std::to_string(i) + ".jpg", CellSignature{});
        Form1->Stats1->trigger();
        Form7->btgetstat->click();
        const QStringList expected{
            QStringLiteral("Vertical Cell Count: 2  Horizontal Cell Count: 3"),
            QStringLiteral("/pictures/p4.jpg Used time : 2"),
            QStringLiteral("/pictures/p7.jpg Used time : 3"),
            QStringLiteral("/pictures/p1.jpg Used time : 1"),
            QStringLiteral("Total Cell Count: 6"),
        };
        QCOMPARE(memoLines(), expected);

        // an edit is what gets saved, with CR LF after every line
        Form7->Memo1->appendPlainText(QStringLiteral("checked by hand"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stats.txt"));
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(path);
        QTest::mouseClick(Form7->Button1, Qt::LeftButton);
        const FileRequest& request = dialogs.fileRequests.back();
        QCOMPARE(request.kind, FileRequest::Kind::Save);
        QCOMPARE(request.filters, QStringList{ QStringLiteral("Text File (*.txt)") });
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        const std::vector<uint8_t> bytes = fileBytes(path);
        // Every line, the last included, ends in CR LF, and the file holds the Latin-1 bytes of
        // the text.
        const QByteArray text = (expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nchecked by hand\r\n")).toLatin1();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), text);

        // running again discards the edit; closing keeps the text
        Form7->btgetstat->click();
        QCOMPARE(memoLines(), expected);
        // Button2 hides the window, but the memo keeps the regenerated text.
        QTest::mouseClick(Form7->Button2, Qt::LeftButton);
        QVERIFY(!Form7->isVisible());
        QCOMPARE(memoLines(), expected);

        // The folder "gone" does not exist, and the message has the same wording as the project
        // save.
        const QString nowhere = dir.filePath(QStringLiteral("gone/stats.txt"));
        dialogs.fileAnswers.push_back(nowhere);
        Form7->Button1->click();
        QCOMPARE(dialogs.messages.back().text, QStringLiteral("Cannot create file %1: the folder does not exist").arg(nowhere));
    }

    void statisticsStopAtAPictureTheListNoLongerHas()
    {
        mosaicJob().settings.rows = 2;
        mosaicJob().settings.cols = 2;
        // Index 5 is outside the three-picture list. p1 is still counted in both of its cells.
        // Listing in first-met order (1, 0, 5) stops at 5 with the message, so no line for it and
        // no total line follow.
        const int used[2][2] = { { 1, 0 }, { 5, 1 } };
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                mosaicJob().placementGrid.at(c, r).imageIndex = used[r][c];
        for (int i = 0; i < 3; ++i)
            imageList().append("p" + std::to_string(i), CellSignature{});
        ScriptedDialogs dialogs;
        Form7->btgetstat->click();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("List index out of bounds (5)"));
        QCOMPARE(memoLines(), (QStringList{ QStringLiteral("Vertical Cell Count: 2  Horizontal Cell Count: 2"),
                                            QStringLiteral("p1 Used time : 2"), QStringLiteral("p0 Used time : 1") }));

        // self-mosaic jobs have nothing to count; the memo keeps its text
        mosaicJob().settings.selfMosaic = true;
        Form7->btgetstat->click();
        QCOMPARE(dialogs.messages.size(), size_t(2));
        QCOMPARE(dialogs.messages[1].text, QStringLiteral("You do not need stats for selfmosiac"));
        QCOMPARE(dialogs.messages[1].caption, QStringLiteral("Caution"));
        QCOMPARE(memoLines().size(), 3);
    }
};

TSX_WINDOW_TEST_MAIN(OutputsProjectTest)
#include "outputs_project_test.moc"

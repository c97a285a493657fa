// Save Image from the main window: the kinds of file, the options dialog, the
// background write of a large mosaic and the source it never writes over.
#include <cstring>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <tiffio.h>

#include "app/print_window.h"
#include "wizard/wizard_window.h"
#include "app/save_image.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"
#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"

using namespace tsx;
using tsx::testing::bytesOf;

namespace {

// Replaces the job's mosaic image, which is what Save Image writes.
void setMosaic(const TDIB& dib)
{
    mosaicJob().mosaicImage = dib;
}

}  // namespace

// Each test starts the program afresh in init and ends it in cleanup.
class SaveImageWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { testing::startProgram(); }
    void cleanup() { testing::endProgram(); }

    void bitmapStaysFirstAndTheDefaultAndKeepsItsBytes()
    {
        QTemporaryDir dir;
        // 301 pixels make 903 bytes a row, not a multiple of four, so the byte comparison below
        // also covers the padding that a BMP row gets.
        const TDIB mosaic = testing::noise(301, 77, 5);
        setMosaic(mosaic);
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(dir.filePath(QStringLiteral("m.bmp")));
        Form1->btsaveimg->click();
        QCOMPARE(dialogs.fileRequests.size(), size_t(1));
        // Only one file dialog was asked for: a bitmap goes straight from the file name to the
        // write.
        const FileRequest& request = dialogs.fileRequests[0];
        QCOMPARE(request.filters,
                 (QStringList{ QStringLiteral("24-bit Bitmap (*.bmp *.dib)"), QStringLiteral("PNG Image (*.png)"),
                               QStringLiteral("JPEG Image (*.jpg *.jpeg)"), QStringLiteral("TIFF Image (*.tif *.tiff)") }));
        QCOMPARE(request.defaultSuffix, QStringLiteral("bmp"));
        // The suffix added to a bare name follows the filter that is picked, not only the default
        // bmp.
        QVERIFY(request.suffixFollowsFilter);
        QVERIFY(dialogs.dialogs.empty());  // a bitmap has nothing to choose
        // The same image written directly with WriteBmp must give a file that is byte for byte the
        // same as the one the window saved.
        mosaic.WriteBmp(bytesOf(dir.filePath(QStringLiteral("direct.bmp"))));
        QVERIFY(readWholeFile(bytesOf(dir.filePath(QStringLiteral("m.bmp")))) ==
                readWholeFile(bytesOf(dir.filePath(QStringLiteral("direct.bmp")))));

        // cancelling the options writes nothing
        dialogs.fileAnswers.push_back(dir.filePath(QStringLiteral("m.jpg")));
        // Returning false turns down the options dialog, as Cancel would.
        dialogs.onDialog = [](QDialog&) { return false; };
        Form1->SaveImage1->trigger();
        // A JPEG asks for its options, and the scripted dialogs record each dialog by its name.
        QCOMPARE(dialogs.dialogs.size(), size_t(1));
        QCOMPARE(dialogs.dialogs[0], QStringLiteral("SaveImageOptions"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("m.jpg"))));
        QVERIFY(dialogs.messages.empty());
    }

    void largeTiffIsWrittenInTheBackgroundWithTheChosenResolution()
    {
        QTemporaryDir dir;
        // above the background threshold: 2600 x 2200 pixels, 17 MB
        TDIB mosaic = testing::solid(2600, 2200, 10, 120, 240);
        // The first 100 pixels of the top row, 3 bytes each, are set to zero.
        std::memset(mosaic.RowPointer(0), 0, 3 * 100);  // a black start of the top row
        setMosaic(mosaic);
        // 2600 * 2200 * 3 = 17,160,000 bytes, enough for the save to run in the background.
        QVERIFY(mosaic.Size() >= kBackgroundSaveBytes);
        // The print window's resolution is the one the options dialog is expected to offer.
        Printform->seidpi->setValue(300);

        ScriptedDialogs dialogs;
        const QString path = dir.filePath(QStringLiteral("poster.tif"));
        dialogs.fileAnswers.push_back(path);
        int shownDpi = 0;
        dialogs.onDialog = [&](QDialog& dialog) {
            auto& options = static_cast<SaveImageOptionsDialog&>(dialog);
            shownDpi = options.dpi->value();
            // Returning true accepts the dialog with this choice.
            options.compression->setCurrentIndex(2);  // LZW
            return true;
        };
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // A 5 ms timer that still ticks during the write shows that the event loop kept running.
        ticker.start(5);
        int highest = 0;
        connect(Form1->pb2, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
        QElapsedTimer clock;
        clock.start();
        Form1->btsaveimg->click();
        QVERIFY(clock.elapsed() < 1000);  // the click returns while the file is written
        QCOMPARE(shownDpi, 300);
        // The button stays disabled while the background write runs. QTRY polls for up to 60 s,
        // processing events, until it is enabled again.
        QVERIFY(!Form1->btsaveimg->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(Form1->btsaveimg->isEnabled(), 60000);
        ticker.stop();
        QVERIFY(dialogs.messages.empty());
        QVERIFY(ticks > 0);
        QVERIFY(highest > 0);
        // The bar is back at 0 once the write has ended.
        QCOMPARE(Form1->pb2->value(), 0);

        TIFF* tif = TIFFOpen(bytesOf(path).c_str(), "r");
        QVERIFY(tif);
        uint16_t compression = 0;
        float xres = 0;
        uint32_t width = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        QCOMPARE(compression, uint16_t(COMPRESSION_LZW));
        QCOMPARE(xres, 300.f);
        QCOMPARE(width, 2600u);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        // TIFFReadScanline returns 1 when it has read row 0.
        QCOMPARE(TIFFReadScanline(tif, row.data(), 0, 0), 1);
        QCOMPARE(int(row[0]), 0);
        // Byte 300 starts pixel 100, the first pixel after the zeroed ones. Its first byte holds
        // the 240 that solid was given last, and its third byte holds the 10 given first. So the
        // file stores the channels in the reverse of the order that solid takes.
        QCOMPARE(int(row[300]), 240);  // red of pixel 100
        QCOMPARE(int(row[302]), 10);
        TIFFClose(tif);
    }

    void aFailedBackgroundSaveShowsItsMessage()
    {
        QTemporaryDir dir;
        setMosaic(testing::solid(2600, 2200, 1, 2, 3));
        // The folder gone does not exist. The mosaic is above the background threshold, so the
        // error comes from the background write.
        const QString path = dir.filePath(QStringLiteral("gone/m.png"));
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(path);
        Form1->btsaveimg->click();
        // The message arrives only later through the event loop, so the check polls for it.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), size_t(1), 60000);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Cannot create file %1: the folder does not exist").arg(path));
        QVERIFY(Form1->btsaveimg->isEnabled());
    }

    // The save dialog offers the source's folder, and a photograph saved
    // over would be lost; the path is spelled apart so the refusal is of the
    // file, not of the name.
    void theSourcePictureIsNeverSavedOver()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bmp"));
        testing::noise(40, 30, 9).WriteBmp(bytesOf(source));
        const std::vector<uint8_t> photograph = readWholeFile(bytesOf(source));
        Formnew->setSourceFileName(bytesOf(source));
        setMosaic(testing::solid(40, 30, 1, 2, 3));
        ScriptedDialogs dialogs;
        // The "/./" spells the target apart from the source, so only a comparison of the files
        // themselves can see that they are the same.
        const QString target = dir.path() + QStringLiteral("/./source.bmp");
        dialogs.fileAnswers.push_back(target);
        Form1->btsaveimg->click();
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.messages[0].text,
                 QStringLiteral("Cannot create file %1 (the mosaic): it is the same file as %2 (the source picture)")
                     .arg(target, source));
        QVERIFY(readWholeFile(bytesOf(source)) == photograph);
        // Hidden files are listed as well, so a leftover temporary file would also fail the check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("source.bmp") });
        QVERIFY(Form1->btsaveimg->isEnabled());
    }

    void closingTheProgramDuringASaveStopsItAndLeavesNoFile()
    {
        QTemporaryDir dir;
        setMosaic(testing::solid(2600, 2200, 7, 8, 9));
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(dir.filePath(QStringLiteral("late.png")));
        Form1->btsaveimg->click();
        QVERIFY(!Form1->btsaveimg->isEnabled());
        // The windows are destroyed while the button is still disabled and the write is under way.
        destroyForms();  // the window goes while its file is being written
        QCoreApplication::processEvents();
        // No file is left under any name, hidden ones included.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(dialogs.messages.empty());
    }
};

TSX_WINDOW_TEST_MAIN(SaveImageWindowTest)
#include "save_image_window_test.moc"

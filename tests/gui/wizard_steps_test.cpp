// The creation wizard's source and size steps and the moves between steps,
// driven through the controls with scripted dialogs.
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "widgets/dxpaintbox.h"
#include "document/image_list.h"
#include "document/mosaic_size.h"
#include "wizard/wizard_window.h"
#include "widgets/picture_preview.h"
#include "wizard_test_support.h"

using namespace tsx;
using namespace tsx::testing;

namespace {

// Reads the shared job's mosaic image at the moment of the call, so each check sees the result of
// the last click rather than an earlier state.
TDIB mosaicCopy()
{
    TDIB copy = mosaicJob().mosaicImage;
    return copy;
}

// Expected preview for the given offsets and grey flag: adjustColours run once on a value taken
// from the untouched source.
TDIB adjusted(const TDIB& source, int red, int green, int blue, bool grey)
{
    TDIB out = source;
    adjustColours(out, red, green, blue, grey);
    return out;
}

// True when byte channel of each 3-byte pixel equals value; it assumes 24-bit rows, and a raster
// with no rows passes. With gradient, channel 2 is the byte that starts at 100 + x + y.
bool everyByte(const TDIB& dib, int channel, uint8_t value)
{
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* p = dib.ScanLine(y);
        for (int x = 0; x < dib.Width(); ++x, p += 3)
            if (p[channel] != value)
                return false;
    }
    return true;
}

}  // namespace

// Each test slot runs on a freshly started program with the wizard already open on step 1; boxes
// are answered by m_dialogs and pictures are written into m_dir.
class WizardStepsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Writes a picture and loads it through step 1.
    void loadSource(const TDIB& picture, const QString& name = QStringLiteral("source.bmp"))
    {
        // The path is queued before the click because the scripted file dialog answers from
        // fileAnswers; with that queue empty the click would count as a cancel.
        const QString path = m_dir->filePath(name);
        picture.WriteBmp(bytesOf(path));
        m_dialogs->fileAnswers.push_back(path);
        QTest::mouseClick(Formnew->btloadsource, Qt::LeftButton);
    }

private slots:
    // The dialog script exists before the New click, so any box raised from that click on goes to
    // the script.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        startProgram();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        QTest::mouseClick(Form1->btnew, Qt::LeftButton);
    }
    // The temporary folder is released last, so the files a test loaded stay on disk until the
    // program has ended.
    void cleanup()
    {
        m_dialogs.reset();
        endProgram();
        m_dir.reset();
    }

    void openingShowsStepOneAndACancelledLoadShowsTheBlank()
    {
        QVERIFY(Formnew->isVisible());
        QVERIFY(Formnew->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(Formnew->minimumSize(), Formnew->maximumSize());
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix  ----  Load Main Image"));
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plload);
        QVERIFY(!Formnew->btnext1->isEnabled());
        QCOMPARE(Formnew->lbratio1->text(), QStringLiteral("Aspect ratio of source image  : unknown"));

        // No answer is queued, so the scripted file dialog returns an empty name, which the step
        // treats as a cancelled load.
        QTest::mouseClick(Formnew->btloadsource, Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.size(), size_t(1));
        const FileRequest& request = m_dialogs->fileRequests[0];
        QVERIFY(request.picturePreview);
        // the classic pairs stay as they were, the photo formats follow them
        QCOMPARE(request.filters.size(), 17);
        QCOMPARE(request.filters.first(),
                 QStringLiteral("All Image File (*.dib *.gif *.pcx *.pic *.tga *.tif *.tiff *.jpg *.jpeg *.bmp)"));
        QCOMPARE(request.filters[10], QStringLiteral("Windows Bitmaps (*.bmp) (*.bmp)"));
        QCOMPARE(request.filters[11], QStringLiteral("Photo images (*.png *.webp *.heic *.heif *.avif)"));
        QCOMPARE(request.filters.last(), QStringLiteral("AVIF images (*.avif) (*.avif)"));
        // the 24 x 24 blank of Clear all counts as a picture
        QVERIFY(Formnew->btnext1->isEnabled());
        QCOMPARE(Formnew->lbsw->text(), QStringLiteral("Width: 24"));
        QCOMPARE(Formnew->lbsh->text(), QStringLiteral("Height: 24"));
        // For 24 x 24 the ratio is 24 / 24 scaled to 100, hence 100/100.
        QCOMPARE(Formnew->lbratio1->text(), QStringLiteral("Aspect ratio of source image :100/100"));
        QVERIFY(m_dialogs->messages.empty());
    }

    void loadShowsSizeAndRatioAndPutsTheSourceInTheMainWindow()
    {
        struct Case {
            int width, height;
            const char* ratio;
        };
        // The ratio is height over width scaled to 100 with no fraction shown: 60 / 80 gives 75,
        // 1000 / 1 gives 100000, and 3 / 1000 gives 0.3, shown as 0.
        const Case cases[] = { { 80, 60, ":75/100" }, { 1, 1000, ":100000/100" }, { 1000, 3, ":0/100" } };
        for (const Case& c : cases) {
            const TDIB picture = gradient(c.width, c.height);
            loadSource(picture, QStringLiteral("p%1x%2.bmp").arg(c.width).arg(c.height));
            QCOMPARE(Formnew->lbsw->text(), QStringLiteral("Width: %1").arg(c.width));
            QCOMPARE(Formnew->lbsh->text(), QStringLiteral("Height: %1").arg(c.height));
            QCOMPARE(Formnew->lbratio1->text(), QStringLiteral("Aspect ratio of source image ") + QLatin1String(c.ratio));
            // Loading puts the unadjusted picture into the job's mosaic image and sizes the main
            // window's view to it, not just the step's preview.
            QVERIFY(samePixels(mosaicCopy(), picture));
            QCOMPARE(Form1->ddmainimg->size(), QSize(c.width, c.height));
            QVERIFY(samePixels(Formnew->ddprev1->DIB(), picture));
        }
        // The last case loaded wins, so the name kept is that of the 1000 x 3 file.
        QVERIFY(Formnew->sourceFileName().ends_with("p1000x3.bmp"));
        QVERIFY(m_dialogs->messages.empty());
    }

    void thePicturePreviewNamesTheSizeOrNone()
    {
        // A PicturePreview on its own, outside the wizard, checked directly on files in the
        // temporary folder.
        PicturePreview preview;
        const QString picture = m_dir->filePath(QStringLiteral("p.bmp"));
        gradient(80, 60).WriteBmp(bytesOf(picture));
        preview.showFile(picture);
        // A readable picture gives its size after a leading space.
        QCOMPARE(preview.caption(), QStringLiteral(" (80x60)"));
        const QString junk = m_dir->filePath(QStringLiteral("junk.jpg"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        // Three ways to fail, each giving the same caption: content that is not a picture under a
        // .jpg name, a folder, and a path that does not exist.
        for (const QString& none : { junk, m_dir->path(), m_dir->filePath(QStringLiteral("missing.bmp")) }) {
            preview.showFile(none);
            QCOMPARE(preview.caption(), QStringLiteral("(None)"));
        }
    }

    void aPictureThatFailsToLoadLeavesTheStepAsItWas()
    {
        const TDIB picture = gradient(40, 30);
        loadSource(picture);
        const std::string goodFile = Formnew->sourceFileName();

        // The file begins with the BMP signature but nothing after it is a valid bitmap, so only
        // its content tells it apart from a good one.
        const QString damaged = m_dir->filePath(QStringLiteral("damaged.bmp"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BM this is not a bitmap at all");
        file.close();
        m_dialogs->fileAnswers.push_back(damaged);
        QTest::mouseClick(Formnew->btloadsource, Qt::LeftButton);

        // Exactly one message reports the failure, and every check after it finds the 40 x 30
        // picture still in place.
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QVERIFY(!m_dialogs->messages[0].text.isEmpty());
        QCOMPARE(Formnew->lbsw->text(), QStringLiteral("Width: 40"));
        QCOMPARE(mosaicJob().sourcePicture.Width(), 40);
        QVERIFY(samePixels(Formnew->ddprev1->DIB(), picture));
        QVERIFY(Formnew->btnext1->isEnabled());
        // a self mosaic must read the picture the steps were built from
        QCOMPARE(Formnew->sourceFileName(), goodFile);
    }

    void liveAdjustmentNeverPilesUpAndApplyAndResetFollowIt()
    {
        const TDIB picture = gradient(30, 20);
        loadSource(picture);

        // The gradient's channel 2 runs from 100 to 148 here (100 + 29 + 19), so +255 pushes every
        // pixel to 255 and -255 to 0: the offset clips at the byte limits.
        Formnew->sbra->setValue(255);
        QVERIFY(everyByte(Formnew->ddprev1->DIB(), 2, 255));
        Formnew->sbra->setValue(-255);
        QVERIFY(everyByte(Formnew->ddprev1->DIB(), 2, 0));

        // The preview was pushed to 255 and then 0 just before; matching one adjustment of the
        // original picture shows that each change starts again from the source instead of from the
        // preview already shown.
        Formnew->sbra->setValue(40);
        Formnew->sbga->setValue(-20);
        Formnew->sbba->setValue(10);
        Formnew->sbga->setValue(-20);
        QVERIFY(samePixels(Formnew->ddprev1->DIB(), adjusted(picture, 40, -20, 10, false)));
        QCOMPARE(Formnew->lbra->text(), QStringLiteral("40"));
        QCOMPARE(Formnew->lbga->text(), QStringLiteral("-20"));
        // Grey is added while the three offsets are kept.
        QTest::mouseClick(Formnew->cbmono, Qt::LeftButton);
        QVERIFY(samePixels(Formnew->ddprev1->DIB(), adjusted(picture, 40, -20, 10, true)));

        // the job follows the controls at once; the main window only on Apply
        const MosaicSettings& s = mosaicJob().settings;
        QCOMPARE(s.sourceRedAdjust, 40);
        QCOMPARE(s.sourceGreenAdjust, -20);
        QCOMPARE(s.sourceBlueAdjust, 10);
        QVERIFY(s.sourceMono);
        // Before Apply the job's mosaic image and its source picture still hold the unadjusted
        // pixels, although the settings already carry the offsets.
        QVERIFY(samePixels(mosaicCopy(), picture));
        QVERIFY(samePixels(mosaicJob().sourcePicture.Bitmap().Dib(), picture));
        QTest::mouseClick(Formnew->btapply1, Qt::LeftButton);
        // Apply writes the adjusted grey picture into the mosaic image.
        QVERIFY(samePixels(mosaicCopy(), adjusted(picture, 40, -20, 10, true)));

        // Reset clears the three offsets and the grey flag, and also restores the mosaic image
        // that Apply had changed.
        QTest::mouseClick(Formnew->btreset, Qt::LeftButton);
        QCOMPARE(s.sourceRedAdjust, 0);
        QCOMPARE(s.sourceGreenAdjust, 0);
        QCOMPARE(s.sourceBlueAdjust, 0);
        QVERIFY(!s.sourceMono);
        QVERIFY(!Formnew->cbmono->isChecked());
        QCOMPARE(Formnew->lbra->text(), QStringLiteral("0"));
        QVERIFY(samePixels(Formnew->ddprev1->DIB(), picture));
        QVERIFY(samePixels(mosaicCopy(), picture));
    }

    void movesSetTheirCaptionsAndReopeningStartsAtStepOne()
    {
        loadSource(gradient(16, 16));
        QTest::mouseClick(Formnew->btnext1, Qt::LeftButton);
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plsize);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix ---- Photo Mosaic Size Setup"));
        // step 2's Apply ran with the initial 32 x 32 cells of 48 x 48
        QCOMPARE(Formnew->lbdisk->text(), QStringLiteral("Disk Space Taken : 6.7 MB"));
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 32 x 32 = 1024"));
        // 32 cells of 48 pixels give the 1536 width.
        QCOMPARE(mosaicCopy().Width(), 1536);

        QTest::mouseClick(Formnew->btback1, Qt::LeftButton);
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plload);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix ---- Loading Main Image"));
        QCOMPARE(mosaicCopy().Width(), 16);  // step 1's Apply ran again

        QTest::mouseClick(Formnew->btnext1, Qt::LeftButton);
        // From step 2, btnext3 leads to the pictures step, pliml; btback2 returns to step 2.
        QTest::mouseClick(Formnew->btnext3, Qt::LeftButton);
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->pliml);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix ---- Load Images For Cells"));
        QTest::mouseClick(Formnew->btback2, Qt::LeftButton);
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plsize);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix ---- Photo Mosaic Size Setup"));
        QTest::mouseClick(Formnew->btnext3, Qt::LeftButton);

        QVERIFY(!Formnew->cbselfmode->isChecked());
        // Leaving the pictures step with no pictures loaded raises one Caution box without Cancel
        // and checks self mode, yet the move to the options step still happens.
        QTest::mouseClick(Formnew->btnext2, Qt::LeftButton);
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plmosaic);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix ---- Mosaic Creation Setup "));
        QVERIFY(Formnew->cbselfmode->isChecked());
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QCOMPARE(m_dialogs->messages[0].text,
                 QStringLiteral("You should load more than 10 pictures, or you can only use selfmosaic mode."));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("Caution"));
        QVERIFY(!m_dialogs->messages[0].okCancel);
        // btback3 returns from the options step to the pictures step.
        QTest::mouseClick(Formnew->btback3, Qt::LeftButton);
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->pliml);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix ---- Load Images For Cells"));

        // closing only hides; the next opening starts at step 1 with the
        // colour controls reset and everything else as it was
        Formnew->sbvcc->setValue(20);
        Formnew->sbra->setValue(30);
        // The red offset stays in the job after the close; only the slider is put back to 0 when
        // the wizard opens again, and self mode stays checked from the earlier move.
        Formnew->close();
        QVERIFY(!Formnew->isVisible());
        QCOMPARE(mosaicJob().settings.sourceRedAdjust, 30);
        QTest::mouseClick(Form1->btnew, Qt::LeftButton);
        QVERIFY(Formnew->isVisible());
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plload);
        QCOMPARE(Formnew->windowTitle(), QStringLiteral("Tesserix  ----  Load Main Image"));
        QCOMPARE(Formnew->sbra->value(), 0);
        QCOMPARE(Formnew->sbvcc->value(), 20);
        QVERIFY(Formnew->cbselfmode->isChecked());
    }

    void sizeApplyBuildsTheRastersWithTheOffsetsOnceAndTwice()
    {
        loadSource(solid(8, 8, 20, 50, 100));
        Formnew->sbra->setValue(40);
        QTest::mouseClick(Formnew->btnext1, Qt::LeftButton);
        Formnew->sbvcc->setValue(16);
        Formnew->sbhcc->setValue(16);
        Formnew->sbcw->setValue(64);
        Formnew->sbch->setValue(64);
        // Recompute writes the job and the labels, nothing else
        QCOMPARE(mosaicJob().settings.mosaicWidth, 1024);
        QCOMPARE(Formnew->lbmsize->text(), QStringLiteral("Mosaic size will be : 1024 x 1024"));
        QCOMPARE(Formnew->lbdisk->text(), QStringLiteral("Disk Space Taken : 3 MB"));
        QCOMPARE(Formnew->lbratio2->text(), QStringLiteral("Aspect ratio of Photomosaic image :100/100"));
        QCOMPARE(Formnew->lbvcc->text(), QStringLiteral("Vertical  Cells Count : 16"));
        QCOMPARE(mosaicCopy().Width(), 1536);

        QTest::mouseClick(Formnew->btapply2, Qt::LeftButton);
        // Apply builds one pixel per cell, so the cell raster is 16 x 16.
        const TDIB& cells = mosaicJob().cellColourRaster;
        QCOMPARE(cells.Width(), 16);
        QCOMPARE(cells.Height(), 16);
        // With red +40 the cell raster expects channel 2 at 140, one offset on 100, and the mosaic
        // expects 180, the offset once more on top, while channel 1 stays 50.
        QVERIFY(everyByte(cells, 2, 140));
        const TDIB mosaic = mosaicCopy();
        QCOMPARE(mosaic.Width(), 1024);
        QCOMPARE(mosaic.Height(), 1024);
        QVERIFY(everyByte(mosaic, 2, 180));
        QVERIFY(everyByte(mosaic, 1, 50));
        // The main window picks up the new size and writes all three status fields.
        QCOMPARE(Form1->ddmainimg->size(), QSize(1024, 1024));
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 16 x 16 = 256"));
        QCOMPARE(Form1->statusText(1), QStringLiteral("Cell Size 64 x 64"));
        QCOMPARE(Form1->statusText(2), QStringLiteral("PhotoMosaic Size 1024 x 1024"));
    }

    void theSizeLimitAcceptsTwentyThousandPixelsAndRefusesTenMore()
    {
        loadSource(gradient(24, 24));
        QTest::mouseClick(Formnew->btnext1, Qt::LeftButton);
        Formnew->sbvcc->setValue(640);
        Formnew->sbhcc->setValue(640);
        Formnew->sbcw->setValue(32);
        Formnew->sbch->setValue(32);
        QTest::mouseClick(Formnew->btapply2, Qt::LeftButton);
        QVERIFY(m_dialogs->messages.empty());
        QCOMPARE(Formnew->lbdisk->text(), QStringLiteral("Disk Space Taken : 1200 MB"));
        // 640 cells of 32 pixels give 20480 a side, accepted without a message.
        QCOMPARE(mosaicCopy().Width(), 20480);
        QCOMPARE(mosaicCopy().Height(), 20480);
        QCOMPARE(mosaicJob().cellColourRaster.Width(), 640);

        // 30 rows of 683 pixels: 20490 high
        Formnew->sbvcc->setValue(30);
        Formnew->sbch->setValue(683);
        // Next checks the size before moving: the box appears and the step stays, while the
        // settings keep the refused values and the mosaic image and status still show the last
        // accepted build.
        QTest::mouseClick(Formnew->btnext3, Qt::LeftButton);
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QCOMPARE(m_dialogs->messages[0].text, QLatin1String(kTooBigMessage));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("Can not create project"));
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plsize);
        QCOMPARE(Formnew->lbdisk->text(), QStringLiteral("Disk Space Taken : 1200.6 MB"));
        const MosaicSettings& s = mosaicJob().settings;
        QCOMPARE(s.rows, 30);
        QCOMPARE(s.cellHeight, 683);
        QCOMPARE(s.mosaicHeight, 20490);
        QCOMPARE(mosaicCopy().Height(), 20480);
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 640 x 640 = 409600"));

        // Reset brings back 48 cells of 32 pixels, 1536 a side, and rebuilds, so the status and
        // mosaic image follow it.
        QTest::mouseClick(Formnew->btreset2, Qt::LeftButton);
        QCOMPARE(Formnew->sbvcc->value(), 48);
        QCOMPARE(Formnew->sbcw->value(), 32);
        QCOMPARE(Form1->statusText(0), QStringLiteral("Cells Count 48 x 48 = 2304"));
        QCOMPARE(Form1->statusText(1), QStringLiteral("Cell Size 32 x 32"));
        QCOMPARE(mosaicCopy().Width(), 1536);
    }

    void whileARenderRunsTheStepsLeaveTheJobAlone()
    {
        loadSource(gradient(16, 16));
        QTest::mouseClick(Formnew->btnext1, Qt::LeftButton);
        const TDIB before = mosaicCopy();
        const MosaicSettings settings = mosaicJob().settings;
        // renderingChanged is emitted directly to act as if a render started, without running one.
        emit Form1->renderingChanged(true);
        QVERIFY(!Formnew->btapply2->isEnabled());
        QVERIFY(!Formnew->btfinish->isEnabled());
        QVERIFY(!Formnew->btloadsource->isEnabled());
        // The click handlers are called directly, past the disabled buttons, so the handlers
        // themselves must leave the job alone while rendering.
        Formnew->btapply1Click();
        Formnew->btnext1Click();
        Formnew->btreset2Click();
        Formnew->btfinishClick();
        // Row addresses are compared, not pixels: the check passes only if the mosaic image still
        // uses the buffer it had before.
        QVERIFY(mosaicCopy().ScanLine(0) == before.ScanLine(0));
        QCOMPARE(mosaicJob().settings, settings);
        QVERIFY(m_dialogs->messages.empty());
        // Ending the render turns the controls back on.
        emit Form1->renderingChanged(false);
        QVERIFY(Formnew->btapply2->isEnabled());
        QVERIFY(Formnew->btnext1->isEnabled());
    }
};

TSX_WINDOW_TEST_MAIN(WizardStepsTest)
#include "wizard_steps_test.moc"

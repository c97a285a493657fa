// The wizard's options step and Finish, and a whole run through the wizard
// whose mosaic must equal the batch tool's from the same inputs.
#include <map>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "app/statistics_window.h"
#include "app/missing_colours_window.h"
#include "widgets/dxpaintbox.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "document/image_list.h"
#include "wizard/wizard_window.h"
#include "tests/unit/engine_literal_placement.h"
#include "wizard_test_support.h"

using namespace tsx;
using namespace tsx::testing;

namespace {
// Message shown at Finish when self mosaic is off and fewer than 10 pictures are loaded: 9
// pictures raise it, but exactly 10 finish without it.
const QString kTooFew = QStringLiteral("You should load more than 10 pictures, or you can only use selfmosaic mode.");

// Takes the job's finished mosaic into a local value, so it can be compared with the batch tool's
// output and with the pixels after the overlay has been toggled.
TDIB mosaicCopy()
{
    TDIB copy = mosaicJob().mosaicImage;
    return copy;
}
}  // namespace

// Each test slot gets a fresh temporary directory, a freshly started program and new scripted
// dialogs from init(), and cleanup() ends them all, so no window state or image list carries over
// between slots.
class WizardFinishTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Holds the source bitmap and the pictures folder; it is reset only after endProgram(), so the
    // files stay on disk while the program can still use them.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by walkToOptions() and used again by the batch-tool tests, which pass the very same
    // files to tesserix-cli.
    QString m_source, m_pictures;

    // Steps 1 to 3 through their buttons: a 64 x 48 source, 16 x 16 cells of
    // 24 x 24 (or the given size), a folder of the given number of pictures.
    void walkToOptions(int pictureCount, int rows = 16, int cols = 16)
    {
        // The source and the pictures are always written inside the per-test temporary directory.
        m_source = m_dir->filePath(QStringLiteral("source.bmp"));
        m_pictures = m_dir->filePath(QStringLiteral("pictures"));
        walkToOptionsStep(*m_dialogs, m_source, m_pictures, pictureCount, rows, cols);
    }

    // Finish, then the render to its final message.
    void finishAndRender()
    {
        // The spy is attached before the click, so a renderEnded emitted during the click itself
        // is counted and the wait below is skipped.
        QSignalSpy ended(Form1, &TForm1::renderEnded);
        QTest::mouseClick(Formnew->btfinish, Qt::LeftButton);
        QVERIFY(!Formnew->isVisible());
        // Either the render already ended inside the click, or it gets up to 60 seconds to end.
        QVERIFY(ended.count() == 1 || ended.wait(60000));
        // The signal's first argument is true only for a successful render.
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        // The success text is always the last message, after any caution shown on the way to
        // Finish.
        QCOMPARE(m_dialogs->messages.back().text, QStringLiteral("Photomosaic created success!"));
    }

private slots:
    // Order matters: the directory exists before the program starts, and the scripted dialogs are
    // installed after startProgram() so they answer the wizard's questions.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        startProgram();
        m_dialogs = std::make_unique<ScriptedDialogs>();
    }
    // The program is ended while the dialogs and the temporary directory still exist; the
    // directory goes last.
    void cleanup()
    {
        endProgram();
        m_dialogs.reset();
        m_dir.reset();
    }

    // Nine pictures is one below the limit in kTooFew; Cancel must leave the wizard, the checkbox
    // and the job settings exactly as they were, and a second Finish answered OK then forces self
    // mosaic.
    void ninePicturesAskFirstAndCancelChangesNothing()
    {
        walkToOptions(9);
        // step 3's Next turned self mosaic mode on; the user turns it off
        QVERIFY(Formnew->cbselfmode->isChecked());
        // With the box left on, Finish would not ask at all; turning it off is what raises the
        // caution.
        Formnew->cbselfmode->setChecked(false);
        // Snapshot of the settings, so the test can show that Cancel copied nothing into the job.
        const MosaicSettings before = mosaicJob().settings;

        // The queued false answers the OK/Cancel question with Cancel.
        m_dialogs->okCancelAnswers.push_back(false);
        QTest::mouseClick(Formnew->btfinish, Qt::LeftButton);
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QCOMPARE(m_dialogs->messages[0].text, kTooFew);
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("Caution"));
        QVERIFY(m_dialogs->messages[0].okCancel);
        QVERIFY(Formnew->isVisible());
        // After Cancel the wizard stays open on the options page, plmosaic.
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plmosaic);
        QVERIFY(!Formnew->cbselfmode->isChecked());
        QVERIFY(!Form1->isRendering());
        QCOMPARE(mosaicJob().settings, before);

        // OK makes it a self mosaic
        finishAndRender();
        // messages[1] is the same caution asked again at the second Finish; finishAndRender() has
        // already checked that the success text follows it.
        QCOMPARE(m_dialogs->messages[1].text, kTooFew);
        QVERIFY(Formnew->cbselfmode->isChecked());
        QVERIFY(mosaicJob().settings.selfMosaic);
    }

    // At exactly 10 pictures there is no caution: the success text is the only message, and every
    // one of the 16 x 16 cells holds one of the ten pictures.
    void tenPicturesFinishWithoutAQuestion()
    {
        walkToOptions(10);
        QVERIFY(!Formnew->cbselfmode->isChecked());
        finishAndRender();
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QVERIFY(!mosaicJob().settings.selfMosaic);
        const MosaicSettings& s = mosaicJob().settings;
        // Each cell must be occupied and its image index must lie in 0..9, the range of the loaded
        // list.
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c) {
                const CellPlacement& p = mosaicJob().placementGrid.at(c, r);
                QVERIFY(p.occupied == 1 && p.imageIndex >= 0 && p.imageIndex < 10);
            }
        // the wizard opens again at step 1 with the options as they were
        QTest::mouseClick(Form1->btnew, Qt::LeftButton);
        // Reopening starts at the load page, plload, while the image list and its list box still
        // hold all 10 pictures.
        QCOMPARE(Formnew->steps->currentWidget(), Formnew->plload);
        QCOMPARE(imageList().count(), size_t(10));
        QCOMPARE(Formnew->filelist->count(), 10);
    }

    // Every option on the page is moved off its default, and after Finish each one must show up in
    // the job's MosaicSettings.
    void finishCopiesEveryOption()
    {
        walkToOptions(10);
        // The label first reads "Randomize Level: 5" and after any slider change reads "Randomize
        // Range : 5".
        QCOMPARE(Formnew->LBrandom->text(), QStringLiteral("Randomize Level: 5"));
        // Moving to 1 and back to 5 makes the value really change, because a QSlider emits nothing
        // when it is set to the value it already has.
        Formnew->tbrandom->setValue(1);
        Formnew->tbrandom->setValue(5);
        QCOMPARE(Formnew->LBrandom->text(), QStringLiteral("Randomize Range : 5"));

        // digits and signs only; too large a number takes the nearer limit
        QLineEdit* edit = Formnew->sprepeat->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->selectAll();
        // "9x9" is typed key by key; the x is rejected and the text becomes "99", which is above
        // the reading-order maximum of 20.
        QTest::keyClicks(edit, QStringLiteral("9x9"));
        QCOMPARE(edit->text(), QStringLiteral("99"));

        // Cut edges replaces the stretch option: the job ends with cutEdges on and stretchCells
        // off.
        QTest::mouseClick(Formnew->rbcut, Qt::LeftButton);
        // Each box is clicked exactly once; cbnoclose is among them, yet the job's noClose ends
        // off.
        for (QCheckBox* box : { Formnew->cbmonocell, Formnew->cbvf, Formnew->cbhf, Formnew->cbuseall,
                                Formnew->cbrepeat, Formnew->cbnoclose, Formnew->cbceoff })
            QTest::mouseClick(box, Qt::LeftButton);
        finishAndRender();

        // The typed 99 was clamped to the maximum, 20, once the text was interpreted.
        QCOMPARE(Formnew->sprepeat->text(), QStringLiteral("20"));
        const MosaicSettings& s = mosaicJob().settings;
        QCOMPARE(s.maxRepeat, 20);
        QCOMPARE(s.randomLevel, 5);
        QVERIFY(s.cutEdges && !s.stretchCells);
        QVERIFY(s.monoCells && s.allowVFlip && s.allowHFlip && s.useAll && s.limitRepeat && s.colorEnhanceOff);
        // selfMosaic stays off because ten pictures raise no caution.
        QVERIFY(!s.noClose && !s.selfMosaic);

        // a text that is no number counts as 1
        edit->selectAll();
        // A lone "-" is accepted as an intermediate text; interpretText() makes the spin box
        // evaluate it without losing focus.
        QTest::keyClicks(edit, QStringLiteral("-"));
        Formnew->sprepeat->interpretText();
        QCOMPARE(Formnew->sprepeat->value(), 1);
    }

    // The placement controls untouched, Finish places as it always did: the
    // plain transcription of the rules from the same generator state gives
    // the same records, byte for byte.
    void untouchedPlacementControlsPlaceAsBefore()
    {
        // With the placement controls at their defaults (reading order, copy distance off and
        // disabled, limit maximum 20), the wizard's placement must equal test::literalPlaceCells
        // run from the same random state.
        walkToOptions(14);
        QVERIFY(Formnew->rbreading->isChecked() && !Formnew->rbbest->isChecked());
        QVERIFY(!Formnew->cbcopies->isChecked() && !Formnew->spcopies->isEnabled());
        QCOMPARE(Formnew->sprepeat->maximum(), 20);
        QTest::mouseClick(Formnew->cbuseall, Qt::LeftButton);
        QTest::mouseClick(Formnew->cbrepeat, Qt::LeftButton);
        Formnew->sprepeat->setValue(20);
        Formnew->tbrandom->setValue(4);
        // The fixed state 5150 makes the placement repeatable; the plain run below seeds its own
        // generator with the same value.
        Formnew->useFixedRandomState(5150u);
        finishAndRender();
        QCOMPARE(m_dialogs->messages.size(), size_t(1));  // no warning: 14 pictures 20 times fill 256 cells
        // Untouched controls mean reading-order placement and no minimum distance between copies.
        QVERIFY(mosaicJob().placementOrder == PlacementOrder::Rows);
        QCOMPARE(mosaicJob().minCopyDistance, 0);

        // The plain job gets only what the placement reads: the settings, the cell colour raster
        // and the signature stream, copied from the wizard's job.
        auto plain = std::make_unique<MosaicJob>();
        plain->settings = mosaicJob().settings;
        plain->cellColourRaster = mosaicJob().cellColourRaster;
        plain->signatureStream = mosaicJob().signatureStream;
        Random random;
        random.setState(5150u);
        // 14 is the number of pictures loaded in step 3.
        test::literalPlaceCells(*plain, random, 14);
        // Both grids are written into buffers of kPlacementGridBytes and compared byte for byte,
        // and the working signatures left by placement must match as well.
        std::vector<uint8_t> placed(kPlacementGridBytes), expected(kPlacementGridBytes);
        mosaicJob().placementGrid.writeTo(placed.data());
        plain->placementGrid.writeTo(expected.data());
        QVERIFY(placed == expected);
        QVERIFY(mosaicJob().workingSignatures == plain->workingSignatures);
    }

    // Best overall widens the limit to the cells and reading order takes it
    // back; what the options cannot keep is said before placing, naming what
    // would fit, and Cancel changes nothing. The statistic then lists its
    // lines as always and the figures follow below.
    void placementChoicesWidenTheLimitAndWarnBeforePlacing()
    {
        // Twelve pictures on 16 x 16 = 256 cells, so a limit of 3 places at most 36 and the
        // warning has something to say.
        walkToOptions(12);
        QLineEdit* edit = Formnew->sprepeat->findChild<QLineEdit*>();
        QTest::mouseClick(Formnew->rbbest, Qt::LeftButton);
        // Best overall raises the repeat maximum to the cell count, 16 x 16 = 256.
        QCOMPARE(Formnew->sprepeat->maximum(), 16 * 16);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("99"));
        Formnew->sprepeat->interpretText();
        // 99 is now within range and is kept as typed.
        QCOMPARE(Formnew->sprepeat->value(), 99);
        QTest::mouseClick(Formnew->rbreading, Qt::LeftButton);
        QCOMPARE(Formnew->sprepeat->maximum(), 20);
        // Going back to reading order brings the maximum back to 20 and clamps the value from 99
        // down to 20.
        QCOMPARE(Formnew->sprepeat->value(), 20);

        QTest::mouseClick(Formnew->rbbest, Qt::LeftButton);
        QTest::mouseClick(Formnew->cbrepeat, Qt::LeftButton);
        Formnew->sprepeat->setValue(3);
        QTest::mouseClick(Formnew->cbnoclose, Qt::LeftButton);
        QTest::mouseClick(Formnew->cbcopies, Qt::LeftButton);
        QVERIFY(Formnew->spcopies->isEnabled());
        // A distance of 4 between copies is more than twelve pictures can keep, so the warning
        // must also name a distance that fits.
        Formnew->spcopies->setValue(4);
        const MosaicSettings before = mosaicJob().settings;
        m_dialogs->okCancelAnswers.push_back(false);
        QTest::mouseClick(Formnew->btfinish, Qt::LeftButton);
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        const QString warning = m_dialogs->messages[0].text;
        QVERIFY(m_dialogs->messages[0].okCancel);
        // With twelve pictures, 21 copies each fill only 252 of the 256 cells and 22 fill 264, so
        // 22 is the smallest limit that fills them all.
        QVERIFY2(warning.contains(QStringLiteral("a limit of 22 fills them all")), qPrintable(warning));
        QVERIFY2(warning.contains(QStringLiteral("12 keep them at most 2 apart")), qPrintable(warning));
        // Cancel leaves the wizard open, starts no render and copies no setting into the job.
        QVERIFY(Formnew->isVisible() && !Form1->isRendering());
        QCOMPARE(mosaicJob().settings, before);

        // With distance 2, Finish warns again only about the limit; that warning is messages[1]
        // and the success text is messages[2].
        Formnew->spcopies->setValue(2);
        finishAndRender();
        QCOMPARE(m_dialogs->messages.size(), size_t(3));
        QVERIFY(!m_dialogs->messages[1].text.contains(QStringLiteral("apart")));
        const MosaicJob& job = mosaicJob();
        QVERIFY(job.placementOrder == PlacementOrder::Together);
        QCOMPARE(job.minCopyDistance, 2);
        // The warning does not change the settings: the job keeps the limit of 3 and the distance
        // of 2 as set.
        QCOMPARE(job.settings.maxRepeat, 3);
        // Counts the cells per image index; its size is the number of distinct pictures placed,
        // which the statistics memo must list.
        std::map<int, int> uses;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                ++uses[job.placementGrid.at(c, r).imageIndex];

        // The memo has the cell-count line first, the total line last and one line per distinct
        // picture in between, hence 2 + uses.size() lines.
        Form1->Stats1->trigger();
        QTest::mouseClick(Form7->btgetstat, Qt::LeftButton);
        const QStringList memo = Form7->Memo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(memo.first(), QStringLiteral("Vertical Cell Count: 16  Horizontal Cell Count: 16"));
        QCOMPARE(memo.last(), QStringLiteral("Total Cell Count: 256"));
        QCOMPARE(memo.size(), 2 + int(uses.size()));
        const QString figures = Form7->lbfigures->text();
        QVERIFY(Form7->lbfigures->isVisible());
        // The figures label sits below the memo, not over it.
        QVERIFY(Form7->lbfigures->geometry().top() >= Form7->Memo1->geometry().bottom());
        for (const char* line : { "Match distance: mean ", "Rows: first tenth mean ", "Pictures used: 12",
                                  "Closest copies: " })
            QVERIFY2(figures.contains(QLatin1String(line)), qPrintable(figures));
    }

    void theWizardMakesTheBatchToolsMosaic()
    {
        // The batch tool is looked up in the build directory; without it the test is skipped
        // rather than failed.
        const QString tool = QStringLiteral(TESSERIX_BINARY_DIR "/tesserix-cli");
        if (!QFileInfo(tool).isExecutable())
            QSKIP("the batch tool is not built (target tesserix-cli)");
        // A 16-row by 20-column grid, so a rows/cols mix-up would show in the image size.
        walkToOptions(12, 16, 20);
        // back to step 1 for a source adjustment, then options off their defaults
        QTest::mouseClick(Formnew->btback3, Qt::LeftButton);
        QTest::mouseClick(Formnew->btback2, Qt::LeftButton);
        QTest::mouseClick(Formnew->btback1, Qt::LeftButton);
        // Red +30 and blue -15 are passed to the batch tool as --red 30 and --blue -15.
        Formnew->sbra->setValue(30);
        Formnew->sbba->setValue(-15);
        // These three Next clicks return to the options page.
        QTest::mouseClick(Formnew->btnext1, Qt::LeftButton);
        QTest::mouseClick(Formnew->btnext3, Qt::LeftButton);
        QTest::mouseClick(Formnew->btnext2, Qt::LeftButton);
        QTest::mouseClick(Formnew->cbuseall, Qt::LeftButton);
        QTest::mouseClick(Formnew->cbhf, Qt::LeftButton);
        Formnew->tbrandom->setValue(3);
        // The same seed is passed as --seed, so both runs draw the same random numbers.
        Formnew->useFixedRandomState(20240611u);
        finishAndRender();
        const TDIB fromWizard = mosaicCopy();
        // 20 columns x 24 pixels = 480 wide and 16 rows x 24 = 384 high.
        QCOMPARE(fromWizard.Width(), 20 * 24);
        QCOMPARE(fromWizard.Height(), 16 * 24);

        const QString out = m_dir->filePath(QStringLiteral("batch.bmp"));
        QProcess batch;
        // Each value changed in the wizard appears as one argument; options left at their defaults
        // are not passed.
        batch.start(tool, { QStringLiteral("make"), QStringLiteral("--source"), m_source, QStringLiteral("--images"),
                            m_pictures, QStringLiteral("--out"), out, QStringLiteral("--rows"), QStringLiteral("16"),
                            QStringLiteral("--cols"), QStringLiteral("20"), QStringLiteral("--cell-width"),
                            QStringLiteral("24"), QStringLiteral("--cell-height"), QStringLiteral("24"),
                            QStringLiteral("--red"), QStringLiteral("30"), QStringLiteral("--blue"),
                            QStringLiteral("-15"), QStringLiteral("--use-all"), QStringLiteral("--hflip"),
                            QStringLiteral("--random-level"), QStringLiteral("3"), QStringLiteral("--seed"),
                            QStringLiteral("20240611"), QStringLiteral("--quiet") });
        // The tool gets up to 120 seconds; a non-zero exit fails the test with its standard error
        // as the message.
        QVERIFY(batch.waitForFinished(120000));
        QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
        TPicture fromBatch;
        LoadPicture(bytesOf(out), fromBatch);
        // The batch output is decoded from disk and must match the wizard's mosaic pixel for
        // pixel.
        QVERIFY(samePixels(fromBatch.Bitmap().Dib(), fromWizard));
    }

    // Match detail from the wizard gives the batch tool's --detail mosaic;
    // the match-error map, the figures and the missing colours read it.
    void detailMatchingThroughTheWindows()
    {
        const QString tool = QStringLiteral(TESSERIX_BINARY_DIR "/tesserix-cli");
        if (!QFileInfo(tool).isExecutable())
            QSKIP("the batch tool is not built (target tesserix-cli)");
        walkToOptions(12, 16, 20);
        // Detail matching starts off, with its grid combo disabled and showing 3 × 3.
        QVERIFY(!Formnew->cbdetail->isChecked());
        QVERIFY(!Formnew->cbdetailgrid->isEnabled());
        QCOMPARE(Formnew->cbdetailgrid->currentText(), QStringLiteral("3 \u00d7 3"));
        QTest::mouseClick(Formnew->cbdetail, Qt::LeftButton);
        QVERIFY(Formnew->cbdetailgrid->isEnabled());
        // Index 2 gives a detail grid of 4, which the batch run receives as --detail 4.
        Formnew->cbdetailgrid->setCurrentIndex(2);
        Formnew->useFixedRandomState(77u);
        finishAndRender();
        QCOMPARE(mosaicJob().detailGrid, 4);
        const TDIB fromWizard = mosaicCopy();

        const QString out = m_dir->filePath(QStringLiteral("batch.bmp"));
        QProcess batch;
        batch.start(tool, { QStringLiteral("make"), QStringLiteral("--source"), m_source, QStringLiteral("--images"),
                            m_pictures, QStringLiteral("--out"), out, QStringLiteral("--rows"), QStringLiteral("16"),
                            QStringLiteral("--cols"), QStringLiteral("20"), QStringLiteral("--cell-width"),
                            QStringLiteral("24"), QStringLiteral("--cell-height"), QStringLiteral("24"),
                            QStringLiteral("--detail"), QStringLiteral("4"), QStringLiteral("--seed"),
                            QStringLiteral("77"), QStringLiteral("--quiet") });
        QVERIFY(batch.waitForFinished(120000));
        QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
        TPicture fromBatch;
        LoadPicture(bytesOf(out), fromBatch);
        QVERIFY(samePixels(fromBatch.Bitmap().Dib(), fromWizard));

        // the map lies over the view; turning it off leaves the pixels alone
        auto* overlay = Form1->ddmainimg->findChild<QWidget*>(QStringLiteral("matchErrorOverlay"));
        QVERIFY(overlay && !overlay->isVisible());
        // The main window must be shown, since a child widget's isVisible() stays false while any
        // ancestor is hidden.
        Form1->show();
        Form1->MatchError1->trigger();
        QVERIFY(overlay->isVisible());
        // The overlay covers exactly the view's area.
        QCOMPARE(overlay->size(), Form1->ddmainimg->size());
        Form1->MatchError1->trigger();
        QVERIFY(!overlay->isVisible());
        // Showing and then hiding the map leaves the mosaic's pixels unchanged.
        QVERIFY(samePixels(mosaicCopy(), fromWizard));

        Form1->Stats1->trigger();
        QTest::mouseClick(Form7->btgetstat, Qt::LeftButton);
        QVERIFY(Form7->lbfigures->isVisible());
        // With detail matching the figures label reports an SSIM fidelity value, while the memo
        // does not take the match-distance figures.
        QVERIFY2(Form7->lbfigures->text().contains(QStringLiteral("Fidelity: SSIM 0.")), qPrintable(Form7->lbfigures->text()));
        QVERIFY(!Form7->Memo1->toPlainText().contains(QStringLiteral("Match distance")));

        Form1->MissingColours1->trigger();
        QVERIFY(Form1->MissingColoursWindow->isVisible());
        QVERIFY(!Form1->MissingColoursWindow->lbsummary->text().isEmpty());
    }
};

// Builds the test executable's main for this class.
TSX_WINDOW_TEST_MAIN(WizardFinishTest)
#include "wizard_finish_test.moc"

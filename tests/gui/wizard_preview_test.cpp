// The options step's preview: it follows the options, shows a large grid
// through a window, and what it shows is the placement Finish makes.
#include <memory>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/main_window.h"
#include "document/placement_plan.h"
#include "tests/support/scripted_dialogs.h"
#include "wizard/placement_preview.h"
#include "wizard/wizard_window.h"
#include "wizard_test_support.h"

using namespace tsx;
using namespace tsx::testing;

namespace {

std::vector<uint8_t> gridBytes(const PlacementGrid& grid)
{
    std::vector<uint8_t> out(kPlacementGridBytes);
    grid.writeTo(out.data());
    return out;
}

}  // namespace

class WizardPreviewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Steps 1 to 3: a 64 x 48 source, rows x cols cells of 24 x 24, a folder
    // of the given number of pictures.
    void walkToOptions(int pictureCount, int rows, int cols)
    {
        walkToOptionsStep(*m_dialogs, m_dir->filePath(QStringLiteral("source.bmp")),
                          m_dir->filePath(QStringLiteral("pictures")), pictureCount, rows, cols);
    }

    QString note() const { return Formnew->plpreview->findChild<QLabel*>(QStringLiteral("lbpreview"))->text(); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        startProgram();
        m_dialogs = std::make_unique<ScriptedDialogs>();
    }
    void cleanup()
    {
        endProgram();
        m_dialogs.reset();
        m_dir.reset();
    }

    // The records the preview shows are the ones Finish writes, byte for
    // byte, and both are what placement gives with the preview's seed.
    void previewIsWhatFinishPlaces_data()
    {
        QTest::addColumn<bool>("best");
        QTest::newRow("reading order") << false;
        QTest::newRow("best overall") << true;
    }
    void previewIsWhatFinishPlaces()
    {
        QFETCH(bool, best);
        walkToOptions(14, 16, 20);
        Formnew->tbrandom->setValue(3);
        if (best) {
            QTest::mouseClick(Formnew->rbbest, Qt::LeftButton);
            QTest::mouseClick(Formnew->cbcopies, Qt::LeftButton);
            Formnew->spcopies->setValue(2);
        } else {
            QTest::mouseClick(Formnew->cbnoclose, Qt::LeftButton);
        }
        QTRY_VERIFY(Formnew->plpreview->shownPlan() != nullptr);
        const PlacementPlan& shown = *Formnew->plpreview->shownPlan();
        QCOMPARE(shown.inputs->options.placementOrder, best ? PlacementOrder::Together : PlacementOrder::Rows);
        QCOMPARE(shown.inputs->options.randomLevel, 3);
        QVERIFY(note().contains(QStringLiteral("20 \u00d7 16 cells")));
        const QImage image = Formnew->plpreview->image();
        QVERIFY(image.width() >= 20 * 2 && image.width() % 20 == 0 && image.height() % 16 == 0);
        const std::vector<uint8_t> previewed = gridBytes(shown.job->placementGrid);
        const std::vector<uint8_t> working = shown.job->workingSignatures;

        auto alone = std::make_unique<MosaicJob>();
        alone->settings = mosaicJob().settings;
        alone->signatureStream = mosaicJob().signatureStream;
        alone->cellColourRaster = mosaicJob().cellColourRaster;
        alone->placementGrid = mosaicJob().placementGrid;
        Random random;
        placeJobAlone(*alone, random, shown.inputs->options, imageList().paths(), shown.inputs->seed);

        QSignalSpy ended(Form1, &TForm1::renderEnded);
        QTest::mouseClick(Formnew->btfinish, Qt::LeftButton);
        QVERIFY(!Formnew->isVisible());
        QVERIFY(ended.count() == 1 || ended.wait(60000));
        QVERIFY(gridBytes(mosaicJob().placementGrid) == previewed);
        QVERIFY(mosaicJob().workingSignatures == working);
        QVERIFY(gridBytes(alone->placementGrid) == previewed);
    }

    // A burst of changes shows once, with the last options; a grid past
    // 160 cells a side is shown through its middle and says so; every
    // control of the step has a name for assistive tools.
    void previewFollowsTheLastChangeAndWindowsALargeGrid()
    {
        walkToOptions(12, 200, 170);
        QTRY_VERIFY(Formnew->plpreview->shownPlan() != nullptr);
        QVERIFY2(note().contains(QStringLiteral("160 \u00d7 160")) && note().contains(QStringLiteral("170 \u00d7 200")),
                 qPrintable(note()));
        QCOMPARE(Formnew->plpreview->image().width() % 160, 0);
        QCOMPARE(Formnew->plpreview->image().height(), Formnew->plpreview->image().width());

        QSignalSpy shown(Formnew->plpreview, &PlacementPreview::planShown);
        for (int level = Formnew->tbrandom->minimum(); level <= Formnew->tbrandom->maximum(); ++level)
            Formnew->tbrandom->setValue(level);
        QTest::mouseClick(Formnew->rbcut, Qt::LeftButton);
        QTRY_VERIFY(Formnew->plpreview->shownPlan() != nullptr);
        QTest::qWait(150);  // nothing older arrives after it
        QCOMPARE(shown.count(), 1);
        QCOMPARE(Formnew->plpreview->shownPlan()->inputs->options.randomLevel, Formnew->tbrandom->maximum());
        QVERIFY(Formnew->plpreview->shownPlan()->inputs->options.cutEdges);

        // a second change while the first settles, is planned, or has just
        // been shown: the second is what shows, whenever it comes
        for (int pause = 0; pause <= 150; pause += 8) {
            Formnew->tbrandom->setValue(Formnew->tbrandom->value() == 4 ? 2 : 4);
            QVERIFY(Formnew->plpreview->pending() && Formnew->plpreview->shownPlan() == nullptr);
            QTest::qWait(pause);
            QTest::mouseClick(Formnew->cbuseall, Qt::LeftButton);
            QTRY_VERIFY(Formnew->plpreview->shownPlan() != nullptr);
            QCOMPARE(Formnew->plpreview->shownPlan()->inputs->options.useAll, Formnew->cbuseall->isChecked());
        }

        for (QWidget* control : Formnew->plmosaic->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSpinBox*>(control)
                || qobject_cast<QSlider*>(control) || qobject_cast<QComboBox*>(control)
                || qobject_cast<PlacementPreview*>(control))
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }

        // leaving the step forgets the preview; coming back plans anew
        const int wide = Formnew->width();
        QTest::mouseClick(Formnew->btback3, Qt::LeftButton);
        QVERIFY(Formnew->plpreview->shownPlan() == nullptr);
        QVERIFY(Formnew->width() < wide);
        QTest::mouseClick(Formnew->btnext2, Qt::LeftButton);
        QTRY_VERIFY(Formnew->plpreview->shownPlan() != nullptr);
    }
};

TSX_WINDOW_TEST_MAIN(WizardPreviewTest)
#include "wizard_preview_test.moc"

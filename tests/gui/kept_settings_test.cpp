// What the program keeps from one run to the next: the recent projects and
// ImageLists, the folder each kind of file dialog used last, and the places
// of its windows; and what it does not keep, the wizard's options.
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app/overview_window.h"
#include "app/window_places.h"
#include "tests/support/scripted_dialogs.h"
#include "view_test_support.h"
#include "widgets/program_settings.h"
#include "widgets/recent_files.h"
#include "wizard/wizard_window.h"

using namespace tsx;
using namespace tsx::testing;

namespace {

// The entries of File > Open Recent as the user sees them when it opens.
QList<QAction*> recentEntries()
{
    emit Form1->OpenRecent1->aboutToShow();
    QList<QAction*> entries;
    for (QAction* a : Form1->OpenRecent1->actions())
        if (!a->isSeparator() && a != Form1->ClearRecent1)
            entries << a;
    return entries;
}

QStringList recentPaths()
{
    QStringList paths;
    for (QAction* a : recentEntries())
        paths << a->data().toString();
    return paths;
}

void restartProgram()
{
    Form1->close(); // as the user ends it
    destroyForms();
    startProgram();
}

} // namespace

class KeptSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        ProgramSettings().clear();
        startProgram();
    }
    void cleanup() { endProgram(); }

    void recentProjectsAndImageListsSurviveARestart()
    {
        QTemporaryDir dir;
        QVERIFY(renderViewMosaic(dir));
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        const QString first = folder + QStringLiteral("/first.tsx");
        const QString second = folder + QStringLiteral("/second & more.tsx");
        const QString list = folder + QStringLiteral("/pictures.iml");
        m_dialogs.fileAnswers = { first, second, list };
        Form1->sbsavem->click();
        Form1->sbsavem->click();
        Formnew->Button4Click();
        QVERIFY(m_dialogs.messages.size() == 1); // the render's, nothing since
        QCOMPARE(recentPaths(), (QStringList { second, first, list }));
        // "&" is shown, not taken as an access key
        QCOMPARE(recentEntries().at(0)->text(), QStringLiteral("second && more.tsx"));
        QVERIFY(Form1->ClearRecent1->isEnabled());

        restartProgram();
        QCOMPARE(recentPaths(), (QStringList { second, first, list }));
        // an entry opens its file as Load project does
        recentEntries().at(1)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isRendering(), 30000);
        QCOMPARE(mosaicJob().mosaicImage.Width(), kViewSide);
        QCOMPARE(recentPaths().first(), first);
        // an ImageList's entry fills the wizard's list
        imageList().clear();
        recentEntries().at(2)->trigger();
        QVERIFY(Formnew->isVisible());
        QCOMPARE(int(imageList().count()), kViewPictures);

        // a file gone since is not offered; Clear Menu empties the list
        QVERIFY(QFile::remove(second));
        QCOMPARE(recentPaths(), (QStringList { first, list }));
        Form1->ClearRecent1->trigger();
        QVERIFY(recentEntries().isEmpty());
        QVERIFY(!Form1->ClearRecent1->isEnabled());
    }

    void tenOfAKindAreKeptNewestFirst()
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 12; ++i) {
            files << QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/p%1.tsx").arg(i);
            QFile(files.last()).open(QIODevice::WriteOnly);
            addRecentFile(RecentKind::Project, files.last());
        }
        QCOMPARE(recentFiles(RecentKind::Project).size(), kRecentFilesKept);
        QCOMPARE(recentFiles(RecentKind::Project).first(), files[11]);
        // one named again goes to the top, and is there once, by any spelling
        addRecentFile(RecentKind::Project, dir.path() + QStringLiteral("/./p5.tsx"));
        QCOMPARE(recentFiles(RecentKind::Project).first(), files[5]);
        QCOMPARE(recentFiles(RecentKind::Project).count(files[5]), 1);
        QCOMPARE(recentFiles(RecentKind::Project).size(), kRecentFilesKept);
        QVERIFY(recentFiles(RecentKind::ImageList).isEmpty());
    }

    void fileDialogsStartWhereTheirKindEndedLast()
    {
        QTemporaryDir projects, images;
        QVERIFY(renderViewMosaic(images));
        m_dialogs.fileAnswers = { projects.filePath(QStringLiteral("a.tsx")) };
        Form1->sbsavem->click();
        // the project dialogs, open and save, start there now; others do not
        m_dialogs.fileAnswers.clear();
        Form1->sbload->click();
        QCOMPARE(m_dialogs.fileRequests.back().directory, QFileInfo(projects.path()).absoluteFilePath());
        Form1->btsaveimg->click();
        QVERIFY(m_dialogs.fileRequests.back().directory != QFileInfo(projects.path()).absoluteFilePath());
        m_dialogs.fileAnswers = { images.filePath(QStringLiteral("mosaic.bmp")) };
        Form1->btsaveimg->click();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->btsaveimg->isEnabled(), 30000);

        restartProgram();
        Form1->sbsavem->click();
        QCOMPARE(m_dialogs.fileRequests.back().directory, QFileInfo(projects.path()).absoluteFilePath());
        Form1->btsaveimg->click();
        QCOMPARE(m_dialogs.fileRequests.back().directory, QFileInfo(images.path()).absoluteFilePath());
        // a folder that has gone is no place to start
        QVERIFY(QDir(projects.path()).removeRecursively());
        Form1->sbload->click();
        QVERIFY(m_dialogs.fileRequests.back().directory != QFileInfo(projects.path()).absoluteFilePath());
    }

    void windowPlacesSurviveARestartAndOffScreenOnesFallBack()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect first = Form1->geometry();
        QVERIFY(screen.contains(Form1->frameGeometry().center()));
        // the overview does not lie over the middle of the main view
        QVERIFY(!Form3->frameGeometry().contains(Form1->geometry().center()));

        const QRect mainPlace(screen.left() + 20, screen.top() + 30, first.width() + 10, first.height() - 10);
        Form1->setGeometry(mainPlace);
        Form3->setGeometry(screen.left() + 40, screen.top() + 300, 200, 150);
        const QRect overviewPlace = Form3->geometry();
        restartProgram();
        QCOMPARE(Form1->geometry(), mainPlace);
        QCOMPARE(Form3->geometry(), overviewPlace);
        QVERIFY(Form3->isVisible());

        // moved off every screen (a screen since taken away), both open at
        // their first places again
        Form1->move(screen.right() + 3000, screen.bottom() + 3000);
        Form3->move(screen.left() - 5000, screen.top());
        restartProgram();
        QCOMPARE(Form1->geometry(), first);
        QVERIFY(screen.intersects(Form3->frameGeometry()));
    }

    void firstPlacesSuitTheScreen()
    {
        const QRect wide(0, 0, 1920, 1080);
        const QRect main = firstMainPlace(wide, QSize(601, 421));
        QCOMPARE(main, QRect(320, 180, 1280, 720));
        // beside it on the right, within the screen, clear of it
        const QRect overview = besidePlace(main, QSize(248, 165), QSize(120, 101), wide);
        QVERIFY(!overview.intersects(main));
        QVERIFY(wide.contains(overview));
        QCOMPARE(overview.size(), QSize(248, 165));
        QCOMPARE(overview.top(), main.top());
        // with no room on the right, on the left; narrower where room is short
        const QRect rightHeavy(700, 100, 1200, 700);
        const QRect left = besidePlace(rightHeavy, QSize(248, 165), QSize(120, 101), wide);
        QVERIFY(left.right() < rightHeavy.left() && left.left() >= 0);
        const QRect small(0, 0, 1024, 768);
        const QRect squeezed
            = besidePlace(firstMainPlace(small, QSize(601, 421)), QSize(248, 165), QSize(120, 101), small);
        QVERIFY(squeezed.width() >= 120 && squeezed.width() < 248 && small.contains(squeezed));
        // no room either side: the screen's corner
        const QRect full = besidePlace(wide, QSize(248, 165), QSize(120, 101), wide);
        QCOMPARE(full.bottomRight(), wide.bottomRight());
        // the main window never starts larger than the screen nor smaller than it needs
        QCOMPARE(firstMainPlace(QRect(0, 0, 800, 600), QSize(700, 421)).size(), QSize(700, 421));
        QCOMPARE(firstMainPlace(QRect(0, 0, 640, 400), QSize(700, 421)).size(), QSize(640, 400));

        // a place counts as reachable only when the top of its frame shows
        const QList<QRect> screens { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
        QVERIFY(reachableOnScreens(QRect(2500, 500, 600, 400), screens));
        QVERIFY(!reachableOnScreens(QRect(3300, 100, 600, 400), screens));
        QVERIFY(!reachableOnScreens(QRect(100, 1075, 600, 400), screens));
        QVERIFY(!reachableOnScreens(QRect(-590, 100, 600, 400), screens));
        QVERIFY(savedFrame(QByteArray("not a geometry")).isNull());
    }

    void wizardOptionsStillStartAtTheirDefaults()
    {
        const int random = Formnew->tbrandom->value();
        const int repeat = Formnew->sprepeat->value();
        const bool useAll = Formnew->cbuseall->isChecked();
        Formnew->tbrandom->setValue(random + 2);
        Formnew->sprepeat->setValue(repeat + 3);
        Formnew->cbuseall->setChecked(!useAll);
        restartProgram();
        QCOMPARE(Formnew->tbrandom->value(), random);
        QCOMPARE(Formnew->sprepeat->value(), repeat);
        QCOMPARE(Formnew->cbuseall->isChecked(), useAll);
    }

private:
    ScriptedDialogs m_dialogs;
};

TSX_WINDOW_TEST_MAIN(KeptSettingsTest)
#include "kept_settings_test.moc"

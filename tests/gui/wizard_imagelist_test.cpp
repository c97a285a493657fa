// The wizard's ImageList step: folder loads, delete, clear and the .iml file,
// always checked against the ImageList and its signature buffer.
#include <cstdio>
#include <memory>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "engine/mosaic_job.h"
#include "gui_test_support.h"
#include "raster/byte_io.h"
#include "widgets/dxpaintbox.h"
#include "tools/sample_art.h"
#include "document/image_list.h"
#include "wizard/wizard_window.h"
#include "wizard_test_support.h"

using namespace tsx;
using namespace tsx::testing;

namespace {

// The list box shows exactly the ImageList's paths, and the two count
// labels its count.
bool windowShowsTheList()
{
    // Checks the list box row by row against the ImageList's paths, and both count labels (the
    // wizard's and field 3 of the main status bar) against its count.
    const ImageList& list = imageList();
    if (Formnew->filelist->count() != int(list.count()) || !listInStep(list))
        return false;
    for (int i = 0; i < Formnew->filelist->count(); ++i)
        if (Formnew->filelist->item(i)->text() != QString::fromStdString(list.paths()[size_t(i)]))
            return false;
    const QString n = QString::number(list.count());
    return Formnew->lablefcount->text() == QStringLiteral("File Count In Image List : ") + n
        && Form1->statusText(3) == QStringLiteral("Files In ImageList : ") + n;
}

// Collects one signature per list entry by reading the signature stream at each index, so tests
// can compare signatures picture by picture.
std::vector<CellSignature> signatures()
{
    std::vector<CellSignature> out;
    for (size_t i = 0; i < imageList().count(); ++i)
        out.push_back(signatureAt(imageList().signatureStream(), i));
    return out;
}

// Sends Delete to the list box, which acts on its current row.
void pressDelete() { QTest::keyClick(Formnew->filelist, Qt::Key_Delete); }

}  // namespace

// Each slot starts the program, opens the wizard through btnew and jumps straight to the ImageList
// page, pliml, without walking the earlier steps.
class WizardImageListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Queues the folder as the directory browser's answer, then clicks the load button that opens
    // that browser.
    void loadFolder(const QString& folder)
    {
        m_dialogs->fileAnswers.push_back(folder);
        QTest::mouseClick(Formnew->btloadcell2, Qt::LeftButton);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        startProgram();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        QTest::mouseClick(Form1->btnew, Qt::LeftButton);
        Formnew->steps->setCurrentWidget(Formnew->pliml);
    }
    // Here the scripted dialogs are removed before the program ends, then the directory.
    void cleanup()
    {
        m_dialogs.reset();
        endProgram();
        m_dir.reset();
    }

    void folderLoadsAppendAndTheBrowserPointsAtTheSamples()
    {
        const std::vector<std::string> paths = writePictures(m_dir->path(), 3);
        loadFolder(m_dir->path());
        // The first request is a directory browser whose title starts with the prompt text and
        // ends with the samples' /images folder.
        const FileRequest& request = m_dialogs->fileRequests.at(0);
        QCOMPARE(request.kind, FileRequest::Kind::Directory);
        QVERIFY(request.title.startsWith(
            QStringLiteral("Select the directory where you save your image files\rour sample image:")));
        QVERIFY(request.title.endsWith(QStringLiteral("/images")));
        QCOMPARE(imageList().paths(), paths);
        QVERIFY(windowShowsTheList());

        // Loading the same folder again appends: six entries, the fourth being the first path
        // again, and each appended signature equals the one loaded first.
        loadFolder(m_dir->path());
        QCOMPARE(imageList().count(), size_t(6));
        QCOMPARE(imageList().path(3), paths[0]);
        const std::vector<CellSignature> sigs = signatures();
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(sigs[i + 3], sigs[i]);
        QVERIFY(windowShowsTheList());

        // a cancelled browser only rewrites the labels
        Form1->setStatusText(3, QStringLiteral("stale"));
        QTest::mouseClick(Formnew->btloadcell2, Qt::LeftButton);
        QCOMPARE(imageList().count(), size_t(6));
        QVERIFY(windowShowsTheList());
        QVERIFY(m_dialogs->messages.empty());
    }

    void aDamagedFileStopsTheLoadKeepingTheEntriesBeforeIt()
    {
        const std::vector<std::string> paths = writePictures(m_dir->path(), 4);
        // The third of four pictures is overwritten with a few bytes that start like a bitmap but
        // cannot be decoded.
        QFile damaged(QString::fromStdString(paths[2]));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("BM broken");
        damaged.close();

        loadFolder(m_dir->path());
        // One error message, and the load stops at the damaged file: only the two pictures before
        // it remain.
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QVERIFY(!m_dialogs->messages[0].text.isEmpty());
        QCOMPARE(imageList().paths(), std::vector<std::string>(paths.begin(), paths.begin() + 2));
        QVERIFY(windowShowsTheList());
    }

    void cancellingAFolderLoadKeepsWhatWasAddedInStep()
    {
        // Pictures that take a while to decode, so the Cancel lands before the
        // last one even on a busy machine, where small ones could all load
        // before the window sees its first event.
        const std::vector<uint8_t> jpeg = samples::encodeJpeg(samples::samplePicture(1, 1600, 1200), 90);
        std::vector<std::string> paths;
        for (int k = 0; k < 300; ++k) {
            char name[32];
            // Zero-padded names (p000 to p299) keep name order the same as creation order.
            std::snprintf(name, sizeof name, "/p%03d.jpg", k);
            paths.push_back(bytesOf(m_dir->path()) + name);
            writeWholeFile(paths.back(), jpeg);
        }
        // the progress box is there as soon as the load waits for its worker
        QTimer poll;
        // A zero-interval timer fires on every pass of the event loop while the load runs, and
        // clicks the Cancel button of the progress dialog named folderProgress as soon as it
        // exists.
        connect(&poll, &QTimer::timeout, this, [] {
            if (auto* progress = Formnew->findChild<QProgressDialog*>(QStringLiteral("folderProgress")))
                if (auto* cancel = progress->findChild<QPushButton*>())
                    cancel->click();
        });
        poll.start(0);
        loadFolder(m_dir->path());
        poll.stop();
        QVERIFY(m_dialogs->messages.empty());
        // Cancel keeps what was already loaded: fewer than 300 entries, forming a prefix of the
        // paths in order, with no message shown.
        QVERIFY(imageList().count() < paths.size());
        QCOMPARE(imageList().paths(), std::vector<std::string>(paths.begin(), paths.begin() + imageList().count()));
        QVERIFY(windowShowsTheList());
    }

    void includeSubfoldersTakesTheTreeAndOffTakesTheFolderAlone()
    {
        // The subfolder box is found by object name and must start visible and unchecked.
        QCheckBox* box = Formnew->findChild<QCheckBox*>(QStringLiteral("cbsubfolders"));
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), QStringLiteral("Include subfolders"));
        QCOMPARE(box->text(), QStringLiteral("Include subfolders"));
        QVERIFY(!box->isChecked());
        QVERIFY(box->isVisible());
        // Pictures two levels below the top folder, so only a walk of the whole tree reaches them.
        const QString deep = m_dir->filePath(QStringLiteral("2023/08"));
        QVERIFY(QDir().mkpath(deep));
        const std::vector<std::string> top = writePictures(m_dir->path(), 2);
        const std::vector<std::string> below = writePictures(deep, 3);

        loadFolder(m_dir->path());
        // With the box off, only the two top-level pictures are loaded.
        QCOMPARE(imageList().paths(), top);

        QTest::mouseClick(Formnew->btclear, Qt::LeftButton);
        box->click();
        QVERIFY(box->isChecked());
        loadFolder(m_dir->path());
        // With the box on, the top-level pictures come first, followed by the nested ones.
        std::vector<std::string> all = top;
        all.insert(all.end(), below.begin(), below.end());
        QCOMPARE(imageList().paths(), all);
        QVERIFY(windowShowsTheList());
        QVERIFY(m_dialogs->messages.empty());
    }

    void deleteKeepsTheListAndSignaturesInStep()
    {
        writePictures(m_dir->path(), 3);
        loadFolder(m_dir->path());
        const std::vector<std::string> paths = imageList().paths();
        const std::vector<CellSignature> sigs = signatures();

        // nothing selected: nothing happens
        Formnew->filelist->clearSelection();
        Formnew->filelist->setCurrentRow(-1);
        pressDelete();
        QCOMPARE(imageList().count(), size_t(3));

        Formnew->filelist->setCurrentRow(2);
        // Selecting a row previews its picture, 12 pixels wide; the preview is then emptied so the
        // check after Delete shows it was redrawn.
        QCOMPARE(Formnew->ddprev2->DIB().Width(), 12);
        Formnew->ddprev2->DIB().MakeEmpty();
        pressDelete();
        QCOMPARE(imageList().paths(), std::vector<std::string>(paths.begin(), paths.begin() + 2));
        // Two entries remain and the stream shrinks to 16, the same amount per entry as before.
        QCOMPARE(imageList().signatureStream().size(), size_t(16));
        // Deleting the last row moves the selection to the new last row, and its preview and
        // tooltip follow it.
        QCOMPARE(Formnew->filelist->currentRow(), 1);
        QCOMPARE(Formnew->ddprev2->DIB().Width(), 12);  // the new selection's preview
        QCOMPARE(Formnew->filelist->toolTip(), QString::fromStdString(paths[1]));
        QVERIFY(windowShowsTheList());

        Formnew->filelist->setCurrentRow(0);
        pressDelete();
        // Deleting row 0 removes that path and its own signature; the remaining entry keeps its
        // signature and takes row 0.
        QCOMPARE(imageList().paths(), std::vector<std::string>{ paths[1] });
        QCOMPARE(signatures(), std::vector<CellSignature>{ sigs[1] });
        QCOMPARE(Formnew->filelist->currentRow(), 0);
        QVERIFY(windowShowsTheList());

        // Row 0 is still current, so Delete removes the last entry and leaves the list empty.
        pressDelete();
        QVERIFY(imageList().empty());
        QVERIFY(windowShowsTheList());
        QVERIFY(m_dialogs->messages.empty());
    }

    void clearEmptiesListSignaturesAndPreview()
    {
        writePictures(m_dir->path(), 3);
        loadFolder(m_dir->path());
        Formnew->filelist->setCurrentRow(1);
        QVERIFY(!Formnew->ddprev2->DIB().IsEmpty());
        // Clear empties the paths, the signature stream and the preview at once.
        QTest::mouseClick(Formnew->btclear, Qt::LeftButton);
        QVERIFY(imageList().empty());
        QVERIFY(imageList().signatureStream().empty());
        QVERIFY(Formnew->ddprev2->DIB().IsEmpty());
        QVERIFY(windowShowsTheList());
    }

    void imageListFileRoundTripsThroughTheStep()
    {
        const QString folder = m_dir->filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(folder));
        writePictures(folder, 4);
        loadFolder(folder);
        const std::vector<std::string> paths = imageList().paths();
        const std::vector<CellSignature> sigs = signatures();
        // The bytes the list itself produces; the saved file must equal them exactly.
        const std::vector<uint8_t> expected = imageList().toImlBytes();

        const QString file = m_dir->filePath(QStringLiteral("list.iml"));
        m_dialogs->fileAnswers.push_back(file);
        // Button4 saves the list through a Save request with the .iml filter and suffix and no
        // overwrite prompt.
        QTest::mouseClick(Formnew->Button4, Qt::LeftButton);
        const FileRequest& save = m_dialogs->fileRequests.back();
        QCOMPARE(save.kind, FileRequest::Kind::Save);
        QCOMPARE(save.filters, QStringList{ QStringLiteral("ImageList File (*.iml)") });
        QCOMPARE(save.defaultSuffix, QStringLiteral("iml"));
        QVERIFY(!save.confirmOverwrite);
        QCOMPARE(readWholeFile(bytesOf(file)), expected);

        QTest::mouseClick(Formnew->btclear, Qt::LeftButton);
        m_dialogs->fileAnswers.push_back(file);
        // Button3 loads the file back into the cleared list, restoring the same paths and
        // signatures.
        QTest::mouseClick(Formnew->Button3, Qt::LeftButton);
        QCOMPARE(imageList().paths(), paths);
        QCOMPARE(signatures(), sigs);
        QVERIFY(windowShowsTheList());

        // an empty list is four zero bytes, and loads back empty
        QTest::mouseClick(Formnew->btclear, Qt::LeftButton);
        m_dialogs->fileAnswers.push_back(file);
        QTest::mouseClick(Formnew->Button4, Qt::LeftButton);
        QCOMPARE(readWholeFile(bytesOf(file)), std::vector<uint8_t>(4, 0));
        // The list is filled again first, so loading the empty file visibly replaces a non-empty
        // list.
        loadFolder(folder);
        m_dialogs->fileAnswers.push_back(file);
        QTest::mouseClick(Formnew->Button3, Qt::LeftButton);
        QVERIFY(imageList().empty());
        QVERIFY(imageList().signatureStream().empty());
        QVERIFY(windowShowsTheList());
        QVERIFY(m_dialogs->messages.empty());
    }

    void missingAndBrokenImageListFilesFailWhereTheyShould()
    {
        // a list naming files that are gone loads; the failure shows at Preview
        writePictures(m_dir->path(), 2);
        loadFolder(m_dir->path());
        const std::vector<std::string> paths = imageList().paths();
        const QString file = m_dir->filePath(QStringLiteral("gone.iml"));
        writeWholeFile(bytesOf(file), imageList().toImlBytes());
        QVERIFY(QFile::remove(QString::fromStdString(paths[0])));
        QTest::mouseClick(Formnew->btclear, Qt::LeftButton);
        m_dialogs->fileAnswers.push_back(file);
        // Loading the list does not open the files: both paths come back with no message.
        QTest::mouseClick(Formnew->Button3, Qt::LeftButton);
        QCOMPARE(imageList().paths(), paths);
        QVERIFY(m_dialogs->messages.empty());
        // Selecting the missing picture tries to preview it and shows one error, while the list
        // keeps both entries.
        Formnew->filelist->setCurrentRow(0);
        QCOMPARE(m_dialogs->messages.size(), size_t(1));
        QCOMPARE(imageList().paths(), paths);

        // a length field past the end changes nothing
        const QString bad = m_dir->filePath(QStringLiteral("bad.iml"));
        // The length field is followed by only two bytes, so it points past the end of the file.
        writeWholeFile(bytesOf(bad), std::vector<uint8_t>{ 100, 0, 0, 0, 'a', 'b' });
        m_dialogs->fileAnswers.push_back(bad);
        QTest::mouseClick(Formnew->Button3, Qt::LeftButton);
        // The bad file raises one error and the list loaded before stays as it was.
        QCOMPARE(m_dialogs->messages.size(), size_t(2));
        QCOMPARE(imageList().paths(), paths);
        QVERIFY(windowShowsTheList());
    }
};

// Builds the test executable's main for this class.
TSX_WINDOW_TEST_MAIN(WizardImageListTest)
#include "wizard_imagelist_test.moc"

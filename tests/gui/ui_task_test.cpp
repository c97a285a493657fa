// The window's background task on its own: what the work tells reaches the
// UI thread in order with the end last, a failure arrives as the end with its
// text, and a task destroyed mid-work delivers nothing more.
#include <memory>
#include <new>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include "raster/errors.h"
#include "widgets/ui_task.h"

using namespace tsx;

namespace {

// Tells on which thread it was let go.
struct Witness {
    QThread** releasedOn;
    ~Witness() { *releasedOn = QThread::currentThread(); }
};

}  // namespace

class UiTaskTest : public QObject {
    Q_OBJECT
private slots:
    void everythingArrivesOnTheUiThreadInOrderAndTheEndLast()
    {
        constexpr int kSteps = 2000;
        UiTask task;
        std::vector<int> seen;  // a call's step, or -1 for the end
        qint64 lastDone = -1;
        bool inOrder = true, onUiThread = true;
        QThread* ui = QThread::currentThread();
        QThread* releasedOn = nullptr;
        connect(&task, &UiTask::progressed, [&](qint64 done, qint64 total) {
            onUiThread = onUiThread && QThread::currentThread() == ui;
            // a figure comes after the calls posted before it
            inOrder = inOrder && done > lastDone && total == kSteps && int(seen.size()) == done;
            lastDone = done;
        });
        UiTask::End end = UiTask::End::Failed;
        bool busyAtEnd = true;
        connect(&task, &UiTask::ended, [&](UiTask::End how, const QString& error) {
            onUiThread = onUiThread && QThread::currentThread() == ui && error.isEmpty();
            end = how;
            busyAtEnd = task.busy();
            seen.push_back(-1);
        });
        auto witness = std::make_shared<Witness>(Witness { &releasedOn });
        QVERIFY(task.start([&seen, &onUiThread, ui, witness](UiTask::Control& control) {
            for (int i = 0; i < kSteps; ++i) {
                control.post([&seen, &onUiThread, ui, i] {
                    onUiThread = onUiThread && QThread::currentThread() == ui;
                    seen.push_back(i);
                });
                control.progress(i + 1, kSteps);
                control.progress(i + 1, kSteps);  // told once
            }
        }));
        witness.reset();
        QVERIFY(task.busy());
        QVERIFY(!task.start([](UiTask::Control&) {}));  // one run at a time
        // waiting ends the thread; what it told still comes through the event loop
        task.wait();
        QCOMPARE(seen.size(), size_t(0));
        QTRY_VERIFY_WITH_TIMEOUT(!task.busy(), 10000);
        QCOMPARE(seen.size(), size_t(kSteps + 1));
        for (int i = 0; i < kSteps; ++i)
            QCOMPARE(seen[size_t(i)], i);
        QCOMPARE(seen.back(), -1);
        QCOMPARE(lastDone, qint64(kSteps));
        QVERIFY(inOrder);
        QVERIFY(onUiThread);
        QCOMPARE(end, UiTask::End::Finished);
        QVERIFY(!busyAtEnd);
        QVERIFY(!task.error());
        // what the work held is let go here, never behind the UI thread's back
        QCOMPARE(releasedOn, ui);
    }

    void whatTheWorkThrowsIsTheEndAndAStopIsHeard()
    {
        UiTask task;
        std::vector<UiTask::End> ends;
        QStringList texts;
        connect(&task, &UiTask::ended, [&](UiTask::End how, const QString& error) {
            ends.push_back(how);
            texts << error;
        });
        QVERIFY(task.start([](UiTask::Control& control) {
            control.progress(1, 2);
            throw EFCreateError("Cannot create file /nowhere/m.png");
        }));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), size_t(1), 10000);
        QCOMPARE(ends[0], UiTask::End::Failed);
        QCOMPARE(texts[0], QStringLiteral("Cannot create file /nowhere/m.png"));
        QVERIFY_THROWS_EXCEPTION(EFCreateError, std::rethrow_exception(task.error()));

        QVERIFY(task.start([](UiTask::Control&) { throw std::bad_alloc(); }));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), size_t(2), 10000);
        QCOMPARE(texts[1], QStringLiteral("Out of memory"));
        QVERIFY(task.start([](UiTask::Control&) { throw 7; }));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), size_t(3), 10000);
        QCOMPARE(texts[2], QStringLiteral("Unknown error"));

        // a run after a failure starts clean, and a stop from here ends it
        QVERIFY(task.start([](UiTask::Control& control) {
            while (!control.stopFlag().load())
                QThread::msleep(1);
        }));
        QTest::qWait(20);
        QVERIFY(task.busy());
        task.requestStop();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), size_t(4), 10000);
        QCOMPARE(ends[3], UiTask::End::Stopped);
        QCOMPARE(texts[3], QString());
        QVERIFY(!task.error());
    }

    void aTaskDestroyedMidWorkDeliversNothingMore()
    {
        int delivered = 0;
        auto* task = new UiTask;
        connect(task, &UiTask::progressed, [&] { ++delivered; });
        connect(task, &UiTask::ended, [&] { ++delivered; });
        task->start([&delivered](UiTask::Control& control) {
            for (qint64 i = 0; !control.stopRequested(); ++i) {
                control.post([&delivered] { ++delivered; });
                control.progress(i, 0);
                QThread::usleep(100);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(delivered > 10, 10000);
        delete task;  // while the work is telling, with calls still queued
        const int before = delivered;
        QTest::qWait(50);
        QCOMPARE(delivered, before);

        // a handler may end its own task: the rest of the queue is dropped
        QPointer<UiTask> own = new UiTask;
        int after = 0;
        connect(own, &UiTask::progressed, [&](qint64 done) {
            if (done == 3)
                delete own.data();
        });
        own->start([&after, &own](UiTask::Control& control) {
            for (qint64 i = 0; !control.stopRequested(); ++i) {
                control.progress(i, 0);
                control.post([&after, &own] { after += own ? 0 : 1; });
                QThread::usleep(100);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(own.isNull(), 10000);
        QTest::qWait(50);
        QCOMPARE(after, 0);
    }
};

QTEST_GUILESS_MAIN(UiTaskTest)
#include "ui_task_test.moc"

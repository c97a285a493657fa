// How soon the options step's preview shows what a change of an option
// gives, and how long the event loop goes without turning meanwhile (a 10 ms
// timer measures it). The wizard is driven as a user would drive it:
//   bench_gui_preview <source> <picture folder> <rows> <cols>
// Prints each change's time to the preview and the longest gap.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../tests/gui/gui_test_support.h"
#include "app/main_window.h"
#include "tests/support/scripted_dialogs.h"
#include "wizard/placement_preview.h"
#include "wizard/wizard_window.h"

using namespace tsx;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <source> <folder> <rows> <cols>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    tsx::testing::createForms();
    ScriptedDialogs dialogs;
    Form1->btnew->click();
    dialogs.fileAnswers.push_back(QString::fromLocal8Bit(argv[1]));
    Formnew->btloadsource->click();
    Formnew->btnext1->click();
    Formnew->sbvcc->setValue(std::atoi(argv[3]));
    Formnew->sbhcc->setValue(std::atoi(argv[4]));
    Formnew->sbcw->setValue(24);
    Formnew->sbch->setValue(24);
    Formnew->btnext3->click();
    dialogs.fileAnswers.push_back(QString::fromLocal8Bit(argv[2]));
    Formnew->btloadcell2->click();
    Formnew->btnext2->click();
    std::printf("pictures: %zu, cells: %s x %s\n", imageList().count(), argv[4], argv[3]);
    QSignalSpy shown(Formnew->plpreview, &PlacementPreview::planShown);
    auto fail = [](const char* what) {
        std::printf("no preview after %s\n", what);
        tsx::testing::destroyForms();
        return 1;
    };
    if (!shown.wait(60000))
        return fail("the first visit");  // whose plan also decodes what the load did not keep

    QElapsedTimer gapClock;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gapClock.restart());
    });

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        { "randomize level 2", [] { Formnew->tbrandom->setValue(2); } },
        { "randomize level 7", [] { Formnew->tbrandom->setValue(7); } },
        { "never beside itself", [] { Formnew->cbnoclose->click(); } },
        { "repetition limit", [] { Formnew->cbrepeat->click(); } },
        { "cut the edge", [] { Formnew->rbcut->click(); } },
        { "best overall", [] { Formnew->rbbest->click(); } },
        { "copies 3 apart", [] { Formnew->cbcopies->click(); } },
        { "reading order", [] { Formnew->rbreading->click(); } },
    };
    qint64 longest = 0;
    for (const auto& [name, change] : changes) {
        shown.clear();
        gapClock.start();
        probe.start();
        QElapsedTimer clock;
        clock.start();
        change();
        if (!shown.wait(60000))
            return fail(name);
        const qint64 ms = clock.elapsed();
        probe.stop();
        longest = std::max(longest, ms);
        std::printf("%-22s %5lld ms to the preview\n", name, static_cast<long long>(ms));
    }
    std::printf("longest: %lld ms to the preview; longest event-loop gap: %lld ms\n",
                static_cast<long long>(longest), static_cast<long long>(longestGap));
    tsx::testing::destroyForms();
    return 0;
}

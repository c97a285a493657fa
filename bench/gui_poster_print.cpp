// Printing a large mosaic as a poster of pages across and down into a PDF
// file, from the printer window, and the memory it takes:
//   bench_gui_poster_print [out.pdf] [side] [across] [down]
//       (default gui-poster.pdf, 20480, 3, 3; 300 image pixels per inch on
//       a 300 dpi A1 page, 10 mm overlap, cut marks and the index page)
// Prints the time, the peak resident memory with the mosaic alone and after
// the print, and exits 1 when the print fails or the peak reaches 1.5 GB for
// a mosaic of 20480 pixels a side or less.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QSpinBox>

#include "../tests/gui/gui_test_support.h"
#include "app/print_window.h"
#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"

using namespace tsx;

namespace {

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argc > 1 ? argv[1] : "gui-poster.pdf");
    const int side = argc > 2 ? std::atoi(argv[2]) : 20480;
    const int across = argc > 3 ? std::atoi(argv[3]) : 3;
    const int down = argc > 4 ? std::atoi(argv[4]) : 3;

    tsx::testing::createForms();
    ScriptedDialogs dialogs;
    {
        TDIB mosaic;
        mosaic.Allocate(side, side, 24);
        for (int y = 0; y < side; ++y) {
            uint8_t* p = mosaic.RowPointer(y);
            for (int x = 0; x < side; ++x, p += 3) {
                p[0] = uint8_t(x / 32 * 7 + y % 3);
                p[1] = uint8_t(y / 32 * 5 + x % 5);
                p[2] = uint8_t((x ^ y) / 32);
            }
        }
        mosaicJob().mosaicImage = std::move(mosaic);
    }
    const double mosaicMB = peakMB();

    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(300);
    printer->setPageSize(QPageSize(QPageSize::A1));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    Printform->setPrinter(std::move(printer));
    Printform->show();
    Printform->seidpi->setValue(300);
    Printform->sePagesAcross->setValue(across);
    Printform->sePagesDown->setValue(down);
    dialogs.fileAnswers.push_back(out);

    QElapsedTimer clock;
    clock.start();
    Printform->Button1Click();
    const qint64 printMs = clock.elapsed();
    const double printMB = peakMB();
    const qint64 bytes = QFileInfo(out).size();

    std::printf("printed a %d x %d mosaic as %d x %d pages (+ index) to PDF at 300 dpi: %.1f s, %lld bytes\n", side,
                side, across, down, double(printMs) / 1000, (long long)bytes);
    std::printf("peak resident: %.0f MB with the mosaic alone, %.0f MB after the print (goal under 1536 MB at 20480)\n",
                mosaicMB, printMB);
    for (const auto& m : dialogs.messages)
        std::printf("message: %s\n", qPrintable(m.text));
    tsx::testing::destroyForms();
    const bool ok = dialogs.messages.empty() && bytes > 0 && (side > 20480 || printMB < 1536);
    return ok ? 0 : 1;
}

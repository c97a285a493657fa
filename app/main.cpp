// The desktop program: one session, the six windows over it, then the event
// loop. A file named on the command line (the desktop's "Open With") is
// opened once the windows are up.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include "app/main_window.h"
#include "app/windows.h"
#include "app/icons.h"
#include "app/outside_files.h"
#include "app/save_image.h"
#include "widgets/translation.h"
#include "tesserix_version.h"
#include "document/session.h"

namespace {

const char* const kUsage =
    "Usage: tesserix [OPTION]... [FILE]\n"
    "Build photomosaics from a picture and a folder of pictures.\n"
    "\n"
    "FILE, when given, is opened at start: a project file (.tsx) is loaded and\n"
    "drawn, an ImageList file (.iml) becomes the wizard's list of pictures, and\n"
    "any other file the wizard's source picture.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "The options of Qt programs (such as -platform or -style) are taken as well.\n";

// Answered before any window exists, so they work without a display.
bool answeredAtOnce(int argc, char** argv, int& status)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            status = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tesserix %s\n", tsx::kVersion);
            status = 0;
            return true;
        }
    }
    return false;
}

// A session that ends (logging out, a terminal's Ctrl+C) closes the main
// window as the user would, so a running render stops and nothing is left
// half-written. The handler only writes a byte; the event loop does the rest.
int g_signalPipe[2] = { -1, -1 };

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void closeOnQuitSignals(QWidget* mainWindow)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;  // the signals then end the program as they always did
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        mainWindow->close();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    int status = 0;
    if (answeredAtOnce(argc, argv, status))
        return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesserix"));
    QApplication::setApplicationVersion(QLatin1String(tsx::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.tesserix.Tesserix"));
    QApplication::setWindowIcon(tsx::programIcon(QStringLiteral("tesserix")));
    // the windows speak the desktop's language (LANGUAGE, LC_MESSAGES, LANG)
    tsx::installTranslations();

    // what Qt left of the command line: the file to open, at most one
    QStringList files;
    bool optionsEnded = false;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "tesserix: unknown option %s\n%s", qPrintable(argument), kUsage);
            return 2;
        } else {
            files << argument;
        }
    }
    if (files.size() > 1) {
        std::fprintf(stderr, "tesserix: one file at a time\n%s", kUsage);
        return 2;
    }

    auto session = std::make_unique<tsx::Session>();
    std::unique_ptr<tsx::TForm1> main = tsx::createForms(*session);
    main->show();
    closeOnQuitSignals(main.get());
    if (!files.isEmpty()) {
        // from the event loop, once the windows are on the screen, so the
        // file's messages and the wizard come up above them
        tsx::TForm1* window = main.get();
        const QString file = files.front();
        QTimer::singleShot(0, window, [window, file] { tsx::openFromOutside(*window, file); });
    }
    const int result = QApplication::exec();
    // closing the window stopped a running render; the window waits for it
    // as it goes. A mosaic being saved when the window closed is still
    // written out.
    if (auto* saver = main->findChild<tsx::ImageSaver*>())
        saver->waitUntilWritten();
    main.reset();
    return result;
}

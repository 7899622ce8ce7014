// Varneska: creates and shows the main window and runs the event loop until the last window
// closes. It keeps no state between starts.
//
// The command line is an extension for desktops and shells: "varneska FILE" plots FILE at once
// (it is how file managers open a file with the program), --help, --help-all and --version answer
// and exit, and Qt's own options work as in every Qt program. Without arguments the program
// starts exactly as it always has. The plot window's Save dialog is the program started again
// in a mode of its own (SaveDialog), which only the program uses.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/ExitRelay.h"
#include "app/SaveCommand.h"
#include "windows/DeviceWorkers.h"
#include "windows/DisplayOptions.h"
#include "windows/Form1.h"
#include "windows/PictureSave.h"
#include "windows/SaveDialog.h"

namespace {

// The file named on the command line, as the bytes it was given in; empty for none. Qt's own
// options (-platform, -style, -reverse and the rest) were taken out of argv by the application
// already. It answers --help, --help-all and --version itself and refuses anything else,
// returning the exit status then.
std::optional<int> ReadCommandLine(int argc, char** argv, QByteArray& file) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns a text file of numbers into a grey-level picture."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Taken by SaveCommand before any of this; listed here for --help.
    // One line each: without windows, on the plot window's plain background.
    parser.addOption(QCommandLineOption(
        QStringLiteral("save"),
        QStringLiteral("The file's picture to <out> (PNG on #efefef, - for stdout)."),
        QStringLiteral("out")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("save-to"),
        QStringLiteral("Each file's picture to <dir>/NAME.png, NAME without ending."),
        QStringLiteral("dir")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("quiet"),
        QStringLiteral("No progress line on a terminal with --save or --save-to.")));
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A data file to plot at once; with --save-to, one or more."),
        QStringLiteral("[file...]"));
    const QStringList arguments = QCoreApplication::arguments();
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "varneska: %s See varneska --help.\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Qt's parser lists its own options beside ours, and exits.
        parser.process(arguments);
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("varneska %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fputs("varneska: one file at most. See varneska --help.\n", stderr);
        return 2;
    }
    // The name's bytes from argv itself: the decoded arguments turn bytes that are not UTF-8
    // into replacement characters.
    bool optionsOver = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsOver && std::strcmp(argv[i], "--") == 0) {
            optionsOver = true;
        } else if (optionsOver || argv[i][0] != '-' || argv[i][1] == '\0') {
            file = argv[i];
            break;
        }
    }
    return std::nullopt;
}

// Calls action from the event loop once window is first exposed, when the window system has
// placed it; a dialog centred on the window before that would be centred on where it was not yet.
void WhenPlaced(QWidget* window, std::function<void()> action) {
    class Watcher : public QObject {
    public:
        Watcher(QWidget* window, std::function<void()> action)
            : QObject(window), m_window(window), m_action(std::move(action)) {
            window->windowHandle()->installEventFilter(this);
            // A window system that never exposes it (a start minimised) still gets the action.
            QTimer::singleShot(std::chrono::seconds(2), this, &Watcher::Act);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Expose && m_window->windowHandle()->isExposed()) {
                QTimer::singleShot(0, this, &Watcher::Act);
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        void Act() {
            if (m_action) {
                std::exchange(m_action, nullptr)();
                deleteLater();
            }
        }
        QWidget* m_window;
        std::function<void()> m_action;
    };
    new Watcher(window, std::move(action));
}

// Opens /dev/null on each of standard input, output and error that the program was started with
// closed (a script's "<&- 2>&-"): else the next file opened would take its number, and the error
// lines, Qt's warnings among them, would be written into a picture. False when it cannot.
bool OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: fd itself, the lower ones being open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            return false;
        }
    }
    return true;
}

void DropBelowCritical(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!OpenClosedStandardDescriptors()) {
        return 2;  // nowhere to say so, and nowhere safe to write a picture
    }
    // A picture saved into a pipe whose reader has gone is a failed write (EPIPE) to report, not
    // a signal that ends the program unasked.
    ::signal(SIGPIPE, SIG_IGN);
    if (varneska::SaveDialog::Asked(argc, argv)) {
        // The plot window's Save dialog, in a process of its own: the program started itself so.
        return varneska::SaveDialog::Run(argc, argv);
    }
    if (varneska::SaveCommand::Asked(argc, argv)) {
        // Pictures without windows: no Qt application, no display, no platform plugin.
        return varneska::SaveCommand::Run(argc, argv);
    }
    // Before any thread starts: the windows' process may be held by a share after its windows
    // have closed; the process started is not.
    varneska::ExitRelay::Split();
    QCoreApplication::setApplicationName(QStringLiteral("Varneska"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNESKA_VERSION));
    const QString noDisplay = varneska::DisplayOptions::Unavailable(argc, argv);
    std::vector<char*> arguments(argv, argv + argc);
    if (!noDisplay.isEmpty()) {
        // Without a display Qt would abort in the application's constructor; an invisible
        // platform, which the platform named on the command line must not override, lets the
        // command line be read, so --help and --version still answer.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        for (auto at = arguments.begin(); at != arguments.end();) {
            const bool platform =
                std::strcmp(*at, "-platform") == 0 || std::strcmp(*at, "--platform") == 0;
            at = platform ? arguments.erase(at, std::min(at + 2, arguments.end())) : at + 1;
        }
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);  // argv ends with a null pointer
    varneska::DisplayOptions::Apply();
    // The invisible platform is ours, not the user's: what Qt says while it starts (that a server
    // has no runtime folder, for one) would only stand above the answer or the refusal below.
    const QtMessageHandler handler =
        noDisplay.isEmpty() ? nullptr : qInstallMessageHandler(DropBelowCritical);
    QApplication application(count, arguments.data());
    if (!noDisplay.isEmpty()) {
        qInstallMessageHandler(handler);
    }
    QByteArray file;
    if (const std::optional<int> status = ReadCommandLine(count, arguments.data(), file)) {
        return *status;
    }
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr,
                     "varneska: no display to open its windows on (%s).\n"
                     "Start it from a desktop session, or in a virtual X server:\n"
                     "  xvfb-run -a varneska\n",
                     qPrintable(noDisplay));
        return 2;
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("org.varneska.Varneska"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("varneska"),
                                                 QIcon(QStringLiteral(":/icons/varneska.png"))));
    varneska::Form1 form1;
    form1.show();
    if (!file.isEmpty()) {
        // Inside the event loop, as a double-click would be, and only once the window system
        // has placed the main window: a report about the file is centred on it.
        WhenPlaced(&form1, [&form1, &file] { form1.OpenPath(file); });
    }
    const int status = QApplication::exec();
    // The windows are gone; a save still writing its file is let finish, so none leaves its
    // temporary file behind.
    varneska::PictureSave::AwaitAll();
    if (varneska::DeviceWorkers::Pool()->activeThreadCount() > 0) {
        // A look at a device that nobody awaits any more is still out, held by a share that has
        // stopped answering: the system keeps this process until the share lets it go, and
        // nothing here waits for it. The program the user started ends now.
        std::fflush(stdout);
        std::fflush(stderr);
        varneska::ExitRelay::Tell(status);
        std::_Exit(status);
    }
    return status;
}

// Varneska: creates and shows the main window and runs the event loop until the last window
// closes. It keeps no state between starts.
//
// The command line is an extension for desktops and shells, read once by CommandLine:
// "varneska FILE" plots FILE at once (it is how file managers open a file with the program),
// --save and --save-to write pictures without windows (SaveCommand), --help, --help-all and
// --version answer and exit, and Qt's own options work as in every Qt program. Without arguments
// the program starts exactly as it always has. The plot window's Save dialog is the program
// started again in a mode of its own (SaveDialog), which only the program uses.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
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

#include "app/CommandLine.h"
#include "app/ExitRelay.h"
#include "app/SaveCommand.h"
#include "windows/DeviceWorkers.h"
#include "windows/DisplayOptions.h"
#include "windows/Form1.h"
#include "windows/PictureSave.h"
#include "windows/SaveDialog.h"

namespace {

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
// lines, Qt's warnings among them, would be written into a picture. Each is opened the other way
// round (input for writing, outputs for reading), so using it still fails (EBADF) as it would
// have: a picture sent to a closed standard output (--save - >&-) is reported lost, and a closed
// standard input (- <&-) is not read as an empty text, as coreutils report both. False when it
// cannot.
bool OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: fd itself, the lower ones being open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!OpenClosedStandardDescriptors()) {
        return 2;  // nowhere to say so, and nowhere safe to write a picture
    }
    // A picture saved into a pipe whose reader has gone is a failed write (EPIPE) to report, not
    // a signal that ends the program unasked.
    ::signal(SIGPIPE, SIG_IGN);
    varneska::CommandLine line(argc, argv);
    switch (line.GetMode()) {
        case varneska::CommandLine::Mode::SaveDialog:
            // The plot window's Save dialog, in a process of its own: the program started itself
            // so.
            return varneska::SaveDialog::Run(argc, argv);
        case varneska::CommandLine::Mode::Refused:
            return varneska::CommandLine::Refuse(line.Refusal());
        case varneska::CommandLine::Mode::Help:
            line.WriteHelp(stdout, line.HelpAll());
            return std::fflush(stdout) == 0 ? 0 : 1;
        case varneska::CommandLine::Mode::Version:
            std::printf("varneska %s\n", VARNESKA_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case varneska::CommandLine::Mode::Save:
        case varneska::CommandLine::Mode::SaveTo:
            // Pictures without windows: no Qt application, no display, no platform plugin.
            return varneska::SaveCommand::Run(line);
        case varneska::CommandLine::Mode::Windows:
            break;
    }
    // Before any thread starts: the windows' process may be held by a share after its windows
    // have closed; the process started is not.
    varneska::ExitRelay::Split();
    QCoreApplication::setApplicationName(QStringLiteral("Varneska"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNESKA_VERSION));
    const QString noDisplay = varneska::DisplayOptions::Unavailable(line.Platform());
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr,
                     "varneska: no display to open its windows on (%s).\n"
                     "Start it from a desktop session, or in a virtual X server:\n"
                     "  xvfb-run -a varneska\n",
                     qPrintable(noDisplay));
        return 2;
    }
    varneska::DisplayOptions::Apply();
    std::vector<char*>& arguments = line.QtArguments();
    int count = static_cast<int>(arguments.size()) - 1;  // without the null pointer at its end
    QApplication application(count, arguments.data());
    const QByteArray file = line.Files().empty() ? QByteArray() : line.Files().front();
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

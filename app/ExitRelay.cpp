#include "app/ExitRelay.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace varneska {

namespace {

pid_t windowsProcess = -1;  // in the process started: the one it waits for
int statusToTell = -1;      // in the windows' process: where it tells its status

void PassOn(int signal) {
    // The windows' process ends by what would have ended the one started. The waits below read
    // errno after an interrupted call: kill leaves it as it found it.
    const int saved = errno;
    ::kill(windowsProcess, signal);
    errno = saved;
}

[[noreturn]] void WaitForTheWindows(int statusFrom) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = PassOn;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    unsigned char status = 0;
    ssize_t got = 0;
    while ((got = ::read(statusFrom, &status, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) {
        ::_exit(status);  // told: the windows have closed, whatever still holds their process
    }
    // Ended without telling: its own end is this one's.
    int ended = 0;
    while (::waitpid(windowsProcess, &ended, 0) < 0) {
        if (errno != EINTR) {
            ::_exit(1);
        }
    }
    if (WIFSIGNALED(ended)) {
        // The windows' process has left its own core where the signal dumps one: this process,
        // which only waited, leaves none over it.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(WTERMSIG(ended), SIG_DFL);
        ::raise(WTERMSIG(ended));
    }
    ::_exit(WIFEXITED(ended) ? WEXITSTATUS(ended) : 1);
}

}  // namespace

void ExitRelay::Split() {
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        return;
    }
    windowsProcess = ::fork();
    if (windowsProcess < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return;
    }
    if (windowsProcess == 0) {
        ::close(status[0]);
        statusToTell = status[1];
        return;
    }
    ::close(status[1]);
    WaitForTheWindows(status[0]);
}

void ExitRelay::Tell(int status) {
    if (statusToTell < 0) {
        return;
    }
    const auto told = static_cast<unsigned char>(status);
    while (::write(statusToTell, &told, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace varneska

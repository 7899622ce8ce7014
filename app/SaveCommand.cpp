#include "app/SaveCommand.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "picture/PictureBatch.h"
#include "picture/PictureFile.h"
#include "picture/PictureHost.h"
#include "run/PlotRun.h"
#include "run/PlotStream.h"
#include "run/RunError.h"
#include "run/RunSettings.h"
#include "text/StreamText.h"
#include "text/TextFormat.h"

namespace varneska {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAllWritten = 0;
constexpr int kSomeFailed = 1;
constexpr int kBadCommandLine = 2;

// What the command line asks for.
struct Request {
    bool toFolder = false;  // --save-to DIR, else --save OUT
    QByteArray target;      // OUT or DIR, as given
    std::vector<QByteArray> files;
    bool quiet = false;
};

int Refuse(const std::string& why) {
    std::fprintf(stderr, "varneska: %s See varneska --help.\n", why.c_str());
    return kBadCommandLine;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Reads the command line into request; 0, or the status of a command line it cannot take.
int Parse(int argc, char** argv, Request& request) {
    bool optionsOver = false;
    bool named = false;  // --save or --save-to has come
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsOver || argument.size() < 2 || argument[0] != '-') {
            request.files.emplace_back(argv[i]);  // its bytes, so a name that is not UTF-8 opens
            continue;
        }
        if (argument == "--") {
            optionsOver = true;
            continue;
        }
        if (argument == "--quiet") {
            request.quiet = true;
            continue;
        }
        const bool toFolder = argument == "--save-to" || StartsWith(argument, "--save-to=");
        const bool toFile = argument == "--save" || StartsWith(argument, "--save=");
        if (!toFolder && !toFile) {
            return Refuse("unknown option " + std::string(argument) + ".");
        }
        if (named) {
            return Refuse("--save and --save-to are given once, and not together.");
        }
        named = true;
        request.toFolder = toFolder;
        const std::size_t equals = argument.find('=');
        if (equals != std::string_view::npos) {
            request.target = QByteArray(argument.substr(equals + 1).data(),
                                        static_cast<qsizetype>(argument.size() - equals - 1));
        } else if (i + 1 < argc) {
            request.target = argv[++i];
        }
        if (request.target.isEmpty()) {
            return Refuse(
                std::string(toFolder ? "--save-to needs a folder" : "--save needs a file") +
                " to write to.");
        }
    }
    if (!request.toFolder && request.files.size() != 1) {
        return Refuse("--save takes one data file: varneska --save OUT FILE.");
    }
    if (request.toFolder && request.files.empty()) {
        return Refuse("--save-to takes one data file or more: varneska --save-to DIR FILE...");
    }
    return 0;
}

// Standard error is shared by the runners' reports and the progress line.
std::mutex& ErrorsLock() {
    static std::mutex lock;
    return lock;
}

// Whether the progress line is on the terminal, to be cleared before a report.
std::atomic<bool> progressShown{false};

// One failure, one line: varneska: PATH: Error N: description.
void Report(const QByteArray& path, int number, const std::string& description) {
    const std::lock_guard lock(ErrorsLock());
    std::fprintf(stderr, "%svarneska: %s: Error %d: %s\n", progressShown ? "\r\033[K" : "",
                 path.constData(), number, description.c_str());
}

void Report(const QByteArray& path, RunError::Code code) {
    Report(path, static_cast<int>(code), RunError::Words(code));
}

// Where each runner stands, for the progress line.
struct Runner {
    std::atomic<std::size_t> file{0};
    std::atomic<double> share{0.0};
    std::atomic<bool> sized{true};  // false for a stream, whose length nothing tells
};

enum class Outcome { Written, Failed, Stopped };

class Command {
public:
    explicit Command(Request request) : m_request(std::move(request)) {}

    int Run() {
        if (const int status = CheckStandardInput(); status != 0) {
            return status;
        }
        if (m_request.toFolder) {
            if (const int status = PlanFolder(); status != 0) {
                return status;
            }
        } else {
            m_pictures.push_back(m_request.target);
        }
        // The signals are taken on one thread, which shows the progress line besides; every other
        // thread, the runs' own workers too, is started with them blocked. One ignored at start
        // (a script's background job ignores Ctrl+C) stays ignored: the system would queue it
        // once blocked, ignored or not, so it is left out.
        sigset_t caught;
        sigemptyset(&caught);
        for (const int signal : kStopSignals) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                sigaddset(&caught, signal);
            }
        }
        sigaddset(&caught, kWake);
        pthread_sigmask(SIG_BLOCK, &caught, nullptr);
        // A pipe whose reader has gone gives EPIPE to the write (main ignores SIGPIPE), which
        // ends the program as the signal would once its runs have ended and left nothing behind.
        m_showProgress = !m_request.quiet && ::isatty(STDERR_FILENO) == 1;
        progressShown = m_showProgress;
        m_started = Clock::now();
        // As many files at once as there are cores, or files if fewer; the cores shared among
        // the runs' workers.
        const unsigned cores = UsableCores();
        m_runnerCount = static_cast<unsigned>(std::min<std::size_t>(cores, m_request.files.size()));
        m_settings.workers = std::max(1u, cores / m_runnerCount);
        m_settings.shortOnCallingThread = true;  // each run is on a thread of its own
        m_settings.keepValues = true;
        // The pieces and pictures of one file after another are the same sizes: kept in the
        // heap for the next rather than mapped afresh and given back for every file, which cost
        // a page fault for every page of them.
        ::mallopt(M_MMAP_THRESHOLD, kKeptAllocations);
        ::mallopt(M_TRIM_THRESHOLD, kKeptAllocations);
        m_runners = std::make_unique<Runner[]>(m_runnerCount);
        try {
            std::jthread watch(
                [this, caught](const std::stop_token& stop) { Watch(caught, stop); });
            RunAll();
        } catch (const std::exception& error) {
            // A thread that could not be started: the files not yet plotted are not.
            Report(m_request.target, static_cast<int>(RunError::Code::Internal),
                   std::string(RunError::Words(RunError::Code::Internal)) + ": " + error.what());
            m_failed = true;
        }
        if (m_showProgress) {
            const std::lock_guard lock(ErrorsLock());
            std::fputs("\r\033[K", stderr);
        }
        if (m_signal != 0) {
            DieBy(m_signal);
            return 128 + m_signal;  // were the signal to leave the program standing
        }
        if (m_refused) {
            return kBadCommandLine;
        }
        return m_failed ? kSomeFailed : kAllWritten;
    }

private:
    // Every thread is joined and nothing is left behind: the program ends by the signal, as the
    // shell that started it expects of a program the signal stopped (a loop over files stops
    // too).
    static void DieBy(int signal) {
        if (signal == SIGQUIT) {
            // Cleaned up already: no core to leave either.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        }
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::raise(signal);  // blocked here: pending until unblocked below
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    }

    // Standard input is one picture's data, read from a pipe or a file, never typed in.
    int CheckStandardInput() const {
        const bool named = std::find(m_request.files.begin(), m_request.files.end(),
                                     QByteArray("-")) != m_request.files.end();
        if (!named) {
            return 0;
        }
        if (m_request.toFolder) {
            return Refuse("--save-to takes no standard input (-): its picture would have no name.");
        }
        if (::isatty(STDIN_FILENO) == 1) {
            return Refuse("standard input (-) is a terminal: pipe the text in, or name its file.");
        }
        return 0;
    }

    // The folder must be one that may be written, and no two pictures may have one name.
    int PlanFolder() {
        QHash<QByteArray, std::size_t> byName;
        for (std::size_t k = 0; k < m_request.files.size(); ++k) {
            QByteArray picture = m_request.target;
            if (!picture.endsWith('/')) {
                picture += '/';
            }
            // data.txt.gz is pictured as data.txt is, as data.png.
            const std::string_view file(m_request.files[k].constData(),
                                        static_cast<std::size_t>(m_request.files[k].size()));
            const std::string_view plain = WithoutFormatEnding(file);
            picture += QFile::encodeName(PictureFile::NameFor(
                QByteArray(plain.data(), static_cast<qsizetype>(plain.size()))));
            if (const auto same = byName.constFind(picture); same != byName.cend()) {
                return Refuse(m_request.files[*same].toStdString() + " and " +
                              m_request.files[k].toStdString() + " would both be saved as " +
                              picture.toStdString() + ".");
            }
            byName.insert(picture, k);
            m_pictures.push_back(picture);
        }
        struct stat info {};
        const char* const folder = m_request.target.constData();
        if (::stat(folder, &info) != 0) {
            Report(m_request.target, RunError::CodeOfErrno(errno));
            return kSomeFailed;
        }
        if (!S_ISDIR(info.st_mode)) {
            Report(m_request.target, RunError::Code::PathNotFound);  // no folder of that name
            return kSomeFailed;
        }
        if (::access(folder, W_OK) != 0) {
            Report(m_request.target, RunError::CodeOfErrno(errno));
            return kSomeFailed;
        }
        return 0;
    }

    // Plots the files side by side, each runner taking the next file that nobody has taken; a
    // batch puts the pictures of --save-to in place.
    void RunAll() {
        std::optional<PictureBatch> batch;
        if (m_request.toFolder) {
            batch.emplace(m_request.target, m_pictures, m_stop,
                          [this](std::size_t k, const FileReplacement::Outcome& failure) {
                              Told(k, failure);
                              ++m_finished;
                          });
        }
        m_batch = batch ? &*batch : nullptr;
        std::vector<std::jthread> runners;
        for (unsigned slot = 1; slot < m_runnerCount; ++slot) {
            runners.emplace_back([this, slot] { RunFiles(slot); });
        }
        RunFiles(0);
    }

    // Tells what became of the picture of file k: nothing when it was written.
    Outcome Told(std::size_t k, const FileReplacement::Outcome& failure) {
        if (!failure) {
            return Outcome::Written;
        }
        if (failure->error == EPIPE) {
            // What reads the pictures has had enough (| head): the program ends quietly, as
            // SIGPIPE ends the tools beside it.
            int none = 0;
            m_signal.compare_exchange_strong(none, SIGPIPE);
            m_stop = true;
            return Outcome::Stopped;
        }
        if (m_stop.load() && failure->error == ECANCELED) {
            return Outcome::Stopped;  // nothing was put in place
        }
        if (failure->sameAsData) {
            const std::lock_guard lock(ErrorsLock());
            std::fprintf(stderr,
                         "%svarneska: %s is the data file %s itself: its picture would replace "
                         "it, and is not written. See varneska --help.\n",
                         progressShown ? "\r\033[K" : "", m_pictures[k].constData(),
                         m_request.files[k].constData());
            m_refused = true;
            return Outcome::Failed;
        }
        Report(m_pictures[k], static_cast<int>(failure->code),
               failure->cause.empty()
                   ? std::string(RunError::Words(failure->code))
                   : std::string(RunError::Words(failure->code)) + ": " + failure->cause);
        m_failed = true;
        return Outcome::Failed;
    }

    void RunFiles(unsigned slot) {
        Runner& runner = m_runners[slot];
        for (;;) {
            const std::size_t k = m_next.fetch_add(1);
            if (k >= m_request.files.size() || m_stop.load()) {
                return;
            }
            runner.share.store(0.0);
            runner.sized.store(true);
            runner.file.store(k);
            m_latest.store(slot);
            switch (Plot(k, runner)) {
                case Outcome::Written:
                    break;
                case Outcome::Failed:
                    ++m_finished;  // done with, as far as the progress line goes
                    break;
                case Outcome::Stopped:
                    return;
            }
        }
    }

    // Plots file k and hands its picture on: to the batch, to its file, or to standard output.
    Outcome Plot(std::size_t k, Runner& runner) {
        const QByteArray& file = m_request.files[k];
        const qsizetype slash = file.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : file.left(slash);
        const QByteArray name = file.mid(slash + 1);
        PictureHost host(m_stop, m_done, runner.share);
        try {
            if (const auto stream = StreamText::Open(file.toStdString(), &runner.share)) {
                runner.sized.store(stream->Sized());
                PlotStream(*stream, host, m_settings);
            } else {
                PlotRun(folder.toStdString(), name.toStdString(), host, m_settings);
            }
        } catch (const PictureHost::Stopped&) {
            return Outcome::Stopped;
        } catch (const RunError& error) {
            // What a decoder found wrong, in its library's words.
            Report(file, error.Number(),
                   error.Detail().empty()
                       ? std::string(RunError::Words(error.GetCode()))
                       : std::string(RunError::Words(error.GetCode())) + ": " + error.Detail());
            m_failed = true;
            return Outcome::Failed;
        } catch (const std::bad_alloc&) {
            Report(file, RunError::Code::OutOfMemory);
            m_failed = true;
            return Outcome::Failed;
        } catch (const std::exception& error) {
            Report(file, static_cast<int>(RunError::Code::Internal),
                   std::string(RunError::Words(RunError::Code::Internal)) + ": " + error.what());
            m_failed = true;
            return Outcome::Failed;
        }
        // What the picture's encoding and writing throw ends this picture, not the program.
        const QByteArray& picture = m_pictures[k];
        try {
            return Hand(k, host);
        } catch (const std::bad_alloc&) {
            Report(picture, RunError::Code::OutOfMemory);
        } catch (const std::exception& error) {
            Report(picture, static_cast<int>(RunError::Code::Internal),
                   std::string(RunError::Words(RunError::Code::Internal)) + ": " + error.what());
        }
        m_failed = true;
        return Outcome::Failed;
    }

    // Encodes the picture of file k, plotted on host, and hands it on.
    Outcome Hand(std::size_t k, const PictureHost& host) {
        const QByteArray png = PictureFile::Encode(host.Picture().Image());
        const QByteArray& picture = m_pictures[k];
        if (png.isEmpty()) {
            Report(picture, RunError::Code::Internal);
            m_failed = true;
            return Outcome::Failed;
        }
        if (m_request.toFolder) {
            m_batch->Add(k, png, &host.Data());
            return Outcome::Written;  // the batch tells what becomes of it
        }
        if (picture != "-") {
            // A stop that comes once the picture is in place leaves it written, and says so.
            return Told(k,
                        PictureFile::Write(png, QFile::decodeName(picture), &m_stop, &host.Data()));
        }
        // Standard output appended to the data file (--save - DATA >> DATA) would grow the text
        // by a picture: refused as the data file named as OUT is.
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
            host.Data() == FileIdentity{out.st_dev, out.st_ino}) {
            return Told(k, FileReplacement::Failure{RunError::Code::PathFileAccess, 0, true, {}});
        }
        if (std::fwrite(png.constData(), 1, static_cast<std::size_t>(png.size()), stdout) !=
                static_cast<std::size_t>(png.size()) ||
            std::fflush(stdout) != 0) {
            const int error = errno;
            return Told(k,
                        FileReplacement::Failure{RunError::CodeOfErrno(error), error, false, {}});
        }
        return Outcome::Written;
    }

    // Takes the signals, and shows the progress line, until stopped.
    void Watch(const sigset_t& caught, const std::stop_token& stop) {
        // Asked to stop, it is woken at once, not at its next look.
        const pthread_t self = pthread_self();
        const std::stop_callback wake(stop, [self] { pthread_kill(self, kWake); });
        while (!stop.stop_requested()) {
            constexpr timespec kTick{0, 100'000'000};
            const int signal = ::sigtimedwait(&caught, nullptr, &kTick);
            if (signal > 0 && signal != kWake) {
                int none = 0;
                m_signal.compare_exchange_strong(none, signal);
                m_stop = true;  // the runs end at their next call to the host
            }
            if (m_showProgress && !m_stop.load()) {
                ShowProgress();
            }
        }
    }

    void ShowProgress() {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
        const Runner& latest = m_runners[m_latest.load()];
        const QByteArray& file = m_request.files[latest.file.load()];
        const double megabytes = static_cast<double>(m_done.load()) / 1e6;
        const std::lock_guard lock(ErrorsLock());
        if (latest.sized.load()) {
            std::fprintf(stderr, "\r\033[Kvarneska: %s %3.0f%%, %.0f MB/s", file.constData(),
                         100.0 * std::min(1.0, latest.share.load()),
                         seconds > 0.0 ? megabytes / seconds : 0.0);
        } else {
            // A stream's length is not known until its end: what has been read, and how fast.
            std::fprintf(stderr, "\r\033[Kvarneska: %s %.0f MB read, %.0f MB/s", file.constData(),
                         megabytes, seconds > 0.0 ? megabytes / seconds : 0.0);
        }
        if (m_request.toFolder) {
            std::fprintf(stderr, ", %zu of %zu files done", m_finished.load(),
                         m_request.files.size());
        }
        std::fflush(stderr);
    }

    // What stops the command: Ctrl+C, kill's default, a terminal or a connection that closes,
    // and Ctrl+\ (SIGQUIT).
    static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // What wakes the thread that takes the signals when the command is done; blocked like them.
    static constexpr int kWake = SIGUSR1;
    // Allocations up to this size come from the heap and go back to it.
    static constexpr int kKeptAllocations = 32 << 20;

    const Request m_request;
    std::vector<QByteArray> m_pictures;  // where each file's picture goes
    PictureBatch* m_batch = nullptr;     // for --save-to, while the files are plotted
    RunSettings m_settings;
    unsigned m_runnerCount = 1;
    std::unique_ptr<Runner[]> m_runners;
    std::atomic<std::size_t> m_next{0};
    std::atomic<unsigned> m_latest{0};
    std::atomic<std::size_t> m_finished{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_refused{false};  // a picture would have replaced its data file
    std::atomic<int> m_signal{0};
    bool m_showProgress = false;
    Clock::time_point m_started;
};

}  // namespace

bool SaveCommand::Asked(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        // Asked for help or the version, the program answers that, as ever.
        if (argument == "--help" || argument == "-h" || argument == "--help-all" ||
            argument == "--version" || argument == "-v") {
            return false;
        }
        asked = asked || argument == "--save" || argument == "--save-to" ||
                StartsWith(argument, "--save=") || StartsWith(argument, "--save-to=");
    }
    return asked;
}

int SaveCommand::Run(int argc, char** argv) {
    Request request;
    if (const int status = Parse(argc, argv, request); status != 0) {
        return status;
    }
    return Command(std::move(request)).Run();
}

}  // namespace varneska

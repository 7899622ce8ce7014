#include "app/SaveCommand.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/ErrorLine.h"
#include "app/PictureTargets.h"
#include "app/ProgressLine.h"
#include "app/ShownName.h"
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

void Report(const QByteArray& path, RunError::Code code, int systemError = 0,
            const std::string& cause = {}) {
    ErrorLine::Report(path, code, systemError, cause);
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
    explicit Command(const CommandLine& line)
        : m_line(line), m_toFolder(line.GetMode() == CommandLine::Mode::SaveTo) {}

    int Run() {
        if (!m_toFolder && m_line.Target() == "-" && ::isatty(STDOUT_FILENO) == 1) {
            // A picture's bytes would only garble the terminal, as gzip refuses to write them.
            return CommandLine::Refuse(
                "standard output is a terminal: a picture is not written to it; send it to a "
                "file (> OUT) or a program (| ...).");
        }
        if (const int status = CheckStandardInput(); status != 0) {
            return status;
        }
        if (m_toFolder) {
            if (const int status = PlanFolder(); status != 0) {
                return status;
            }
        } else {
            m_pictures.push_back(m_line.Target());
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
        m_progress = std::make_unique<ProgressLine>(!m_line.Quiet());
        m_started = Clock::now();
        // --jobs cores in all (every usable core unless given): as many files at once, or files
        // if fewer, the cores shared among the runs' workers.
        const unsigned cores = m_line.Jobs() != 0 ? m_line.Jobs() : UsableCores();
        m_runnerCount = static_cast<unsigned>(std::min<std::size_t>(cores, m_line.Files().size()));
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
            std::jthread watch;
            try {
                watch = std::jthread(
                    [this, caught](const std::stop_token& stop) { Watch(caught, stop); });
            } catch (const std::system_error&) {
                // A system that lets the program have few threads (a limit on the memory or the
                // threads of a user or a container): the pictures come all the same, without a
                // progress line, and a signal ends the program as it ends any.
                m_progress.reset();
                pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
            }
            RunAll();
        } catch (const std::system_error& error) {
            // A thread that could not be started where nothing can go on without it: what was
            // not plotted is not.
            ErrorLine::Write("varneska: Error " +
                             QByteArray::number(static_cast<int>(RunError::Code::Internal)) + ": " +
                             RunError::Words(RunError::Code::Internal) +
                             " (a thread could not be started: " + error.code().message().c_str() +
                             ")");
            m_failed = true;
        }
        m_progress.reset();
        if (m_signal != 0) {
            DieBy(m_signal);
            return 128 + m_signal;  // were the signal to leave the program standing
        }
        if (m_refused) {
            return CommandLine::kRefused;
        }
        return m_failed ? CommandLine::kSomeFailed : CommandLine::kDone;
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
        const auto& files = m_line.Files();
        if (std::find(files.begin(), files.end(), QByteArray("-")) == files.end()) {
            return 0;
        }
        if (m_toFolder) {
            return CommandLine::Refuse(
                "--save-to takes no standard input (-): its picture would have no name.");
        }
        if (::isatty(STDIN_FILENO) == 1) {
            return CommandLine::Refuse(
                "standard input (-) is a terminal: pipe the text in, or name its file.");
        }
        return 0;
    }

    // No two pictures may have one name, and the folder, made where missing, must be one that
    // may be written.
    int PlanFolder() {
        QByteArray clash;
        m_pictures = PictureTargets::InFolder(m_line.Target(), m_line.Files(), clash);
        if (m_pictures.empty()) {
            return CommandLine::Refuse(clash);
        }
        if (const int error = PictureTargets::MakeFolder(m_line.Target()); error != 0) {
            Report(m_line.Target(), RunError::CodeOfErrno(error), error);
            return CommandLine::kSomeFailed;
        }
        return 0;
    }

    // Plots the files side by side, each runner taking the next file that nobody has taken; a
    // batch puts the pictures of --save-to in place.
    void RunAll() {
        std::optional<PictureBatch> batch;
        if (m_toFolder) {
            try {
                batch.emplace(m_line.Target(), m_pictures, m_stop,
                              [this](std::size_t k, const FileReplacement::Outcome& failure) {
                                  Told(k, failure);
                                  ++m_finished;
                              });
            } catch (const std::system_error&) {
                // Its thread could not be started (a limit on the memory or the threads of a
                // user or a container): each picture is written and flushed on its own, as
                // --save writes it.
                batch.reset();
            }
        }
        m_batch = batch ? &*batch : nullptr;
        std::vector<std::jthread> runners;
        for (unsigned slot = 1; slot < m_runnerCount; ++slot) {
            try {
                runners.emplace_back([this, slot] { RunFiles(slot); });
            } catch (const std::system_error&) {
                // The system lets the program have fewer threads than it asked for: the files
                // are plotted by those it has, this one at least.
                break;
            }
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
            ErrorLine::Write("varneska: " + ShownName::Of(m_pictures[k]) + " is the data file " +
                             ShownName::Of(m_line.Files()[k]) +
                             " itself: its picture would replace it, and is not written. See "
                             "varneska --help.");
            m_refused = true;
            return Outcome::Failed;
        }
        Report(m_pictures[k], failure->code, failure->error, failure->cause);
        m_failed = true;
        return Outcome::Failed;
    }

    void RunFiles(unsigned slot) {
        Runner& runner = m_runners[slot];
        for (;;) {
            const std::size_t k = m_next.fetch_add(1);
            if (k >= m_line.Files().size() || m_stop.load()) {
                return;
            }
            runner.share.store(0.0);
            runner.sized.store(true);
            runner.file.store(k);
            m_latest.store(slot);
            if (Kept(k)) {
                ++m_finished;
                continue;
            }
            switch (Plot(k, runner)) {
                case Outcome::Written:
                    if (m_batch == nullptr) {
                        ++m_finished;  // else when the batch has put it in place
                    }
                    break;
                case Outcome::Failed:
                    ++m_finished;  // done with, as far as the progress line goes
                    break;
                case Outcome::Stopped:
                    return;
            }
        }
    }

    // With --no-clobber, whether the picture of file k is there already, and kept: said so, and
    // the file is not plotted.
    bool Kept(std::size_t k) {
        const QByteArray& picture = m_pictures[k];
        struct stat info {};
        if (!m_line.NoClobber() || ::lstat(picture.constData(), &info) != 0) {
            return false;
        }
        ErrorLine::Write("varneska: " + ShownName::Of(picture) +
                         " exists: kept (--no-clobber), its data file not plotted.");
        return true;
    }

    // Plots file k and hands its picture on: to the batch, to its file, or to standard output.
    Outcome Plot(std::size_t k, Runner& runner) {
        const QByteArray& file = m_line.Files()[k];
        const qsizetype slash = file.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : file.left(slash);
        const QByteArray name = file.mid(slash + 1);
        std::optional<PictureHost> host;
        try {
            host.emplace(m_stop, m_done, runner.share);
            if (const auto stream = StreamText::Open(file.toStdString(), &runner.share)) {
                runner.sized.store(stream->Sized());
                PlotStream(*stream, *host, m_settings);
            } else {
                try {
                    PlotRun(folder.toStdString(), name.toStdString(), *host, m_settings);
                } catch (const std::system_error&) {
                    // The system would not let the run start its workers (a limit on a user's
                    // or a container's threads): plotted again on this thread alone, more
                    // slowly.
                    RunSettings alone = m_settings;
                    alone.parallelFrom = std::numeric_limits<std::uint64_t>::max();
                    host.emplace(m_stop, m_done, runner.share);
                    PlotRun(folder.toStdString(), name.toStdString(), *host, alone);
                }
            }
        } catch (const PictureHost::Stopped&) {
            return Outcome::Stopped;
        } catch (const RunError& error) {
            // With what the system or a decoder's library said of it.
            Report(file, error.GetCode(), error.SystemError(), error.Detail());
            m_failed = true;
            return Outcome::Failed;
        } catch (const std::bad_alloc&) {
            Report(file, RunError::Code::OutOfMemory);
            m_failed = true;
            return Outcome::Failed;
        } catch (const std::system_error& error) {
            Report(file, RunError::Code::Internal, error.code().value(),
                   "a thread could not be started");
            m_failed = true;
            return Outcome::Failed;
        } catch (const std::exception& error) {
            Report(file, RunError::Code::Internal, 0, error.what());
            m_failed = true;
            return Outcome::Failed;
        }
        // What the picture's encoding and writing throw ends this picture, not the program.
        const QByteArray& picture = m_pictures[k];
        try {
            return Hand(k, *host);
        } catch (const std::bad_alloc&) {
            Report(picture, RunError::Code::OutOfMemory);
        } catch (const std::exception& error) {
            Report(picture, RunError::Code::Internal, 0, error.what());
        }
        m_failed = true;
        return Outcome::Failed;
    }

    // Encodes the picture of file k, plotted on host, and hands it on.
    Outcome Hand(std::size_t k, const PictureHost& host) {
        const QByteArray png = PictureFile::Encode(host.Picture().Image());
        const QByteArray& picture = m_pictures[k];
        if (png.isEmpty()) {
            Report(picture, RunError::Code::Internal, 0, "the picture could not be encoded");
            m_failed = true;
            return Outcome::Failed;
        }
        if (m_batch != nullptr) {
            m_batch->Add(k, png, &host.Data());
            return Outcome::Written;  // the batch tells what becomes of it
        }
        if (picture != "-") {
            // A stop that comes once the picture is in place leaves it written, and says so.
            return Told(k, PictureFile::WriteTo(png, picture, &m_stop, &host.Data()));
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
            if (m_progress->Shown() && !m_stop.load()) {
                ShowProgress();
            }
        }
    }

    // One file: its name, how far its run has come, and the speed. Many: how many are done of
    // all, and the speed.
    void ShowProgress() {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
        const Runner& latest = m_runners[m_latest.load()];
        const QByteArray& file = m_line.Files()[latest.file.load()];
        const double megabytes = static_cast<double>(m_done.load()) / 1e6;
        const double speed = seconds > 0.0 ? megabytes / seconds : 0.0;
        std::array<char, 96> tail{};
        if (m_line.Files().size() == 1) {
            if (latest.sized.load()) {
                std::snprintf(tail.data(), tail.size(), "%3.0f%%, %.0f MB/s",
                              100.0 * std::min(1.0, latest.share.load()), speed);
            } else {
                // A stream's length is not known until its end: what has been read, and how fast.
                std::snprintf(tail.data(), tail.size(), "%.0f MB read, %.0f MB/s", megabytes,
                              speed);
            }
            m_progress->Show(file, tail.data());
        } else {
            std::snprintf(tail.data(), tail.size(), "%zu of %zu files done, %.0f MB/s",
                          m_finished.load(), m_line.Files().size(), speed);
            m_progress->Show({}, tail.data());
        }
    }

    // What stops the command: Ctrl+C, kill's default, a terminal or a connection that closes,
    // and Ctrl+\ (SIGQUIT).
    static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // What wakes the thread that takes the signals when the command is done; blocked like them.
    static constexpr int kWake = SIGUSR1;
    // Allocations up to this size come from the heap and go back to it.
    static constexpr int kKeptAllocations = 32 << 20;

    const CommandLine& m_line;
    const bool m_toFolder;               // --save-to DIR, else --save OUT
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
    std::unique_ptr<ProgressLine> m_progress;
    Clock::time_point m_started;
};

}  // namespace

int SaveCommand::Run(CommandLine& line) {
    if (const int status = line.FilesFrom(); status != 0) {
        return status;
    }
    return Command(line).Run();
}

}  // namespace varneska

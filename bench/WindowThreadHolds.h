#pragma once
// WindowThreadHolds: what the window thread was doing while it held a posted event. The windows
// benchmark notes every stamped event the window thread handles (Handled); a watcher thread looks
// every millisecond, and once nothing has been handled for kHeldAfter it samples the window
// thread from /proc until it handles an event again: whether it ran, waited for a core or slept,
// in which system call, and the kernel's stack. Once in each hold it also interrupts the thread
// with a signal whose handler records the thread's own call stack, so a hold spent in the
// program's code names the function. A long wait that no machine pause explains is then told
// apart: the program's own work, the scheduler, the X server or the kernel.

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace varneska::bench {

class WindowThreadHolds {
public:
    using Clock = std::chrono::steady_clock;
    struct Hold {
        Clock::time_point from;
        Clock::time_point to;
        double runMs = 0.0;                   // the thread on a core, by the scheduler's count
        double runQueueMs = 0.0;              // the thread ready but kept from every core
        std::map<std::string, int> states;    // "R", "S", "D" ... and how many samples each
        std::map<std::string, int> syscalls;  // the system call it slept in, or "running"
        std::set<std::string> kernelStacks;
        std::vector<std::string> userStack;  // from the signal, if it came in time
        double Ms() const { return std::chrono::duration<double, std::milli>(to - from).count(); }
    };

    // Call on the window thread, once, before Start.
    WindowThreadHolds()
        : m_thread(::pthread_self()), m_tid(static_cast<int>(::syscall(SYS_gettid))) {
        s_self = this;
        void* warm[4];
        ::backtrace(warm, 4);  // loads the unwinder now, not inside the handler
        struct sigaction action {};
        action.sa_handler = &WindowThreadHolds::OnSignal;
        action.sa_flags = SA_RESTART;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(Signal(), &action, nullptr);
    }
    WindowThreadHolds(const WindowThreadHolds&) = delete;
    WindowThreadHolds& operator=(const WindowThreadHolds&) = delete;
    ~WindowThreadHolds() {
        Stop();
        s_self = nullptr;
    }

    void Start() {
        m_running = true;
        m_watcher = std::thread([this] { Watch(); });
    }
    void Stop() {
        m_running = false;
        if (m_watcher.joinable()) {
            m_watcher.join();
        }
    }
    // From the window thread: while watching, it has just handled an event.
    void Handled() {
        m_lastHandled.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    void Watching(bool watching) {
        Handled();
        m_watching.store(watching, std::memory_order_relaxed);
    }
    // After Stop.
    const std::vector<Hold>& Holds() const { return m_holds; }

    // The hold that covers most of [from, to), or nullptr.
    const Hold* Within(Clock::time_point from, Clock::time_point to) const {
        const Hold* best = nullptr;
        Clock::duration most{0};
        for (const auto& hold : m_holds) {
            const auto overlap = std::min(to, hold.to) - std::max(from, hold.from);
            if (overlap > most) {
                most = overlap;
                best = &hold;
            }
        }
        return best;
    }

    static void Print(const Hold& hold) {
        std::printf(
            "                window thread, from %lld ms into the hold: on a core %.1f ms, ready "
            "but off every core %.1f ms; states",
            static_cast<long long>(kHeldAfter.count()), hold.runMs, hold.runQueueMs);
        for (const auto& [state, count] : hold.states) {  // R running or ready, S asleep, D in I/O
            std::printf(" %s×%d", state.c_str(), count);
        }
        std::printf("; in");
        for (const auto& [call, count] : hold.syscalls) {
            std::printf(" %s×%d", call.c_str(), count);
        }
        std::printf("\n");
        for (const auto& stack : hold.kernelStacks) {
            std::printf("                kernel: %s\n", stack.c_str());
        }
        for (const auto& frame : hold.userStack) {
            std::printf("                  at %s\n", frame.c_str());
        }
    }

private:
    static int Signal() { return SIGRTMIN + 3; }
    static constexpr auto kHeldAfter = std::chrono::milliseconds(8);
    static constexpr auto kSignalAfter = std::chrono::milliseconds(12);
    static constexpr int kMostFrames = 24;

    static void OnSignal(int /*signal*/) {
        WindowThreadHolds* self = s_self;
        if (self != nullptr && !self->m_stackTaken.load(std::memory_order_acquire)) {
            self->m_frameCount = ::backtrace(self->m_frames.data(), kMostFrames);
            self->m_stackTaken.store(true, std::memory_order_release);
        }
    }

    std::string TaskFile(const char* name) const {
        const std::string path = "/proc/self/task/" + std::to_string(m_tid) + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        std::array<char, 4096> bytes{};
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        return got > 0 ? std::string(bytes.data(), static_cast<std::size_t>(got)) : std::string();
    }

    // Nanoseconds on a core and waiting for one, so far.
    std::pair<double, double> SchedStat() const {
        std::istringstream fields(TaskFile("schedstat"));
        double run = 0;
        double wait = 0;
        fields >> run >> wait;
        return {run, wait};
    }

    // What /proc's syscall file says: "running", "-1" (stopped outside a system call, as in a
    // page fault) or the call's number, named for the calls a window thread makes.
    static std::string SyscallName(const std::string& number) {
        static const std::map<std::string, std::string> kNames = {
            {"0", "read"},     {"1", "write"},          {"7", "poll"},
            {"9", "mmap"},     {"11", "munmap"},        {"17", "pread64"},
            {"28", "madvise"}, {"202", "futex"},        {"230", "clock_nanosleep"},
            {"271", "ppoll"},  {"-1", "outside a call"}};
        const auto known = kNames.find(number);
        return known != kNames.end() ? known->second
               : number == "running" ? number
                                     : "syscall " + number;
    }

    void Sample(Hold& hold) const {
        const std::string stat = TaskFile("stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size()) {
            ++hold.states[stat.substr(close + 2, 1)];
        }
        std::string call = TaskFile("syscall");
        call = call.substr(0, call.find(' '));
        if (!call.empty() && call.back() == '\n') {
            call.pop_back();
        }
        ++hold.syscalls[SyscallName(call)];
        std::string stack;
        std::istringstream lines(TaskFile("stack"));
        std::string line;
        int depth = 0;
        while (std::getline(lines, line) && depth < 8) {
            const auto name = line.find("] ");
            stack += (depth++ == 0 ? "" : " < ") +
                     line.substr(name == std::string::npos ? 0 : name + 2,
                                 line.find('+') == std::string::npos ? std::string::npos
                                                                     : line.find('+') - name - 2);
        }
        if (!stack.empty()) {
            hold.kernelStacks.insert(stack);
        }
    }

    void Watch() {
        // Ahead of ordinary threads where the system allows it (root), so it looks every
        // millisecond however busy the cores are.
        sched_param priority{};
        priority.sched_priority = 1;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
        constexpr auto kLook = std::chrono::milliseconds(1);
        bool held = false;
        bool signalled = false;
        Hold hold;
        std::pair<double, double> atStart;
        while (m_running.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(kLook);
            const auto now = Clock::now();
            const auto last =
                Clock::time_point(Clock::duration(m_lastHandled.load(std::memory_order_relaxed)));
            const bool watching = m_watching.load(std::memory_order_relaxed);
            if (held && (last > hold.from || !watching)) {
                hold.to = last > hold.from ? last : now;
                const auto atEnd = SchedStat();
                hold.runMs = (atEnd.first - atStart.first) / 1e6;
                hold.runQueueMs = (atEnd.second - atStart.second) / 1e6;
                if (m_stackTaken.load(std::memory_order_acquire)) {
                    char** names = ::backtrace_symbols(m_frames.data(), m_frameCount);
                    // The handler's own frame and the signal's trampoline first.
                    constexpr int kSkipped = 2;
                    for (int k = kSkipped; k < m_frameCount; ++k) {
                        hold.userStack.emplace_back(names != nullptr ? names[k] : "?");
                    }
                    ::free(names);
                }
                m_holds.push_back(hold);
                held = false;
            }
            if (!held && watching && now - last > kHeldAfter) {
                held = true;
                signalled = false;
                hold = Hold{};
                hold.from = last;
                atStart = SchedStat();
                m_stackTaken.store(false, std::memory_order_release);
            }
            if (held) {
                Sample(hold);
                if (!signalled && now - hold.from > kSignalAfter) {
                    signalled = true;
                    ::pthread_kill(m_thread, Signal());
                }
            }
        }
    }

    static inline WindowThreadHolds* s_self = nullptr;
    pthread_t m_thread;
    int m_tid;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_watching{false};
    std::atomic<Clock::rep> m_lastHandled{0};
    std::atomic<bool> m_stackTaken{false};
    std::array<void*, kMostFrames> m_frames{};
    int m_frameCount = 0;
    std::vector<Hold> m_holds;
    std::thread m_watcher;
};

}  // namespace varneska::bench

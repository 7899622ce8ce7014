#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "run/RunError.h"
#include "run/WorkAside.h"

namespace varneska {
namespace {

using namespace std::chrono_literals;

// A worker that works until it is asked to stop, and says that it was.
void UntilStopped(const std::stop_token& stop, std::atomic<int>& stopped) {
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(1ms);
    }
    ++stopped;
}

RunError Failure(int number) {
    return RunError(RunError::Code::DeviceIo, "part " + std::to_string(number));
}

// A worker that fails stops the others; the failure is thrown once every worker has returned.
TEST(WorkAside, FailureStopsTheOthersAndIsThrownOnceAllReturned) {
    std::atomic<int> stopped = 0;
    WorkAside work(3, [&](std::size_t index, const std::stop_token& stop) {
        if (index == 1) {
            std::this_thread::sleep_for(10ms);
            throw Failure(1);
        }
        UntilStopped(stop, stopped);
    });
    int calls = 0;
    try {
        work.AwaitAll([&calls] { ++calls; });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const RunError& error) {
        EXPECT_EQ(error.Path(), "part 1");
    }
    EXPECT_EQ(stopped, 2);
    EXPECT_GT(calls, 0) << "the caller was kept live meanwhile";
}

// Of several failures, the one of the lowest index is thrown: for parts of a text, the one
// nearest its start, which a reader from the start would have met first.
TEST(WorkAside, FailureOfTheLowestIndexIsThrown) {
    WorkAside work(3, [](std::size_t index, const std::stop_token&) {
        if (index == 0) {
            std::this_thread::sleep_for(30ms);  // fails last, whatever the others do
        }
        if (index != 1) {
            throw Failure(static_cast<int>(index));
        }
    });
    try {
        work.AwaitAll([] {});
        ADD_FAILURE() << "nothing was thrown";
    } catch (const RunError& error) {
        EXPECT_EQ(error.Path(), "part 0");
    }
}

// What the caller's function throws (the windows abandoning a run) leaves at once; the workers
// are stopped and joined as the helper goes.
TEST(WorkAside, ThrowWhileWaitingStopsAndJoinsTheWorkers) {
    struct Abandoned {};
    std::atomic<int> stopped = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        WorkAside work(
            2, [&](std::size_t, const std::stop_token& stop) { UntilStopped(stop, stopped); });
        work.AwaitAll([] { throw Abandoned{}; });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const Abandoned&) {
    }
    EXPECT_EQ(stopped, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The caller's function is called every 2 ms while the workers work, and not at all for work
// that is done at once.
TEST(WorkAside, CallsBackEveryTwoMillisecondsWhileItWaits) {
    int calls = 0;
    {
        WorkAside quick(1, [](std::size_t, const std::stop_token&) {});
        quick.AwaitAll([&calls] { ++calls; });
    }
    EXPECT_LE(calls, 1);
    // How many calls a wait holds depends on how the machine schedules the waiting thread, so
    // they are judged by the time that passed: some call while it waited, never two within
    // 2 ms of each other.
    std::vector<std::chrono::steady_clock::time_point> at;
    const auto start = std::chrono::steady_clock::now();
    WorkAside slow(1,
                   [](std::size_t, const std::stop_token&) { std::this_thread::sleep_for(60ms); });
    slow.AwaitAll([&at] { at.push_back(std::chrono::steady_clock::now()); });
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(at.empty());
    EXPECT_GE(at.front() - start, 2ms);
    for (std::size_t call = 1; call < at.size(); ++call) {
        EXPECT_GE(at[call] - at[call - 1], 2ms) << "call " << call;
    }
    EXPECT_LE(static_cast<std::int64_t>(at.size()), waited / 2ms);
}

// The threads this process's user has, everywhere on the system: what the kernel holds the
// process limit of the user against.
long ThreadsOfThisUser() {
    long threads = 0;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        long uid = -1;
        long count = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) == 0) {
                uid = std::stol(line.substr(4));
            } else if (line.rfind("Threads:", 0) == 0) {
                count = std::stol(line.substr(8));
            }
        }
        threads += uid == static_cast<long>(::getuid()) ? count : 0;
    }
    if (proc != nullptr) {
        ::closedir(proc);
    }
    return threads;
}

// A thread that cannot be started stops the workers already running, which would otherwise work
// on until they were done, and the failure is thrown.
TEST(WorkAside, ThreadThatCannotStartStopsThoseRunning) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may start threads beyond any limit";
    }
    std::atomic<int> stopped = 0;
    rlimit saved{};
    ::getrlimit(RLIMIT_NPROC, &saved);
    // Room for three more threads of this user, and not for eight.
    const rlimit tight{static_cast<rlim_t>(ThreadsOfThisUser() + 3), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &tight), 0);
    EXPECT_THROW(WorkAside(8, [&](std::size_t,
                                  const std::stop_token& stop) { UntilStopped(stop, stopped); }),
                 std::system_error);
    ::setrlimit(RLIMIT_NPROC, &saved);
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, 8);
}

}  // namespace
}  // namespace varneska

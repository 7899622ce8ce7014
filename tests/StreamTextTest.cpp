// The command line's streams as the run reads them: a pipe that stays silent is left within a
// tenth of a second of the stop, with the reader's worker joined; and a pipe whose writer goes
// away in the middle of a compressed member is a text cut short.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "run/PlotHost.h"
#include "run/PlotStream.h"
#include "run/RunError.h"
#include "text/StreamText.h"

namespace varneska {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif

// A host that stops its run, as the command line's does on Ctrl+C, from the moment stopAt passes.
class StoppingHost final : public PlotHost {
public:
    struct Stopped {};
    explicit StoppingHost(Clock::time_point stopAt) : m_stopAt(stopAt) {}
    void SetProgressMax(float) override {}
    void SetProgressValue(float) override {}
    void DoEvents() override {
        if (Clock::now() >= m_stopAt) {
            throw Stopped{};
        }
    }
    void ShowPlot() override {}
    void DrawCell(float, float, float, float, std::uint32_t) override {}
    Area ShownArea() const override { return {240, 240}; }
    bool NeedsEveryCharacter() const override { return false; }

private:
    Clock::time_point m_stopAt;
};

// How late a sleeping thread wakes on this machine while it lives: a thread that sleeps a
// millisecond at a time keeps the most it overslept. A loaded machine adds that much to every
// wait that ends in a wake-up, the reader's look at its pipe among them.
class WakeUpLateness {
public:
    WakeUpLateness()
        : m_sleeper([this](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  const Clock::time_point asked = Clock::now() + std::chrono::milliseconds(1);
                  std::this_thread::sleep_until(asked);
                  const auto late = (Clock::now() - asked).count();
                  if (late > m_most.load()) {
                      m_most.store(late);
                  }
              }
          }) {}
    // Stops the sleeper; the most it overslept.
    std::chrono::milliseconds StopAndTakeMost() {
        m_sleeper.request_stop();
        m_sleeper.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::duration(m_most.load()));
    }

private:
    std::atomic<Clock::rep> m_most = 0;
    std::jthread m_sleeper;  // last: it starts once the most is there
};

// Standard input replaced by the read end of a pipe for one test; the write end is the test's.
class PipeOnStandardInput {
public:
    PipeOnStandardInput() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        m_saved = ::dup(STDIN_FILENO);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        writeEnd = ends[1];
    }
    ~PipeOnStandardInput() {
        CloseWriter();
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }
    void Write(const std::string& bytes) const {
        ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void CloseWriter() {
        if (writeEnd >= 0) {
            ::close(writeEnd);
            writeEnd = -1;
        }
    }
    int writeEnd = -1;

private:
    int m_saved = -1;
};

std::string Gzipped(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(StreamText, StopWhileThePipeIsSilentEndsTheRunAtOnce) {
    for (const bool compressed : {false, true}) {
        PipeOnStandardInput pipe;
        // Some text, then nothing: the writer holds its end open and says no more.
        const std::string text = " 1  2  3 ";
        pipe.Write(compressed ? Gzipped(text).substr(0, 12) : text);
        const auto stream = StreamText::Open("-", nullptr);
        ASSERT_NE(stream, nullptr);
        const Clock::time_point stopAt = Clock::now() + std::chrono::milliseconds(200);
        StoppingHost host(stopAt);
        WakeUpLateness machine;
        EXPECT_THROW(PlotStream(*stream, host), StoppingHost::Stopped);
        const auto late =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt);
        // The reader's look at the pipe and the join, and what the machine's load added to the
        // wake-ups meanwhile, as a thread beside them saw it.
        const std::chrono::milliseconds wakeUpsLate = machine.StopAndTakeMost();
        EXPECT_LT(late.count(), 150 * kSlowdown + wakeUpsLate.count())
            << (compressed ? "compressed" : "plain") << ", wake-ups up to " << wakeUpsLate.count()
            << " ms late";
    }
}

TEST(StreamText, WriterGoneInTheMiddleOfAMemberIsACutShortText) {
    PipeOnStandardInput pipe;
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += " " + std::to_string(i % 997) + " ";
    }
    const std::string member = Gzipped(text);
    std::thread writer([&pipe, &member] {
        pipe.Write(member.substr(0, member.size() / 2));
        pipe.CloseWriter();
    });
    const auto stream = StreamText::Open("-", nullptr);
    StoppingHost host(Clock::time_point::max());
    try {
        PlotStream(*stream, host);
        ADD_FAILURE() << "a member cut short was read as a text";
    } catch (const RunError& error) {
        EXPECT_EQ(error.GetCode(), RunError::Code::InputPastEnd);
    }
    writer.join();
}

}  // namespace
}  // namespace varneska

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/DataText.h"
#include "run/PlotRun.h"
#include "run/PlotStream.h"
#include "run/RangePass.h"
#include "run/RunError.h"
#include "run/TextSource.h"
#include "tests/Fields.h"
#include "tests/ForcedSimd.h"
#include "tests/RecordingHost.h"
#include "tests/ReferenceRun.h"
#include "tests/RowName.h"
#include "tests/TextFile.h"

namespace varneska {
namespace {

namespace fs = std::filesystem;
using test::Cell;
using test::RecordingHost;
using Kind = RecordingHost::Kind;

class PlotRunTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("varneska-run-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }
    std::string Folder() const { return m_folder.string(); }

    fs::path m_folder;
};

std::string SevenFields(std::size_t count) {
    return test::RepeatedFields("7", count);
}

TEST_F(PlotRunTest, FourHundredFieldsMakeTheWholeRun) {
    Write("sevens.txt", SevenFields(400));
    RecordingHost host;
    PlotRun(Folder(), "sevens.txt", host, test::ForcedSimd::Settings());

    const auto& calls = host.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, Kind::ProgressMax);
    EXPECT_EQ(calls.front().value, 1220.0f);

    // Every progress value comes right after its DoEvents, and none passes the length.
    std::size_t shows = 0;
    std::size_t showAt = 0;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].kind == Kind::ProgressValue) {
            ASSERT_EQ(calls[i - 1].kind, Kind::Events) << "call " << i;
            EXPECT_LE(calls[i].value, 1200.0f);
        }
        if (calls[i].kind == Kind::Events) {
            ASSERT_LT(i + 1, calls.size()) << "the last call is a DoEvents without its value";
            ASSERT_EQ(calls[i + 1].kind, Kind::ProgressValue) << "call " << i;
        }
        if (calls[i].kind == Kind::Show) {
            ++shows;
            showAt = i;
        }
    }
    ASSERT_EQ(shows, 1u);
    // The plot window is shown between the passes: nothing is drawn before it.
    for (std::size_t i = 0; i < showAt; ++i) {
        EXPECT_NE(calls[i].kind, Kind::Draw);
    }
    // Each pass takes "7 " of every field but the last, whose space stands at the last position.
    const std::vector<float> values = host.ProgressValues();
    ASSERT_EQ(values.size(), 2u * 799u);
    EXPECT_EQ(values[0], 3.0f);
    EXPECT_EQ(values[798], 1200.0f);  // end of the range pass
    EXPECT_EQ(values[799], 3.0f);     // the raster pass starts over
    EXPECT_EQ(values.back(), 1200.0f);

    const std::vector<Cell> cells = host.Cells();
    ASSERT_EQ(cells.size(), 219u);
    EXPECT_EQ(cells.front(), (Cell{2, 1, 4, 2, 124u * 0x010101u}));
    EXPECT_EQ(cells.back(), (Cell{198, 3, 200, 4, 124u * 0x010101u}));
}

TEST_F(PlotRunTest, EmptyFileShowsAnEmptyPlot) {
    Write("empty.txt", "");
    RecordingHost host;
    PlotRun(Folder(), "empty.txt", host, test::ForcedSimd::Settings());
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].kind, Kind::ProgressMax);
    EXPECT_EQ(host.calls[0].value, 20.0f);
    EXPECT_EQ(host.calls[1].kind, Kind::Show);
}

TEST_F(PlotRunTest, OneCharacterFileTakesNoCharacter) {
    Write("one.txt", "5");
    RecordingHost host;
    PlotRun(Folder(), "one.txt", host, test::ForcedSimd::Settings());
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].value, 21.0f);
    EXPECT_EQ(host.calls[1].kind, Kind::Show);
}

TEST_F(PlotRunTest, FolderWithClosingSeparatorStillOpens) {
    // A root folder already ends in a separator, so the composed path has two in a row.
    Write("sevens.txt", SevenFields(70));
    RecordingHost host;
    PlotRun(Folder() + "/", "sevens.txt", host, test::ForcedSimd::Settings());
    EXPECT_EQ(host.Cells().size(), 9u);
}

TEST_F(PlotRunTest, NameThatIsNotUtf8StillOpens) {
    const std::string name = "\xff\xfe data.txt";
    Write(name, SevenFields(62));
    RecordingHost host;
    PlotRun(Folder(), name, host, test::ForcedSimd::Settings());
    EXPECT_EQ(host.Cells().size(), 1u);
}

TEST_F(PlotRunTest, FileLongerThanSixteenBitsIsScannedToItsEnd) {
    Write("long.txt", SevenFields(20000));  // 60,000 characters
    RecordingHost host;
    PlotRun(Folder(), "long.txt", host, test::ForcedSimd::Settings());
    EXPECT_EQ(host.ProgressValues().back(), 60000.0f);
}

// A host as the main window is: it takes the progress in stretches, shows 240 x 240 pixels and
// needs no character reported in order, so the range pass runs on workers and the raster pass
// reads no further than the picture.
class StretchHost : public PlotHost {
public:
    void SetProgressMax(float max) override { maxima.push_back(max); }
    void SetProgressValue(float) override { ADD_FAILURE() << "values come in stretches"; }
    void DoEvents() override { ++events; }
    void ShowPlot() override {
        rangeEnd = last;
        last = 0;
    }
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override {
        cells.push_back({x1, y1, x2, y2, colour});
    }
    void Progress(std::uint64_t first, std::uint64_t to) override {
        EXPECT_LE(first, to);
        EXPECT_GT(to, last) << "stretches rise within a pass";
        last = to;
    }
    Area ShownArea() const override { return {240, 240}; }
    bool NeedsEveryCharacter() const override { return false; }

    std::vector<float> maxima;
    std::vector<Cell> cells;
    std::uint64_t rangeEnd = 0;
    std::uint64_t last = 0;
    int events = 0;
};

// Fields of every shape, integers, decimals and exponents with E and D, signed, with a CR LF after
// every 120th.
std::string MixedFields(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += i % 120 == 0 ? "\r\n" : "";
        text += " " + std::to_string(i * 37 % 1000) + "." + std::to_string(i % 97) + "E-" +
                std::to_string(i % 4) + " -" + std::to_string(i % 13) + "D1 ";
    }
    return text;
}

std::string Repeated(const std::string& piece, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += piece;
    }
    return text;
}

// A row's text is made by the test that uses it: made with the table, every test program of the
// suite would build the long ones at its start.
struct TextCase {
    const char* name;
    std::string (*make)();
};

void PrintTo(const TextCase& row, std::ostream* out) {
    *out << row.name;
}

// A high byte, a tab, a comma, a NUL and a number beyond the range of a double.
constexpr char kOddBytes[] = "\xff 1\t2  3,4 \0 9e9999 ";

std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// A text that comes once, as a pipe gives it: in reads of a few characters each, so a piece is
// filled by several, and the reads' sizes do not follow the pieces'.
class PipedText final : public TextSource {
public:
    explicit PipedText(std::string text) : m_text(std::move(text)) {}
    std::size_t Read(char* bytes, std::size_t size, const std::stop_token&) override {
        const std::size_t count = std::min({size, m_text.size() - m_at, m_at % 5 + 1});
        std::memcpy(bytes, m_text.data() + m_at, count);
        m_at += count;
        return count;
    }
    const std::string& Path() const noexcept override { return m_path; }
    FileIdentity Identity() const noexcept override { return {}; }

private:
    std::string m_text;
    std::size_t m_at = 0;
    std::string m_path = "-";
};

class PiecesAndWorkers : public testing::TestWithParam<TextCase> {};

// However the text is read, in pieces of any size down to one character with tokens across their
// borders, and however it is divided among workers, a run gives the scale, the cells and each
// pass's last progress value that a plain reading of the whole text gives, to the bit; and a host
// with only the five operations gets every call of it, in order.
TEST_P(PiecesAndWorkers, GiveWhatTheWholeTextGives) {
    const std::string text = GetParam().make();
    const test::Reference reference = test::ReferenceRun(text);
    const test::TextFile file(text);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    std::size_t{64}, std::size_t{4096}, RunSettings{}.piece}) {
        RunSettings settings = test::ForcedSimd::Settings();
        settings.piece = piece;
        settings.parallelFrom = 0;  // workers even for a text of a few characters
        settings.probe = 256;
        RecordingHost everyCharacter;
        PlotRun(file.Folder(), file.Name(), everyCharacter, settings);
        EXPECT_TRUE(everyCharacter.WithoutWaits() == reference.calls) << "pieces of " << piece;
        // Read once, as a stream whose length is known only at its end.
        PipedText piped(text);
        StretchHost streamed;
        PlotStream(piped, streamed, settings);
        EXPECT_EQ(streamed.rangeEnd, reference.rangeEnd) << "streamed, pieces of " << piece;
        EXPECT_EQ(streamed.last, reference.rasterEnd) << "streamed, pieces of " << piece;
        EXPECT_TRUE(streamed.cells == test::ShownCells(reference.cells))
            << "streamed, pieces of " << piece;
        EXPECT_EQ(streamed.maxima, std::vector<float>{static_cast<float>(text.size() + 20)});
        for (const unsigned workers : {1u, 2u, 3u, 7u}) {
            settings.workers = workers;
            const std::string where =
                "pieces of " + std::to_string(piece) + ", " + std::to_string(workers) + " workers";
            StretchHost range;
            std::uint64_t rasterEnd = 0;
            const PlotScale scale =
                RangePass(DataText::Open(file.Path(), piece), range, settings, &rasterEnd);
            EXPECT_EQ(Bits(scale.Minimum), Bits(reference.scale.Minimum)) << where;
            EXPECT_EQ(Bits(scale.Maximum), Bits(reference.scale.Maximum)) << where;
            EXPECT_EQ(Bits(scale.Ratio), Bits(reference.scale.Ratio)) << where;
            EXPECT_EQ(range.last, reference.rangeEnd) << where;
            EXPECT_EQ(rasterEnd, reference.rasterEnd) << where;

            // The raster pass reads the text again, or paints the values one walk kept.
            for (const bool keep : {false, true}) {
                settings.keepValues = keep;
                const std::string how = where + (keep ? ", values kept" : ", read twice");
                StretchHost stretches;
                PlotRun(file.Folder(), file.Name(), stretches, settings);
                EXPECT_EQ(stretches.rangeEnd, reference.rangeEnd) << how;
                EXPECT_EQ(stretches.last, reference.rasterEnd) << how;
                EXPECT_TRUE(stretches.cells == test::ShownCells(reference.cells)) << how;
                EXPECT_EQ(stretches.maxima,
                          std::vector<float>{static_cast<float>(text.size() + 20)});
            }
        }
    }
}

// "1 9 1 9 ...": the walk from 1 takes the ones, the walk from 2 the nines, and the two never
// meet; lead characters before it shift which walk takes which.
template <int kLead>
std::string OnesAndNines() {
    return std::string(kLead, ' ') + Repeated("1 9 ", 3000);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PiecesAndWorkers,
    testing::Values(
        TextCase{"Empty", [] { return std::string(); }},
        TextCase{"OneCharacter", [] { return std::string("5"); }},
        TextCase{"OddBytes", [] { return std::string(kOddBytes, sizeof kOddBytes - 1); }},
        TextCase{"MixedFields", [] { return MixedFields(12000); }},
        TextCase{"OnesAndNinesLeadZero", OnesAndNines<0>},
        TextCase{"OnesAndNinesLeadOne", OnesAndNines<1>},
        TextCase{"OnesAndNinesLeadTwo", OnesAndNines<2>},
        TextCase{"OnesAndNinesLeadThree", OnesAndNines<3>},
        TextCase{"CrLfLines", [] { return Repeated(" 12.5  3.25  7 \r\n", 6000); }},
        TextCase{
            "WideNumbers",
            [] { return Repeated(" 123456789.123456789E+5  0.000000000000000000001 ", 6000); }},
        TextCase{"NegativeFields", [] { return Repeated("-3.5 -7 -0.25 -12E1 ", 6000); }},
        TextCase{
            "TokenAcrossEveryBorder",
            [] { return " 5 " + std::string(5000, '\t') + "700 " + Repeated(" -2  9 ", 3000); }},
        TextCase{"NegativeZeroBeforeZero",
                 [] { return Repeated(" -0 ", 3000) + Repeated(" 0 ", 3000); }},
        TextCase{"NoSpace", [] { return std::string(5000, '9'); }},
        // Past the values kept (the spaces' empty tokens), a text of whole pieces of 4096 whose
        // last character is the space after a token of 64 that starts in the block before: the
        // walk on the blocks' masks would take that space, which the scanner never takes.
        TextCase{"LastCharacterClosesAToken",
                 [] {
                     std::string text = std::string(30000, ' ') + Repeated("  7", 3000);
                     text.append((4096 - (text.size() + 68) % 4096) % 4096 + 3, ' ');
                     return text + "1." + std::string(61, '0') + "1 ";
                 }},
        // The extremes once each, past the values kept and inside a piece's full blocks, where only
        // the walk on the masks meets them: the cells shown are greyed by them.
        TextCase{
            "ExtremesOnlyPastTheValuesKept",
            [] { return Repeated(" 3  4 ", 90000) + "   12   -5   " + Repeated(" 3  4 ", 6000); }},
        // The rows of the picture end in the spaces; the fields after them lie below it.
        TextCase{"BelowThePicture",
                 [] { return std::string(30000, ' ') + Repeated(" 7  8 ", 3000); }}),
    test::RowName{});

// A walk that keeps the picture's values reads the value of a token whose place no cell shows
// (row 0, every even row, the columns past the width) only where it may move the scale. Whatever
// the picture's size, and wherever the extremes lie, the cells are those a second read paints,
// from a file or a stream.
TEST(KeptValues, PaintWhatASecondReadPaints) {
    // Token k lies in row 0 below 61, then in row 1 + (k - 61) / 120, column (k - 61) % 120.
    const auto place = [](std::size_t row, std::size_t column) {
        return row == 0 ? column : 61 + 120 * (row - 1) + column;
    };
    struct Extreme {
        const char* where;
        std::size_t token;
        const char* text;
    };
    const Extreme extremes[] = {
        {"row 0", place(0, 5), "9999"},
        {"an even row, negative", place(2, 30), "-8888.5"},
        {"the last column of a painted row", place(1, 119), "7.777E4"},
        {"past a narrow picture's columns", place(3, 3), "-123456"},
        {"a painted place", place(3, 0), "0.5"},
    };
    const PlotHost::Area areas[] = {{240, 240}, {9, 7}, {7, 9}, {3, 4}, {2, 5}, {1, 3}, {0, 240}};
    for (const Extreme& extreme : extremes) {
        std::string text;
        for (std::size_t k = 0; k < 1500; ++k) {
            text += k == extreme.token ? std::string(extreme.text)
                                       : std::to_string(k % 50) + "." + std::to_string(k % 7);
            text += "  ";
        }
        const test::TextFile file(text);
        for (const PlotHost::Area area : areas) {
            struct AreaHost : StretchHost {
                Area area;
                Area ShownArea() const override { return area; }
            };
            const std::string where = std::string(extreme.where) + ", " +
                                      std::to_string(area.width) + " x " +
                                      std::to_string(area.height);
            RunSettings settings = test::ForcedSimd::Settings();
            settings.workers = 1;
            AreaHost twice;
            twice.area = area;
            PlotRun(file.Folder(), file.Name(), twice, settings);
            settings.keepValues = true;
            AreaHost kept;
            kept.area = area;
            PlotRun(file.Folder(), file.Name(), kept, settings);
            EXPECT_TRUE(kept.cells == twice.cells) << where;
            EXPECT_EQ(kept.last, twice.last) << where;
            PipedText piped(text);
            AreaHost streamed;
            streamed.area = area;
            PlotStream(piped, streamed, settings);
            EXPECT_TRUE(streamed.cells == twice.cells) << where << ", streamed";
        }
    }
}

// How many bytes this process has read so far, by the kernel's count.
std::uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t count = 0;
    while (io >> name >> count) {
        if (name == "rchar:") {
            return count;
        }
    }
    return 0;
}

// What the host throws during the range pass on workers stops them and joins them before it
// leaves the run.
TEST(RangeOnWorkers, ThrowFromTheHostStopsAndJoinsTheWorkers) {
    const test::TextFile file(MixedFields(std::size_t{32} << 20));
    struct Abandoned {};
    struct AbandoningHost : StretchHost {
        void DoEvents() override { Abandon(); }
        void Progress(std::uint64_t, std::uint64_t) override { Abandon(); }
        void Abandon() {
            readWhenThrown = BytesReadSoFar();
            throw Abandoned{};
        }
        std::uint64_t readWhenThrown = 0;
    } host;
    RunSettings settings = test::ForcedSimd::Settings();
    settings.workers = 2;
    settings.piece = std::size_t{64} << 10;  // a short look, even in the sanitizers' builds
    const DataText text = DataText::Open(file.Path(), settings.piece);
    EXPECT_THROW(RangePass(text, host, settings), Abandoned);
    // The workers stopped soon after the throw, not at the end of their parts: by the bytes read
    // after it, which the sanitizers' builds do not change as they change the time taken. Each
    // worker's part is half the file; a quarter of it is read after the throw only where the
    // workers went on.
    EXPECT_GT(host.readWhenThrown, 0u) << "/proc/self/io tells no bytes read";
    const std::uint64_t readAfter = BytesReadSoFar() - host.readWhenThrown;
    EXPECT_LT(readAfter, std::uint64_t{32} << 20 >> 2) << "bytes read after the throw";
}

// The files this process has open, by the paths they were opened as.
std::vector<std::string> OpenFiles() {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        paths.push_back(fs::read_symlink(entry.path(), error).string());
    }
    return paths;
}

long Count(const std::vector<std::string>& paths, const std::string& path) {
    return std::count(paths.begin(), paths.end(), path);
}

struct ChangeCase {
    const char* name;
    bool everyCharacter;      // the host, the five operations only or as the main window is
    bool whileRanging;        // the change comes before the range pass, or between the passes
    long newLength;           // what the file is cut to, or -1 for twice as long
    unsigned workers = 2;     // 1: the range pass reads the whole text in one walk
    bool keepValues = false;  // that walk keeps the values the picture shows
};

void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class FileChangedDuringTheRun : public testing::TestWithParam<ChangeCase> {};

// The file stays open while the scans read it, once, and is closed on every way out. Cut short
// meanwhile, the run stops where a scan meets its new end, as error 62; grown, it is plotted at
// the length it had when it was opened. A text the range pass read in one walk that kept its
// values, for a host that needs no character in order, is not read again: cut after that pass, it
// is plotted as it was.
TEST_P(FileChangedDuringTheRun, StopsAtTheNewEndOrKeepsTheOldLength) {
    const ChangeCase& row = GetParam();
    const fs::path folder =
        fs::temp_directory_path() / ("varneska-change-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / row.name).string();
    const std::string text = MixedFields(std::size_t{1} << 20);
    { std::ofstream(path, std::ios::binary) << text; }

    struct ChangingHost : StretchHost {
        const ChangeCase* row = nullptr;
        std::string path;
        bool everyCharacter = false;
        long openedOnce = 0;
        void Change() {
            openedOnce = Count(OpenFiles(), path);
            if (row->newLength >= 0) {
                fs::resize_file(path, static_cast<std::uintmax_t>(row->newLength));
            } else {
                std::ofstream(path, std::ios::binary | std::ios::app) << MixedFields(1 << 20);
            }
        }
        void SetProgressMax(float max) override {
            StretchHost::SetProgressMax(max);
            if (row->whileRanging) {
                Change();
            }
        }
        void ShowPlot() override {
            StretchHost::ShowPlot();
            if (!row->whileRanging) {
                Change();
            }
        }
        void SetProgressValue(float value) override { last = static_cast<std::uint64_t>(value); }
        void Progress(std::uint64_t first, std::uint64_t to) override {
            if (everyCharacter) {
                PlotHost::Progress(first, to);
            } else {
                StretchHost::Progress(first, to);
            }
        }
        Area ShownArea() const override { return everyCharacter ? Area{} : Area{240, 240}; }
        bool NeedsEveryCharacter() const override { return everyCharacter; }
    } host;
    host.row = &row;
    host.path = path;
    host.everyCharacter = row.everyCharacter;
    RunSettings settings = test::ForcedSimd::Settings();
    settings.piece = 4096;  // the head is short, so the scans read the rest as they go
    settings.workers = row.workers;
    settings.keepValues = row.keepValues;
    settings.parallelFrom = 0;
    const bool plottedAsRead = row.newLength == -1 || (row.keepValues && row.workers == 1 &&
                                                       !row.everyCharacter && !row.whileRanging);
    const long openBefore = Count(OpenFiles(), path);
    try {
        PlotRun(folder.string(), row.name, host, settings);
        EXPECT_TRUE(plottedAsRead) << "the run did not meet the new end";
        const test::Reference reference = test::ReferenceRun(text);
        EXPECT_EQ(host.last, reference.rasterEnd) << "plotted at the length it had";
        if (!row.everyCharacter) {
            EXPECT_TRUE(host.cells == test::ShownCells(reference.cells));
        }
    } catch (const RunError& error) {
        EXPECT_FALSE(plottedAsRead) << error.what();
        EXPECT_EQ(error.GetCode(), RunError::Code::InputPastEnd) << error.what();
        EXPECT_EQ(error.Path(), path);
    }
    EXPECT_EQ(host.openedOnce, 1);
    EXPECT_EQ(Count(OpenFiles(), path), openBefore) << "closed on the way out";
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangedDuringTheRun,
    testing::Values(ChangeCase{"CutBeforeTheWorkers", false, true, 100000},
                    ChangeCase{"CutBeforeTheInOrderScan", true, true, 100000},
                    ChangeCase{"CutBeforeThePicture", false, false, 3000},
                    ChangeCase{"CutBeforeTheRasterScan", true, false, 100000},
                    ChangeCase{"CutToNothing", false, true, 0},
                    ChangeCase{"GrownBeforeTheWorkers", false, true, -1},
                    ChangeCase{"GrownBeforeTheRasterScan", true, false, -1},
                    ChangeCase{"CutAfterOneWalk", false, false, 3000, 1},
                    ChangeCase{"CutAfterOneWalkThatKept", false, false, 3000, 1, true},
                    ChangeCase{"CutDuringOneWalkThatKeeps", false, true, 100000, 1, true}),
    test::RowName{});

// The memory this process has in use, in KiB.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A file of any size is plotted in a few megabytes: a run holds the pieces its scans stand on,
// never the text. Here 256 MiB without a space but near the end, one token as long as the file.
TEST_F(PlotRunTest, LongFileTakesAFewMegabytes) {
    const fs::path path = m_folder / "long.txt";
    { std::ofstream(path, std::ios::binary) << std::string(1000, '7'); }
    fs::resize_file(path, std::uintmax_t{256} << 20);  // the rest reads as NUL characters
    { std::ofstream(path, std::ios::binary | std::ios::app) << Repeated(" 7  8 ", 1000); }
    struct MeasuringHost : StretchHost {
        long start = ResidentKilobytes();
        long most = 0;
        void Look() { most = std::max(most, ResidentKilobytes() - start); }
        void DoEvents() override { Look(); }
        void Progress(std::uint64_t first, std::uint64_t to) override {
            Look();
            StretchHost::Progress(first, to);
        }
    } host;
    PlotRun(Folder(), "long.txt", host, test::ForcedSimd::Settings());
    EXPECT_GT(host.last, std::uint64_t{256} << 20);
    EXPECT_LT(host.most, 64 * 1024) << "KiB above the start";
    std::printf("at most %ld KiB above the start of the run\n", host.most);
}

// What DoEvents throws while the run awaits its workers (the windows abandoning it) leaves the
// run with the workers joined and the file closed.
TEST_F(PlotRunTest, ThrowFromDoEventsLeavesTheRunWithTheFileClosed) {
    Write("fields.txt", MixedFields(std::size_t{16} << 20));
    const std::string path = Folder() + "/fields.txt";
    struct Abandoned {};
    struct AbandoningHost : StretchHost {
        void DoEvents() override { throw Abandoned{}; }
        void Progress(std::uint64_t, std::uint64_t) override { throw Abandoned{}; }
    } host;
    EXPECT_THROW(PlotRun(Folder(), "fields.txt", host, test::ForcedSimd::Settings()), Abandoned);
    EXPECT_EQ(Count(OpenFiles(), path), 0);
    EXPECT_EQ(host.cells.size(), 0u);
}

// In the address sanitizer's build the room of a piece past what its last read put there is out
// of bounds: a scan that read past the end of the short last piece would otherwise read the bytes
// of the piece before, inside the room, and nothing would catch it.
TEST(DataTextPieces, PastWhatWasReadIsOutOfBoundsUnderTheSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::TextFile file("0123456789");
    const DataText text = DataText::Open(file.Path(), 4);
    const std::unique_ptr<char[]> piece = text.NewPiece(8);
    text.Read(1, piece.get(), 8);
    text.Read(9, piece.get(), 2);
    EXPECT_EQ(std::string_view(piece.get(), 2), "89");
    EXPECT_DEATH(
        {
            const volatile char* past = piece.get() + 2;
            std::fprintf(stderr, "%c", *past);
        },
        "heap-buffer-overflow|use-after-poison");
#else
    GTEST_SKIP() << "the address sanitizer's build marks the room";
#endif
}

// The progress maximum is the length and its margin of 20, rounded once to single precision,
// for every length a file can have: the largest (2^63 - 1, a sparse file where the file system
// allows one) included. The host abandons the run as soon as it has the maximum.
struct MaximumCase {
    const char* name;
    std::uint64_t length;
    float maximum;
};

void PrintTo(const MaximumCase& row, std::ostream* out) {
    *out << row.name;
}

class ProgressMaximum : public testing::TestWithParam<MaximumCase> {};

TEST_P(ProgressMaximum, IsTheLengthAndItsMarginRoundedOnce) {
    const MaximumCase& row = GetParam();
    // In memory where the system has a folder there: a sparse file of any length, and no disk.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path path = base / ("varneska-maximum-" + std::to_string(::getpid()));
    { std::ofstream create(path, std::ios::binary); }
    if (::truncate(path.c_str(), static_cast<off_t>(row.length)) != 0) {
        const int error = errno;
        fs::remove(path);
        ASSERT_EQ(error, EFBIG);
        GTEST_SKIP() << "the file system of " << base << " holds no file this long";
    }
    struct Abandoned {};
    struct MaximumHost : StretchHost {
        void SetProgressMax(float max) override {
            maxima.push_back(max);
            throw Abandoned{};
        }
    } host;
    EXPECT_THROW(PlotRun(path.parent_path().string(), path.filename().string(), host,
                         test::ForcedSimd::Settings()),
                 Abandoned);
    fs::remove(path);
    ASSERT_EQ(host.maxima.size(), 1u);
    EXPECT_EQ(host.maxima[0], row.maximum);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ProgressMaximum,
    testing::Values(MaximumCase{"Empty", 0, 20.0f}, MaximumCase{"OneCharacter", 1, 21.0f},
                    // From 2^24 on a float's step is 2: 16,777,237 rounds to even.
                    MaximumCase{"PastTheExactFloats", (std::uint64_t{1} << 24) + 1, 16777236.0f},
                    MaximumCase{"LargestAFileCanBe", (std::uint64_t{1} << 63) - 1, 0x1p63f}),
    test::RowName{});

struct FailureCase {
    const char* name;
    // Makes the thing to open inside the test folder; returns the folder and the file name.
    std::pair<std::string, std::string> (*make)(const fs::path& folder);
    RunError::Code code;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class PlotRunFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PlotRunFailure, FailsBeforeAnyHostCallWithNumberAndPath) {
    const FailureCase& row = GetParam();
    const fs::path folder = fs::temp_directory_path() /
                            ("varneska-fail-" + std::to_string(::getpid()) + "-" + row.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto [folderPath, fileName] = row.make(folder);

    RecordingHost host;
    const auto started = std::chrono::steady_clock::now();
    try {
        PlotRun(folderPath, fileName, host, test::ForcedSimd::Settings());
        ADD_FAILURE() << "the run did not fail";
    } catch (const RunError& error) {
        EXPECT_EQ(error.GetCode(), row.code) << error.what();
        EXPECT_EQ(error.Number(), static_cast<int>(row.code));
        EXPECT_NE(std::string(error.what()).find(folderPath + "/" + fileName), std::string::npos)
            << error.what();
    }
    // Refused at once: nothing may wait for a writer or a device. While the worker opens the
    // file the windows may have handled their events, and nothing else has happened.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(host.calls.empty());
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PlotRunFailure,
    testing::Values(
        FailureCase{"MissingFile",
                    [](const fs::path& folder) {
                        return std::pair{folder.string(), std::string("missing.txt")};
                    },
                    RunError::Code::FileNotFound},
        FailureCase{"MissingFolder",
                    [](const fs::path& folder) {
                        return std::pair{(folder / "gone").string(), std::string("data.txt")};
                    },
                    RunError::Code::PathNotFound},
        FailureCase{"FileOnTheWayToTheFolder",
                    [](const fs::path& folder) {
                        std::ofstream(folder / "plain") << "x";
                        return std::pair{(folder / "plain").string(), std::string("data.txt")};
                    },
                    RunError::Code::PathNotFound},
        FailureCase{"FolderNamedAsFile",
                    [](const fs::path& folder) {
                        fs::create_directory(folder / "sub");
                        return std::pair{folder.string(), std::string("sub")};
                    },
                    RunError::Code::PathFileAccess},
        FailureCase{"FifoWithoutWriter",
                    [](const fs::path& folder) {
                        ::mkfifo((folder / "pipe").c_str(), 0600);
                        return std::pair{folder.string(), std::string("pipe")};
                    },
                    RunError::Code::PathFileAccess},
        FailureCase{"Socket",
                    [](const fs::path& folder) {
                        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                        sockaddr_un address{};
                        address.sun_family = AF_UNIX;
                        const std::string path = (folder / "sock").string();
                        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                        ::close(fd);
                        return std::pair{folder.string(), std::string("sock")};
                    },
                    RunError::Code::PathFileAccess},
        FailureCase{"CharacterDevice",
                    [](const fs::path&) {
                        return std::pair{std::string("/dev"), std::string("null")};
                    },
                    RunError::Code::PathFileAccess},
        FailureCase{"DanglingLink",
                    [](const fs::path& folder) {
                        fs::create_symlink(folder / "nowhere", folder / "link");
                        return std::pair{folder.string(), std::string("link")};
                    },
                    RunError::Code::FileNotFound}),
    test::RowName{});

TEST_F(PlotRunTest, UnreadableFileIsPermissionDenied) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    Write("secret.txt", " 1 ");
    fs::permissions(m_folder / "secret.txt", fs::perms::none);
    RecordingHost host;
    try {
        PlotRun(Folder(), "secret.txt", host, test::ForcedSimd::Settings());
        ADD_FAILURE() << "the run did not fail";
    } catch (const RunError& error) {
        EXPECT_EQ(error.GetCode(), RunError::Code::PermissionDenied);
    }
}

struct ErrnoCase {
    const char* name;
    int error;
    RunError::Code code;
};

void PrintTo(const ErrnoCase& row, std::ostream* out) {
    *out << row.name;
}

class RunErrorFromErrno : public testing::TestWithParam<ErrnoCase> {};

// The file read and the folder listings both map a failed call through this one table, so a
// path fails with the same number wherever it is met. The rows are the causes no test machine
// can bring about (a server gone, a device without its medium); the ones it can (a missing
// file, a folder as a file, a full or read-only disk, a name too long) are met for real by the
// tests above and by the command line's table. Anything else is 51, with the system's words.
TEST_P(RunErrorFromErrno, GivesOneNumberPerCause) {
    const ErrnoCase& row = GetParam();
    const RunError error = RunError::FromErrno(row.error, "/some/path");
    EXPECT_EQ(error.GetCode(), row.code);
    EXPECT_EQ(error.Path(), "/some/path");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RunErrorFromErrno,
    testing::Values(ErrnoCase{"NotPermitted", EPERM, RunError::Code::PermissionDenied},
                    ErrnoCase{"NoMemory", ENOMEM, RunError::Code::OutOfMemory},
                    ErrnoCase{"DeviceFailed", EIO, RunError::Code::DeviceIo},
                    ErrnoCase{"NoMedium", ENOMEDIUM, RunError::Code::DeviceIo},
                    ErrnoCase{"QuotaFull", EDQUOT, RunError::Code::DiskFull},
                    ErrnoCase{"SocketOpenedAsFile", ENXIO, RunError::Code::PathFileAccess},
                    ErrnoCase{"LinkLoop", ELOOP, RunError::Code::PathFileAccess},
                    ErrnoCase{"ServerGone", ENOTCONN, RunError::Code::DeviceUnavailable},
                    ErrnoCase{"StaleFileHandle", ESTALE, RunError::Code::DeviceUnavailable},
                    ErrnoCase{"HostDown", EHOSTDOWN, RunError::Code::DeviceUnavailable},
                    ErrnoCase{"HostUnreachable", EHOSTUNREACH, RunError::Code::DeviceUnavailable},
                    ErrnoCase{"DeviceGone", ENODEV, RunError::Code::DeviceUnavailable},
                    ErrnoCase{"ServerTimedOut", ETIMEDOUT, RunError::Code::DeviceUnavailable},
                    ErrnoCase{"TooManyOpenFiles", EMFILE, RunError::Code::TooManyFiles},
                    ErrnoCase{"TooManyFilesOnTheSystem", ENFILE, RunError::Code::TooManyFiles},
                    ErrnoCase{"AnythingElse", EOVERFLOW, RunError::Code::Internal}),
    test::RowName{});

TEST(RunError, DescriptionNamesWordsAndPath) {
    const RunError error(RunError::Code::FileNotFound, "/data/a.txt");
    EXPECT_STREQ(error.what(), "File not found: /data/a.txt");
    EXPECT_EQ(error.Number(), 53);
    EXPECT_STREQ(RunError(RunError::Code::OutOfMemory, "").what(), "Out of memory");
    EXPECT_STREQ(RunError::FromErrno(ENOTCONN, "/share/a.txt").what(),
                 "Device unavailable: /share/a.txt");
    EXPECT_EQ(RunError::FromErrno(EMFILE, "").Number(), 67);
}

}  // namespace
}  // namespace varneska

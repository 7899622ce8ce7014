#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/PlotRun.h"
#include "run/TokenScanner.h"
#include "tests/Fields.h"
#include "tests/RecordingHost.h"
#include "tests/RowName.h"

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
    PlotRun(Folder(), "sevens.txt", host);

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
    PlotRun(Folder(), "empty.txt", host);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].kind, Kind::ProgressMax);
    EXPECT_EQ(host.calls[0].value, 20.0f);
    EXPECT_EQ(host.calls[1].kind, Kind::Show);
}

TEST_F(PlotRunTest, OneCharacterFileTakesNoCharacter) {
    Write("one.txt", "5");
    RecordingHost host;
    PlotRun(Folder(), "one.txt", host);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].value, 21.0f);
    EXPECT_EQ(host.calls[1].kind, Kind::Show);
}

TEST_F(PlotRunTest, FolderWithClosingSeparatorStillOpens) {
    // A root folder already ends in a separator, so the composed path has two in a row.
    Write("sevens.txt", SevenFields(70));
    RecordingHost host;
    PlotRun(Folder() + "/", "sevens.txt", host);
    EXPECT_EQ(host.Cells().size(), 9u);
}

TEST_F(PlotRunTest, NameThatIsNotUtf8StillOpens) {
    const std::string name = "\xff\xfe data.txt";
    Write(name, SevenFields(62));
    RecordingHost host;
    PlotRun(Folder(), name, host);
    EXPECT_EQ(host.Cells().size(), 1u);
}

TEST_F(PlotRunTest, FileLongerThanSixteenBitsIsScannedToItsEnd) {
    Write("long.txt", SevenFields(20000));  // 60,000 characters
    RecordingHost host;
    PlotRun(Folder(), "long.txt", host);
    EXPECT_EQ(host.ProgressValues().back(), 60000.0f);
}

class ReadThenAsInMemory : public testing::TestWithParam<std::size_t> {};

// While a file is opened and read, the windows handle their events every 2 ms, before the run's
// first call of its own; after the read the run makes exactly the calls it makes on the same
// text in memory. A small file is in long before the first 2 ms are up.
TEST_P(ReadThenAsInMemory, DoEventsWhileReadThenTheCallsOfARunInMemory) {
    const std::string text = SevenFields(GetParam());
    const fs::path folder =
        fs::temp_directory_path() / ("varneska-read-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    { std::ofstream(folder / "pieces.txt", std::ios::binary) << text; }
    RecordingHost host;
    PlotRun(folder.string(), "pieces.txt", host);
    fs::remove_all(folder);
    RecordingHost inMemory;
    PlotDataText(text, inMemory);
    EXPECT_EQ(inMemory.eventsWhileRead, 0);
    EXPECT_TRUE(host.calls == inMemory.calls);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadThenAsInMemory,
                         testing::Values(kReadPiece / 3 / 3,         // one piece
                                         (kReadPiece + 400) / 3 * 3  // three pieces and a bit
                                         ));

// The text is the file, byte for byte, whether it is read by one reader or by one per core side
// by side (from 8 MB): every byte differs from its neighbours' and from the byte a page or a part
// away, so a part read to the wrong place, twice or not at all shows. Read with and without the
// caller's function, as the main window and a plain host read.
class ReadWhole : public testing::TestWithParam<std::size_t> {};

TEST_P(ReadWhole, TextIsTheFileByteForByte) {
    std::string bytes(GetParam(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7) ^ (i >> 12) ^ (i >> 20));
    }
    const fs::path file =
        fs::temp_directory_path() / ("varneska-whole-" + std::to_string(::getpid()) + ".bin");
    { std::ofstream(file, std::ios::binary) << bytes; }
    for (const bool withCalls : {false, true}) {
        const DataText text =
            withCalls ? ReadDataText(file.string(), [] {}) : ReadDataText(file.string());
        ASSERT_EQ(text.Size(), bytes.size());
        EXPECT_TRUE(text.View() == bytes) << (withCalls ? "with calls" : "without");
    }
    fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadWhole,
                         testing::Values(std::size_t{1} << 20,              // one reader
                                         (std::size_t{8} << 20) + 12345,    // in parts
                                         (std::size_t{24} << 20) + 4097));  // ends off a page

// DoEvents comes while a long file is read, and what it throws (the windows abandoning a run)
// leaves the read at once, before the run has made any other call.
TEST_F(PlotRunTest, ThrowFromDoEventsDuringTheReadLeavesTheRun) {
    Write("pieces.txt", "");
    fs::resize_file(m_folder / "pieces.txt", 256 << 20);  // far more than 2 ms of reading
    struct Abandoned {};
    struct AbandoningHost : RecordingHost {
        void DoEvents() override { throw Abandoned{}; }
    } host;
    EXPECT_THROW(PlotRun(Folder(), "pieces.txt", host), Abandoned);
    EXPECT_TRUE(host.calls.empty());
}

// The memory of this process in use, in KiB.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A large text goes back on a worker while the caller's function is called, as the main window
// has it after a run; when the release returns, or passes on what that function throws (the last
// window closed meanwhile), the memory is back.
TEST(ReleaseDataText, LargeTextIsBackOnReturnAndOnThrow) {
    struct Abandoned {};
    for (const bool throws : {false, true}) {
        const long before = ResidentKilobytes();
        DataText text(std::size_t{512} << 20);  // tens of milliseconds to give back
        std::memset(text.Data(), '7', text.Size());
        EXPECT_GT(ResidentKilobytes() - before, 500 * 1024);
        int calls = 0;
        try {
            ReleaseDataText(std::move(text), [&] {
                ++calls;
                if (throws) {
                    throw Abandoned{};
                }
            });
        } catch (const Abandoned&) {
            EXPECT_TRUE(throws);
        }
        EXPECT_LT(ResidentKilobytes() - before, 16 * 1024) << (throws ? "thrown" : "returned");
        std::printf("released with %d calls\n", calls);
    }
}

// A row's text is made by the test that uses it: made with the table, every test program of the
// suite would build the long ones at its start.
struct StreamCase {
    const char* name;
    std::string (*make)();
};

void PrintTo(const StreamCase& row, std::ostream* out) {
    *out << row.name;
}

class StretchesAsEveryCharacter : public testing::TestWithParam<StreamCase> {};

// A high byte, a tab, a comma, a NUL and a number beyond the range of a double.
constexpr char kOddBytes[] = "\xff 1\t2  3,4 \0 9e9999 ";

// A host as the main window is: it takes the progress in stretches, shows 240 x 240 pixels and
// needs no character reported in order, so the range pass of a long text runs on workers and the
// raster pass skips what lies below the picture.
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

// The main window's run ends each pass where a run character by character ends it, with the same
// scale, and paints the cells of it that fall on the picture, in the same order.
TEST_P(StretchesAsEveryCharacter, EndEachPassAlikeAndPaintWhatShows) {
    const std::string text = GetParam().make();
    RecordingHost everyCharacter;
    PlotDataText(text, everyCharacter);
    StretchHost stretches;
    PlotDataText(text, stretches);

    float rangeEnd = 0.0f;
    float rasterEnd = 0.0f;
    bool shown = false;
    for (const RecordingHost::Call& call : everyCharacter.calls) {
        if (call.kind == Kind::Show) {
            shown = true;
        } else if (call.kind == Kind::ProgressValue) {
            (shown ? rasterEnd : rangeEnd) = call.value;
        }
    }
    EXPECT_EQ(static_cast<float>(stretches.rangeEnd), rangeEnd);
    EXPECT_EQ(static_cast<float>(stretches.last), rasterEnd);
    std::vector<Cell> shownCells;
    for (const Cell& cell : everyCharacter.Cells()) {
        if (cell.x1 < 240.0f && cell.y1 < 240.0f) {
            shownCells.push_back(cell);
        }
    }
    EXPECT_TRUE(stretches.cells == shownCells);
    EXPECT_EQ(stretches.maxima, std::vector<float>{static_cast<float>(text.size() + 20)});
}

// Fields of every shape, over several megabytes: long enough for the range pass to use workers.
std::string LongMixedFields(std::size_t megabytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < (megabytes << 20); ++i) {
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

INSTANTIATE_TEST_SUITE_P(
    Texts, StretchesAsEveryCharacter,
    testing::Values(StreamCase{"Empty", [] { return std::string(); }},
                    StreamCase{"OneCharacter", [] { return std::string("5"); }},
                    StreamCase{"FourHundredSevens", [] { return SevenFields(400); }},
                    StreamCase{"BelowThePicture", [] { return SevenFields(120 * 300); }},
                    StreamCase{"OddBytes",
                               [] { return std::string(kOddBytes, sizeof kOddBytes - 1); }},
                    StreamCase{"LongMixedFields", [] { return LongMixedFields(6); }}),
    test::RowName{});

struct ScaleCase {
    const char* name;
    std::string (*make)();
};

void PrintTo(const ScaleCase& row, std::ostream* out) {
    *out << row.name;
}

class RangeOnWorkers : public testing::TestWithParam<ScaleCase> {};

// However the text is cut for the workers, the scale is the one of a single scan, to the bit.
TEST_P(RangeOnWorkers, GivesTheScaleOfOneScan) {
    const std::string text = GetParam().make();
    const PlotScale alone = RangeOf(text);
    for (const unsigned workers : {1u, 2u, 3u, 7u}) {
        StretchHost host;
        const PlotScale scale = RangePass(text, host, workers);
        EXPECT_EQ(std::memcmp(&scale, &alone, sizeof scale), 0) << workers << " workers";
        EXPECT_EQ(host.last, TokenScanner::LastTaken(text, 1)) << workers << " workers";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RangeOnWorkers,
    testing::Values(ScaleCase{"MixedFields", [] { return LongMixedFields(5); }},
                    // The walk from 1 takes the odd numbers, from 2 the even ones: a cut must not
                    // take the other phase, whose extremes differ.
                    ScaleCase{"PhaseAcrossEveryCut",
                              [] {
                                  std::string text;
                                  for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) {
                                      text += std::to_string(i % 2 == 0 ? 1 : 9000) + " ";
                                  }
                                  return text;
                              }},
                    ScaleCase{"PartWithoutASpace",
                              [] {
                                  return Repeated(" 12 ", 2 << 20) + std::string(3 << 20, '4') +
                                         Repeated(" 3 ", 1 << 20);
                              }},
                    ScaleCase{"TokenAcrossParts",
                              [] {
                                  return " 5 " + std::string(6 << 20, '\t') + "700 " +
                                         Repeated(" -2 ", 1 << 20);
                              }},
                    ScaleCase{"NegativeZeroBeforeZero",
                              [] { return Repeated(" -0 ", 3 << 20) + Repeated(" 0 ", 3 << 20); }}),
    test::RowName{});

// What the host throws during the range pass on workers stops them and joins them before it
// leaves the run.
TEST(RangeOnWorkers, ThrowFromTheHostStopsAndJoinsTheWorkers) {
    const std::string text = LongMixedFields(32);
    struct Abandoned {};
    struct AbandoningHost : StretchHost {
        void DoEvents() override { throw Abandoned{}; }
        void Progress(std::uint64_t, std::uint64_t) override { throw Abandoned{}; }
    } host;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(RangePass(text, host, 2), Abandoned);
    // The workers stopped at their next look, not at the end of their parts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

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
        PlotRun(folderPath, fileName, host);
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
        PlotRun(Folder(), "secret.txt", host);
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
// path fails with the same number wherever it is met.
TEST_P(RunErrorFromErrno, GivesOneNumberPerCause) {
    const ErrnoCase& row = GetParam();
    const RunError error = RunError::FromErrno(row.error, "/some/path");
    EXPECT_EQ(error.GetCode(), row.code);
    EXPECT_EQ(error.Path(), "/some/path");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RunErrorFromErrno,
    testing::Values(ErrnoCase{"NothingOfThatName", ENOENT, RunError::Code::PathNotFound},
                    ErrnoCase{"FileOnTheWay", ENOTDIR, RunError::Code::PathNotFound},
                    ErrnoCase{"NameTooLong", ENAMETOOLONG, RunError::Code::PathNotFound},
                    ErrnoCase{"NoAccess", EACCES, RunError::Code::PermissionDenied},
                    ErrnoCase{"NotPermitted", EPERM, RunError::Code::PermissionDenied},
                    ErrnoCase{"NoMemory", ENOMEM, RunError::Code::OutOfMemory},
                    ErrnoCase{"DeviceFailed", EIO, RunError::Code::DeviceIo},
                    ErrnoCase{"NoMedium", ENOMEDIUM, RunError::Code::DeviceIo},
                    ErrnoCase{"DeviceFull", ENOSPC, RunError::Code::DiskFull},
                    ErrnoCase{"QuotaFull", EDQUOT, RunError::Code::DiskFull},
                    ErrnoCase{"SocketOpenedAsFile", ENXIO, RunError::Code::PathFileAccess},
                    ErrnoCase{"FolderOpenedAsFile", EISDIR, RunError::Code::PathFileAccess},
                    ErrnoCase{"LinkLoop", ELOOP, RunError::Code::PathFileAccess},
                    ErrnoCase{"TooManyOpenFiles", EMFILE, RunError::Code::PathFileAccess}),
    test::RowName{});

TEST(RunError, DescriptionNamesWordsAndPath) {
    const RunError error(RunError::Code::FileNotFound, "/data/a.txt");
    EXPECT_STREQ(error.what(), "File not found: /data/a.txt");
    EXPECT_EQ(error.Number(), 53);
    EXPECT_STREQ(RunError(RunError::Code::OutOfMemory, "").what(), "Out of memory");
}

}  // namespace
}  // namespace varneska

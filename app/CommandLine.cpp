/*
 * Sorts each argument into one of three kinds: an operand, one of Qt's own options passed on to
 * the windows, or an option from the one table that also writes --help. The constructor runs Read
 * and then, unless help or the version was asked for, Check. The first problem either of them
 * records turns the mode into Refused. The Save dialog's argument skips all of this. FilesFrom is
 * a separate later call: it reads the --files-from list into the files and checks the file counts
 * again, now that they are known.
 */
#include "app/CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/ErrorLine.h"
#include "app/ShownName.h"
#include "run/RunError.h"
#include "windows/SaveDialog.h"

namespace varneska {

namespace {

// Read's switch acts on the Kind, so a row's name and letter can change without touching that
// code.
enum class Kind { Save, SaveTo, Jobs, FilesFrom, Null, NoClobber, Quiet, Help, HelpAll, Version };

// One row of the table; ByName, ByLetter, Read and WriteHelp all read the same rows, so a new
// option needs only a new row and a case in Read.
struct Option {
    Kind kind;
    const char* name;   // after "--"
    char letter;        // after "-", or 0
    const char* value;  // the value's name in --help, or nullptr for none
    const char* help;   // in plain words; a line feed starts another line of it
    bool forPictures;   // only with --save or --save-to
};

// The program's options, in the order --help lists them.
constexpr std::array kOptions{
    Option{Kind::Save, "save", 0, "OUT",
           "Write the picture of FILE to OUT, a PNG file on the\n"
           "plot window's grey; OUT - is standard output, which\n"
           "must not be a terminal.",
           false},
    Option{Kind::SaveTo, "save-to", 0, "DIR",
           "Write the picture of each FILE to DIR/NAME.png, NAME\n"
           "the file's name without its ending (plot.png for a\n"
           "name such as .txt). DIR is made, with the folders on\n"
           "the way to it, where it does not exist.",
           false},
    Option{Kind::Jobs, "jobs", 'j', "N",
           "Use N cores in all, plotting up to N files at once\n"
           "(default: every core).",
           true},
    Option{Kind::FilesFrom, "files-from", 0, "LIST",
           "Read more FILE names from the file LIST, one a line;\n"
           "LIST - is standard input.",
           true},
    Option{Kind::Null, "null", '0', nullptr,
           "The names in LIST each end with a NUL byte, as\n"
           "find -print0 writes them, not with a line feed.",
           true},
    Option{Kind::NoClobber, "no-clobber", 0, nullptr,
           "Keep a picture that exists already: its FILE is not\n"
           "plotted, a line on standard error says so, and the\n"
           "exit status counts it as written.",
           true},
    Option{Kind::Quiet, "quiet", 'q', nullptr, "Show no progress line on a terminal.", true},
    Option{Kind::Help, "help", 'h', nullptr, "Show this help and exit.", false},
    Option{Kind::HelpAll, "help-all", 0, nullptr,
           "Show this help and Qt's options for the windows,\n"
           "and exit.",
           false},
    Option{Kind::Version, "version", 'v', nullptr,
           "Show the version and exit (-v is --version; there is\n"
           "no verbose mode).",
           false},
};

// Qt's own options, which the application takes from the command line in windows mode: the
// ones followed by a value, then the ones alone. Qt takes them with one dash or two.
constexpr std::array<const char*, 15> kQtValueOptions{
    "platform", "platformpluginpath", "platformtheme", "plugin",      "qwindowgeometry",
    "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
    "style",    "stylesheet",         "session",       "display",     "name"};
// These take no separate value; IsQtFlag also accepts one joined by '='.
constexpr std::array<const char*, 6> kQtFlags{"reverse", "widgetcount", "nograb",
                                              "dograb",  "sync",        "qmljsdebugger"};

// The --jobs refusal spells out 4096, so its text changes with this.
constexpr unsigned long kMostJobs = 4096;
// Where the words of an option begin in --help.
constexpr int kHelpColumn = 24;

// Gets the name before any '=', so "--jobs=4" finds the jobs row; nullptr makes Read refuse the
// argument as unknown.
const Option* ByName(std::string_view name) {
    for (const Option& option : kOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Rows with letter 0 have no short form and are skipped; the character '0' of -0 is a different
// value.
const Option* ByLetter(char letter) {
    for (const Option& option : kOptions) {
        if (option.letter != 0 && option.letter == letter) {
            return &option;
        }
    }
    return nullptr;
}

// Exact names only; whether a joined '=' value is allowed is decided by Read.
bool IsQtValueOption(std::string_view name) {
    for (const char* qt : kQtValueOptions) {
        if (name == qt) {
            return true;
        }
    }
    return false;
}

bool IsQtFlag(std::string_view name) {
    // Gets the whole body, '=' part included: "qmljsdebugger=port:1234" matches on the 13-byte
    // prefix followed by '=', while "reversed" does not, since its byte after "reverse" is not
    // '='.
    for (const char* qt : kQtFlags) {
        // -qmljsdebugger=port:1234 is a flag with its value joined to it.
        if (name == qt || (name.substr(0, std::strlen(qt)) == qt && name.size() > std::strlen(qt) &&
                           name[std::strlen(qt)] == '=')) {
            return true;
        }
    }
    return false;
}

// A name's bytes after a prefix.
QByteArray After(std::string_view text, std::size_t from) {
    // from is at most text.size(): for body "jobs=4", equals is 4 and the bytes from 5 give "4";
    // "jobs=" gives an empty value, which Read refuses.
    return QByteArray(text.data() + from, static_cast<qsizetype>(text.size() - from));
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv) {
    // argv may be empty, and then the default name stays and Qt gets no argv[0].
    if (argc >= 1 && argv[0] != nullptr) {
        // "/usr/bin/varneska" gives "varneska"; an argv[0] ending in '/' gives an empty name, and
        // the default is kept.
        const char* slash = std::strrchr(argv[0], '/');
        const QByteArray name = slash != nullptr ? QByteArray(slash + 1) : QByteArray(argv[0]);
        if (!name.isEmpty()) {
            m_program = name;
        }
        // argv[0] goes first, because QApplication takes the program's name from the first
        // argument.
        m_qtArguments.push_back(argv[0]);
    }
    // Looked for only as the first argument and before Read, so none of the dialog's arguments is
    // refused as an unknown option.
    if (argc >= 2 && std::strcmp(argv[1], SaveDialog::kArgument) == 0) {
        m_mode = Mode::SaveDialog;  // its own arguments are its own to read
        return;
    }
    Read(argc, argv);
    // Help and the version are answered even on a command line that Check would refuse.
    if (m_mode != Mode::Help && m_mode != Mode::Version) {
        Check();
        if (!m_refusal.isEmpty()) {
            m_mode = Mode::Refused;
        }
    }
    // Pushed after Read has added all of Qt's arguments, so it stays the last entry.
    m_qtArguments.push_back(nullptr);  // argv ends with a null pointer
}

// Later calls are ignored: with an unknown option before a bad --jobs, the unknown option is the
// one reported.
void CommandLine::Refusing(const QByteArray& why) {
    if (m_refusal.isEmpty()) {
        m_refusal = why;  // the first thing wrong
    }
}

// Static, so FilesFrom and callers can refuse in the same form after construction.
int CommandLine::Refuse(const QByteArray& why) {
    ErrorLine::Write("varneska: " + why + " See varneska --help.");
    return kRefused;
}

void CommandLine::Read(int argc, char** argv) {
    // Kept apart from m_mode until the end, so a --save after --help cannot take the answer's
    // place.
    Mode answer = Mode::Windows;  // Help or Version: answered whatever else is given
    bool optionsOver = false;
    bool named = false;  // --save or --save-to has come
    // Applies one option and its value. Cases that return (the targets, a refused --jobs, help,
    // the version) skip the pictures-only bookkeeping at the end; those that break reach it.
    const auto take = [&](const Option& option, const QByteArray& value) {
        switch (option.kind) {
            case Kind::Save:
            case Kind::SaveTo:
                // A second target is refused, and the first one given stays.
                if (named) {
                    Refusing("--save and --save-to are given once, and not together.");
                    return;
                }
                named = true;
                m_mode = option.kind == Kind::Save ? Mode::Save : Mode::SaveTo;
                m_target = value;
                return;
            case Kind::Jobs: {
                char* end = nullptr;
                // Cleared so that an ERANGE left by an earlier call is not taken as this one's.
                errno = 0;
                const unsigned long jobs = std::strtoul(value.constData(), &end, 10);
                // strtoul skips leading spaces and takes a sign, so " 4", "+4" and "-1" (which
                // wraps to a huge number) are refused by the digit test. "4x" leaves end on 'x',
                // and "0" fails jobs == 0. value[0] exists because Read refuses an empty value
                // before take.
                if (errno != 0 || end == value.constData() || *end != '\0' || jobs == 0 ||
                    jobs > kMostJobs || !std::isdigit(static_cast<unsigned char>(value[0]))) {
                    Refusing("--jobs takes a number of cores from 1 to 4096, not " +
                             ShownName::Of(value) + ".");
                    return;
                }
                m_jobs = static_cast<unsigned>(jobs);
                break;
            }
            case Kind::FilesFrom:
                m_filesFrom = value;
                break;
            case Kind::Null:
                m_null = true;
                break;
            case Kind::NoClobber:
                m_noClobber = true;
                break;
            case Kind::Quiet:
                m_quiet = true;
                break;
            case Kind::Help:
            case Kind::HelpAll:
                // The first of help, help-all and version wins: "--version --help" answers the
                // version.
                if (answer == Mode::Windows) {
                    answer = Mode::Help;
                    m_helpAll = option.kind == Kind::HelpAll;
                }
                return;
            case Kind::Version:
                if (answer == Mode::Windows) {
                    answer = Mode::Version;
                }
                return;
        }
        // Only the first such option is kept, for Check's refusal in windows mode; a refused
        // --jobs returned earlier and is not recorded.
        if (option.forPictures && m_picturesOption.isEmpty()) {
            m_picturesOption = "--" + QByteArray(option.name);
        }
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // "-" alone and anything not starting with '-' are operands, as is every argument after
        // "--".
        if (optionsOver || argument.size() < 2 || argument[0] != '-') {
            m_files.emplace_back(argv[i]);
            continue;
        }
        if (argument == "--") {
            optionsOver = true;
            continue;
        }
        const bool longForm = argument[1] == '-';
        // body is the argument without its one or two dashes; name is body up to '=', or all of it
        // when there is none, since substr with npos takes the rest.
        const std::string_view body = argument.substr(longForm ? 2 : 1);
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        // Qt's: "-platform xcb", "--style=fusion", "-reverse". Qt takes a value joined by '='
        // for its style options alone.
        const bool joinable = name == "style" || name == "stylesheet";
        // Qt's options are tested before the program's own, with one dash or two. A joined value
        // on another Qt option falls through: "--platform=xcb" matches neither Qt list and ends as
        // an unknown option.
        if (IsQtValueOption(name) && (equals == std::string_view::npos || joinable)) {
            m_qtOption = argv[i];
            m_qtArguments.push_back(argv[i]);
            const bool joined = equals != std::string_view::npos;
            // The next argument is the value even if it starts with '-'; an option that comes last
            // is passed on alone.
            if (!joined && i + 1 < argc) {
                m_qtArguments.push_back(argv[++i]);
            }
            // m_platform is kept for Platform() and holds the argument pushed just before.
            if (name == "platform") {
                m_platform = joined ? After(body, equals + 1) : QByteArray(m_qtArguments.back());
            }
            continue;
        }
        // Matched on the whole body, so "-qmljsdebugger=port:1234" keeps its joined value.
        if (IsQtFlag(body)) {
            m_qtOption = argv[i];
            m_qtArguments.push_back(argv[i]);
            continue;
        }
        if (longForm) {
            const Option* option = ByName(name);
            if (option == nullptr) {
                Refusing("unknown option " + ShownName::Of(argv[i]) + ".");
                continue;
            }
            QByteArray value;
            // "--quiet=1" is refused: options without a value name take no '=' part.
            if (equals != std::string_view::npos) {
                if (option->value == nullptr) {
                    Refusing("--" + QByteArray(option->name) + " takes no value.");
                    continue;
                }
                value = After(body, equals + 1);
            } else if (option->value != nullptr && i + 1 < argc) {
                value = argv[++i];
            }
            // Both "--save=" and a --save that comes last end here with nothing taken.
            if (option->value != nullptr && value.isEmpty()) {
                Refusing("--" + QByteArray(option->name) + " needs " + option->value + ".");
                continue;
            }
            take(*option, value);
            continue;
        }
        // Letters may come together (-q0); a letter with a value takes the rest (-j4) or the
        // next argument.
        for (std::size_t k = 0; k < body.size(); ++k) {
            // "-q0j4" takes q and 0, then j with "4"; "-j 4" takes the next argument.
            const Option* option = ByLetter(body[k]);
            if (option == nullptr) {
                Refusing("unknown option " + ShownName::Of(QByteArray("-") + body[k]) + ".");
                // The letters after an unknown one are dropped, so the cluster gives one refusal.
                break;
            }
            if (option->value == nullptr) {
                take(*option, {});
                continue;
            }
            // The rest of the cluster is the value: "-j4" gives "4", and "-jq" gives "q", which
            // jobs refuses.
            QByteArray value = After(body, k + 1);
            if (value.isEmpty() && i + 1 < argc) {
                value = argv[++i];
            }
            if (value.isEmpty()) {
                Refusing(QByteArray("-") + option->letter + " needs " + option->value + ".");
            } else {
                take(*option, value);
            }
            // A letter with a value uses up the rest of the cluster.
            break;
        }
    }
    if (answer != Mode::Windows) {
        // Asked for help or the version, the program answers, whatever else it could not take.
        m_mode = answer;
    }
}

// Rules on options taken together; each option on its own was judged by Read. Only the first
// failing rule is recorded.
void CommandLine::Check() {
    if (m_mode == Mode::Windows) {
        if (!m_picturesOption.isEmpty()) {
            Refusing(m_picturesOption + " goes with --save or --save-to.");
        } else if (m_files.size() > 1) {
            Refusing("the windows open one FILE at most; --save-to takes more.");
        }
        return;
    }
    // Qt's options are refused in both picture modes, because no window is opened there.
    if (!m_qtOption.isEmpty()) {
        Refusing(ShownName::Of(m_qtOption) + " is an option of the windows, which --save and " +
                 "--save-to do not open.");
    } else if (m_null && m_filesFrom.isEmpty()) {
        Refusing("--null tells how the names of --files-from end, and comes with it.");
    } else if (m_mode == Mode::Save && m_files.size() + (m_filesFrom.isEmpty() ? 0 : 1) != 1) {
        Refusing("--save takes one data file: varneska --save OUT FILE.");
    } else if (m_mode == Mode::Save && m_noClobber && m_target == "-") {
        Refusing("--no-clobber keeps a file, and standard output is none.");
    } else if (m_mode == Mode::SaveTo && m_files.empty() && m_filesFrom.isEmpty()) {
        Refusing("--save-to takes one data file or more: varneska --save-to DIR FILE...");
    }
}

int CommandLine::FilesFrom() {
    if (m_filesFrom.isEmpty()) {
        return kDone;
    }
    const bool standardInput = m_filesFrom == "-";
    // O_CLOEXEC keeps the list out of child processes, and O_NOCTTY keeps a terminal given as LIST
    // from becoming the controlling one. Standard input is used as it is and never closed.
    const int fd = standardInput ? STDIN_FILENO
                                 : ::open(m_filesFrom.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    // Returns kSomeFailed (1), not kRefused, since the command line was sound and the list could
    // not be read.
    const auto failed = [this](int error) {
        ErrorLine::Report(m_filesFrom == "-" ? QByteArray("standard input") : m_filesFrom,
                          RunError::CodeOfErrno(error), error, {});
        return kSomeFailed;
    };
    if (fd < 0) {
        return failed(errno);
    }
    // Read whole: a list of names is small beside the files it names, and may be any length.
    QByteArray names;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is started again and not reported.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            if (!standardInput) {
                ::close(fd);
            }
            return failed(error);
        }
        if (got == 0) {
            break;
        }
        names.append(buffer.data(), got);
    }
    if (!standardInput) {
        ::close(fd);
    }
    const char end = m_null ? '\0' : '\n';
    qsizetype from = 0;
    // "a\n\nb" gives "a" (0 to 1), skips the empty piece (2 to 2), then "b" runs to the end
    // without a separator. With "a\n", from reaches the size after "a" and the loop stops. The
    // names are added after the operands.
    while (from < names.size()) {
        qsizetype to = names.indexOf(end, from);
        if (to < 0) {
            to = names.size();
        }
        if (to > from) {
            m_files.push_back(names.mid(from, to - from));
        }
        from = to + 1;
    }
    // Looked for only after the whole list is read, so the list's own "-" entries are caught
    // together with operands.
    if (standardInput &&
        std::find(m_files.begin(), m_files.end(), QByteArray("-")) != m_files.end()) {
        // Standard input holds the list: it cannot hold a data file's text as well.
        return Refuse("- is the list of files (--files-from -): it cannot be a data file too.");
    }
    // Now exact: the operands and the list's names together make one file.
    if (m_mode == Mode::Save && m_files.size() != 1) {
        return Refuse("--save takes one data file: varneska --save OUT FILE.");
    }
    // Check let an empty list through for --save-to, as it could not be read then.
    if (m_files.empty()) {
        return Refuse("--files-from " + ShownName::Of(m_filesFrom) + " names no file.");
    }
    return kDone;
}

void CommandLine::WriteHelp(std::FILE* out, bool all) const {
    // The usage lines show the name the program was called by.
    const char* program = m_program.constData();
    std::fprintf(out,
                 "Usage: %s [FILE]                  the windows, FILE plotted at once\n"
                 "  or:  %s --save OUT FILE         the picture of FILE to OUT\n"
                 "  or:  %s --save-to DIR FILE...   each FILE's picture into DIR\n"
                 "\nTurns a text file of numbers into a grey-level picture. With --save or\n"
                 "--save-to, FILE - is standard input, and a FILE ending in .gz, .zst, .xz or\n"
                 ".bz2 is read as the text it holds.\n\n",
                 program, program, program);
    for (const Option& option : kOptions) {
        // Rows without a letter start with six spaces, so every "--" lines up under the "--" of "
        // -j, --".
        QByteArray left =
            option.letter != 0 ? QByteArray("  -") + option.letter + ", " : QByteArray("      ");
        left += "--" + QByteArray(option.name);
        if (option.value != nullptr) {
            left += QByteArray(" ") + option.value;
        }
        // Section headings go before the Jobs and Help rows, so the table's order decides where
        // they fall.
        if (option.kind == Kind::Jobs) {
            std::fputs("\nWith --save or --save-to:\n", out);
        } else if (option.kind == Kind::Help) {
            std::fputs("\nOther options:\n", out);
        }
        const QList<QByteArray> lines = QByteArray(option.help).split('\n');
        // %-*s pads to 24 columns but never cuts, so a left part of 24 or more would run into its
        // words; it gets a line of its own instead.
        if (left.size() >= kHelpColumn) {
            std::fprintf(out, "%s\n", left.constData());  // too long to share a line
            left.clear();
        }
        for (qsizetype k = 0; k < lines.size(); ++k) {
            // The help's later lines are indented to the same column.
            std::fprintf(out, "%-*s%s\n", kHelpColumn, k == 0 ? left.constData() : "",
                         lines[k].constData());
        }
    }
    std::fputs(
        "      --                Take every later argument as a FILE, even one\n"
        "                        that begins with '-'.\n"
        "\nExit status:\n"
        "  0  every picture was written (or kept by --no-clobber), or the windows closed\n"
        "  1  a picture could not be written, or a data file not read\n"
        "  2  a command line that cannot be taken, or a picture that would replace\n"
        "     its own data file (not written)\n"
        "  Stopped by a signal (Ctrl+C), it ends by that signal.\n"
        "\nEach failure is one line on standard error:\n"
        "  varneska: PATH: Error N: description (the system's words)\n"
        "a name with a control character shown quoted as the shell would take it.\n",
        out);
    // Qt's options are listed in the order of their arrays: the ones with a value first, then the
    // flags.
    if (all) {
        std::fputs("\nQt's options for the windows, with one dash or two:\n", out);
        for (const char* option : kQtValueOptions) {
            std::fprintf(out, "  -%s VALUE\n", option);
        }
        for (const char* option : kQtFlags) {
            std::fprintf(out, "  -%s\n", option);
        }
    }
}

}  // namespace varneska

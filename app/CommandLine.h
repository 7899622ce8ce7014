#pragma once
// CommandLine: every argument the program is started with, read once, from one table of options
// that also writes --help. main reads it before anything else and starts what it asks for: the
// windows (Qt's own options handed on to the application), pictures without windows
// (SaveCommand), an answer (--help, --version), or the Save dialog's mode of its own, which only
// the program itself starts and --help does not list.
//
// Operands are kept as the bytes they were given in, never decoded: a name that is not UTF-8
// names the same file here as in the shell. An operand is whatever does not start with '-', or
// is "-" alone, or comes after "--"; what it names is opened later, by whoever plots it.

#include <QByteArray>
#include <cstdio>
#include <vector>

namespace varneska {

class CommandLine {
public:
    enum class Mode {
        Windows,     // the main window, FILE plotted at once where one is given
        Save,        // --save OUT FILE
        SaveTo,      // --save-to DIR FILE...
        Help,        // --help, --help-all: the text on standard output
        Version,     // --version, -v
        SaveDialog,  // the plot window's Save dialog, started by the program itself
        Refused,     // a command line that cannot be taken: Refusal() says why
    };

    // The exit statuses, for every mode.
    static constexpr int kDone = 0;
    static constexpr int kSomeFailed = 1;
    static constexpr int kRefused = 2;

    // Reads the command line. It reads no file: --files-from is read by FilesFrom.
    CommandLine(int argc, char** argv);

    Mode GetMode() const noexcept { return m_mode; }
    // The line that says why the command line was refused, without the program's name.
    const QByteArray& Refusal() const noexcept { return m_refusal; }

    // Prints why the command line is refused, in the one form every refusal has, and returns
    // kRefused.
    static int Refuse(const QByteArray& why);

    // Writes --help to out, with Qt's options for the windows where all is true.
    void WriteHelp(std::FILE* out, bool all) const;
    bool HelpAll() const noexcept { return m_helpAll; }
    // The program's name as the user calls it: argv[0] without its folder.
    const QByteArray& ProgramName() const noexcept { return m_program; }

    // OUT of --save or DIR of --save-to.
    const QByteArray& Target() const noexcept { return m_target; }
    // The data files named as operands, in their order; FilesFrom adds those of --files-from.
    const std::vector<QByteArray>& Files() const noexcept { return m_files; }
    // Reads the names --files-from gives into Files(): one a line, or each ended by a NUL with
    // --null; an empty name is skipped. Returns 0, or the status after saying why it cannot.
    int FilesFrom();
    bool HasFilesFrom() const noexcept { return !m_filesFrom.isEmpty(); }

    bool Quiet() const noexcept { return m_quiet; }
    bool NoClobber() const noexcept { return m_noClobber; }
    // --jobs: files plotted at once and cores used in all; 0 for every usable core.
    unsigned Jobs() const noexcept { return m_jobs; }

    // For the windows: argv[0] and Qt's own options, with their values, in their order, as
    // QApplication takes them (argc, argv, the last a null pointer); and the platform named with
    // -platform, empty where none.
    std::vector<char*>& QtArguments() noexcept { return m_qtArguments; }
    const QByteArray& Platform() const noexcept { return m_platform; }

private:
    void Read(int argc, char** argv);
    void Refusing(const QByteArray& why);
    void Check();

    Mode m_mode = Mode::Windows;
    QByteArray m_refusal;
    QByteArray m_program = "varneska";
    QByteArray m_target;
    bool m_targetGiven = false;
    std::vector<QByteArray> m_files;
    QByteArray m_filesFrom;
    bool m_null = false;
    bool m_quiet = false;
    bool m_noClobber = false;
    unsigned m_jobs = 0;
    bool m_helpAll = false;
    QByteArray m_picturesOption;  // the first option given that is only for pictures
    QByteArray m_qtOption;        // the first of Qt's options given
    std::vector<char*> m_qtArguments;
    QByteArray m_platform;
};

}  // namespace varneska

#pragma once
// Helpers for the window tests: a scratch folder to start the program in and the fixture that
// gives every test function one, data files written from values, the rows of a list, a
// double-click on a file of the real file list, and a catcher that reads and dismisses error
// reports as a user would.

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "tests/Fields.h"

namespace varneska {
class EntryList;
class Form1;
class Form2;
class PictureSave;
class SaveDialogProcess;
}  // namespace varneska

namespace varneska::test {

// How many times longer a step may take in the sanitizer build, for tests with time limits.
#ifdef VARNESKA_SANITIZED
inline constexpr int kSlowdown = 8;
#else
inline constexpr int kSlowdown = 1;
#endif

// A fresh folder that is the current folder while it lives, so a main window starts in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool IsValid() const { return m_folder.isValid(); }
    // Its path with links resolved, as the folder list shows it.
    const QByteArray& Path() const noexcept { return m_path; }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    QString m_previous;
};

// The fixture the window tests share: every test function runs in a fresh scratch folder, the
// process's current folder while it runs, at m_base. A test class with set-up of its own has an
// init() slot that calls ScratchFolderTest::init() first. The folder list waits for a folder as
// long as it takes, so that a list looked at at once shows it on a busy machine too; a test of a
// slow folder gives the lists their own patience (FolderList::SetPatience) before it makes them.
class ScratchFolderTest : public QObject {
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    QByteArray m_base;

private:
    std::unique_ptr<ScratchFolder> m_scratch;
};

// The texts a list shows, top to bottom.
QStringList Texts(const EntryList& list);

// The first row whose text, without its indentation, is name; -1 when there is none.
int RowNamed(const EntryList& list, const QString& name);

// Writes bytes to path, replacing what was there.
void WriteFile(const QByteArray& path, const std::string& bytes);

// Double-clicks the entry of File1 whose name is fileName, with real mouse events on the list.
// Returns false when the list does not show that file within a few seconds.
bool DoubleClickFile(Form1& form1, const QByteArray& fileName);

// The main window's progress bar of this size at this step of 10000, painted while every thread
// of Qt's global pool is held for half a second: how long the paint took, and the largest
// difference of a colour channel from the style's own bar of the same size and step (QProgressBar's
// paint, taken before the pool was held).
struct BarPaint {
    qint64 ms = 0;
    int largestDifference = 0;
};
BarPaint PaintBarWhileQtPoolIsHeld(QSize size, int step);

// While it lives, dismisses every error report that opens, keeping its number line and its
// description, and how the user saw the description.
class ReportCatcher : public QObject {
public:
    ReportCatcher();
    QStringList reports;
    QList<bool> onOneLine;   // the description fitted the width of its box
    QList<bool> selectable;  // the description could be selected with the mouse

private:
    QTimer m_timer;
};

// The save dialog of a plot window that may have gone; null when either is not there.
const SaveDialogProcess* SaveDialogOf(const Form2* plot);

// Waits until the plot window's save dialog is open with its process started, and gives it; null
// when none came within timeoutMs. Looked at whenever the windows have handled what they had,
// not every 50 ms as QTRY looks: a dialog that its test answer answers at once comes and goes
// within 50 ms on a fast machine.
const SaveDialogProcess* AwaitSaveDialog(const Form2* plot, int timeoutMs);

// Whether the process of this id has ended and been reaped: no process, not even a zombie, has
// the id any more.
bool ProcessGone(qint64 pid);

// A small file system mounted at folder while it lives (which needs root), for a test of a full
// disk: the test puts its old files there, then Fill takes the room left, so the next write
// meets a full disk.
class FullDisk {
public:
    explicit FullDisk(QByteArray folder);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const noexcept { return m_mounted; }
    // Why it could not be mounted.
    const QString& Why() const noexcept { return m_why; }
    // Writes a file named filler until the disk is full; whether it could start one.
    bool Fill() const;

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};

// Waits for a save of the plot window's picture to finish, the windows live meanwhile; whether it
// wrote the file.
bool Saved(PictureSave* save);

}  // namespace varneska::test

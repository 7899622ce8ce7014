#include "windows/Form1.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "run/PlotRun.h"
#include "run/RunError.h"
#include "windows/DriveList.h"
#include "windows/DroppedFile.h"
#include "windows/ErrorReport.h"
#include "windows/FileList.h"
#include "windows/FolderList.h"
#include "windows/FolderPath.h"
#include "windows/Form2.h"
#include "windows/RunAbandoned.h"

namespace varneska {

Form1::Form1(QWidget* parent)
    : QWidget(parent),
      m_drive1(new DriveList(this)),
      m_dir1(new FolderList(this)),
      m_file1(new FileList(this)),
      m_progressBar1(new ProgressBar(this)),
      m_pump(m_progressBar1, [this] { return AllWindowsClosed(); }) {
    setWindowTitle(QStringLiteral("Varneska"));
    // Laid out once at fixed places, in pixels at the usual 96 dots per inch; nothing moves or
    // resizes later.
    setFixedSize(312, 253);
    m_drive1->setGeometry(24, 16, 273, 21);
    m_dir1->setGeometry(24, 48, 121, 141);
    m_file1->setGeometry(152, 48, 145, 149);
    m_progressBar1->setGeometry(24, 216, 273, 17);
    m_drive1->setObjectName(QStringLiteral("Drive1"));
    m_dir1->setObjectName(QStringLiteral("Dir1"));
    m_file1->setObjectName(QStringLiteral("File1"));
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_drive1->setAccessibleName(tr("Drive"));
    m_dir1->setAccessibleName(tr("Folders"));
    m_file1->setAccessibleName(tr("Files"));
    m_file1->setAccessibleDescription(tr("Double-click a file, or press Enter, to plot it"));
    m_progressBar1->setAccessibleName(tr("Progress"));
    // Tab order of the design: the bar (which takes no focus), Dir1, File1, Drive1.
    m_progressBar1->setFocusPolicy(Qt::NoFocus);
    setTabOrder(m_dir1, m_file1);
    setTabOrder(m_file1, m_drive1);

    connect(m_drive1, &DriveList::DriveChanged, this, &Form1::Drive1Changed);
    connect(m_dir1, &FolderList::PathChanged, this, &Form1::Dir1Changed);
    connect(m_dir1, &FolderList::Stayed, this, [this] {
        // After a folder or drive that failed, the drive list shows again the drive the folder
        // list is on.
        m_drive1->ShowFolder(m_dir1->Path());
    });
    connect(m_dir1, &FolderList::WaitingChanged, this, [this](bool waiting) {
        // The browser stays live while a slow folder comes; the cursor over it says it waits.
        for (QWidget* list : {static_cast<QWidget*>(m_drive1), static_cast<QWidget*>(m_dir1),
                              static_cast<QWidget*>(m_file1)}) {
            if (waiting) {
                list->setCursor(Qt::BusyCursor);
            } else {
                list->unsetCursor();
            }
        }
    });
    // The browser starts in the process's current folder, on the drive that holds it. The
    // folder is taken as the bytes the system gives, so a name that is not UTF-8 still opens. One
    // deleted since the program was started in it is reported, and the nearest folder above it
    // that exists opens instead.
    auto deleted = std::make_shared<QByteArray>();
    m_dir1->Go(
        DevicePlace(),  // the current folder: only the worker knows where it is
        [deleted] {
            bool gone = false;
            QByteArray folder = FolderPath::Clean(FolderPath::Current(&gone));
            if (gone) {
                *deleted = folder;
                while (folder != "/" && !FolderPath::IsFolder(folder)) {
                    folder = FolderPath::Parent(folder);
                }
            }
            return folder;
        },
        [this, deleted] {
            if (!deleted->isEmpty()) {
                // Once the window is up, over it.
                QTimer::singleShot(0, this, [this, deleted] {
                    const RunError gone(RunError::Code::PathNotFound, deleted->toStdString());
                    ErrorReport::Show(this, gone.Number(), QString::fromUtf8(gone.what()));
                });
            }
        });
    m_dir1->setFocus();

    connect(m_file1, &FileList::FileDoubleClicked, this, &Form1::File1DoubleClicked);
    setAcceptDrops(true);
}

Form1::~Form1() {
    delete m_form2;
}

void Form1::Drive1Changed() {
    m_dir1->Go(DevicePlace::Path(m_drive1->Drive()), m_drive1->Destination());
}

void Form1::Dir1Changed() {
    // The drive list shows the drive the folder is on, and the file list follows the folder with
    // the files read along with it.
    m_drive1->ShowFolder(m_dir1->Path());
    m_file1->Show(m_dir1->Path(), m_dir1->Files());
}

void Form1::File1DoubleClicked() {
    PlotFile(m_dir1->Path(), m_file1->FileName());
}

void Form1::PlotFile(const QByteArray& folder, const QByteArray& fileName) {
    // The count of characters between looks at the clock starts afresh with each run.
    m_pump.Restart();
    m_runFiles.push_back(FolderPath::Join(folder, fileName));
    const struct RunFileGuard {
        QList<QByteArray>& files;
        ~RunFileGuard() { files.removeLast(); }
    } runFile{m_runFiles};
    try {
        ErrorReport::Guard(this, [this, &folder, &fileName] {
            PlotRun(folder.toStdString(), fileName.toStdString(), *this);
        });
    } catch (const RunAbandoned&) {
        // The last window was closed: this run and any it is nested in stop, and the program
        // ends once they have unwound.
        QCoreApplication::quit();
        return;
    }
    m_progressBar1->Refresh();
}

void Form1::SetProgressMax(float max) {
    m_progressBar1->SetMax(max);
}

PlotHost::Area Form1::ShownArea() const {
    // The plot window's picture: a cell whose corner lies outside it shows nothing.
    return {Form2::kClientSize, Form2::kClientSize};
}

bool Form1::AllWindowsClosed() const {
    // A main window that was never shown (a window built only to drive it from code) is not
    // one the user closed.
    return m_everShown && !isVisible() && (m_form2 == nullptr || !m_form2->isVisible());
}

void Form1::showEvent(QShowEvent* event) {
    m_everShown = true;
    QWidget::showEvent(event);
}

void Form1::ShowPlot() {
    if (m_form2 == nullptr) {
        m_form2 = new Form2();
        connect(m_form2, &Form2::PathDropped, this, &Form1::OpenDropped);
        connect(m_form2, &Form2::Closed, this, [this] {
            // The picture goes with the window; the next run opens a fresh one.
            m_form2->deleteLater();
            m_form2 = nullptr;
        });
    }
    if (!m_runFiles.isEmpty()) {
        m_form2->SetDataFile(m_runFiles.back());
    }
    m_form2->setVisible(true);
}

void Form1::OpenPath(const QByteArray& path) {
    // What the path is, and the nearest folder to open for it, is found on a worker: any of its
    // folders may be on a device that keeps the caller waiting.
    struct Found {
        QByteArray folder;    // the folder the file is in, as the path names it
        QByteArray fileName;  // empty for a path that is a folder
    };
    auto found = std::make_shared<Found>();
    m_dir1->Go(
        DevicePlace::Path(path),
        [path, found] {
            QByteArray absolute = FolderPath::Clean(path);
            if (FolderPath::IsFolder(absolute)) {
                return absolute;
            }
            found->folder = FolderPath::Parent(absolute);
            found->fileName = absolute.mid(absolute.lastIndexOf('/') + 1);
            QByteArray nearest = found->folder;
            while (nearest != "/" && !FolderPath::IsFolder(nearest)) {
                nearest = FolderPath::Parent(nearest);
            }
            return nearest;
        },
        [this, found] {
            // The worker is done with found: its listing has come.
            if (found->fileName.isEmpty()) {
                return;  // a folder only opens in the browser
            }
            const bool inFolder = m_dir1->Path() == found->folder;
            if (inFolder) {
                m_file1->SetCurrentRow(m_file1->RowOf(found->fileName));
            }
            // From the folder as the path names it, so that a folder that is not there is
            // reported as a double-click on a file in it would be.
            PlotFile(found->folder, found->fileName);
        });
}

void Form1::OpenDropped(const QByteArray& path) {
    // Opened once the drop is over, so the dragging program is not kept waiting for a run; the
    // run still nests in a run going on, as a double-click would.
    QTimer::singleShot(0, this, [this, path] { OpenPath(path); });
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    DroppedFile::Enter(event);
}

void Form1::dropEvent(QDropEvent* event) {
    const QByteArray path = DroppedFile::Take(event);
    if (!path.isEmpty()) {
        OpenDropped(path);
    }
}

void Form1::DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) {
    if (m_form2 != nullptr) {
        m_form2->DrawCell(x1, y1, x2, y2, colour);
    }
}

}  // namespace varneska

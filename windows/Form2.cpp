#include "windows/Form2.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "run/RunError.h"
#include "windows/DeviceWorkers.h"
#include "windows/DroppedFile.h"
#include "windows/ErrorReport.h"

namespace varneska {

namespace {

// A coordinate as a pixel index held to [low, high]; NaN counts as low.
int ClampedPixel(float coordinate, int low, int high) {
    if (!(coordinate > static_cast<float>(low))) {
        return low;
    }
    if (coordinate >= static_cast<float>(high)) {
        return high;
    }
    return static_cast<int>(std::lround(coordinate));
}

// Where a picture is proposed when its data file's folder cannot be shown: the user's Pictures
// folder, or the home folder where there is none. Both are local.
QString PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// How long the save dialog waits to learn that its folder answers. A local folder answers at
// once; a share that takes longer is left for the user to open from the dialog.
constexpr auto kFolderPatience = std::chrono::milliseconds(300);

enum class FolderLook { Answered, Silent, Ending };

// Looks at folder on a device worker while the windows handle their events, for at most the
// patience above. Ending: the program is ending meanwhile.
FolderLook LookAtFolder(const QString& folder) {
    QFutureWatcher<bool> watcher;
    QTimer patience;
    patience.setSingleShot(true);
    QEventLoop waiting;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    QObject::connect(&patience, &QTimer::timeout, &waiting, &QEventLoop::quit);
    watcher.setFuture(
        QtConcurrent::run(DeviceWorkers::Pool(), [folder] { return QFileInfo(folder).isDir(); }));
    patience.start(kFolderPatience);
    if (!watcher.isFinished()) {
        waiting.exec();
    }
    if (watcher.isFinished()) {
        return FolderLook::Answered;
    }
    return patience.isActive() ? FolderLook::Ending : FolderLook::Silent;
}

}  // namespace

Form2::Form2(QWidget* parent)
    : QWidget(parent, Qt::Window), m_picture(kClientSize, kClientSize, QImage::Format_RGB32) {
    setWindowTitle(QStringLiteral("Form2"));
    setFixedSize(kClientSize, kClientSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Plot"));
    m_picture.fill(palette().color(QPalette::Window));
    setAcceptDrops(true);

    // The menu holds the two actions and nothing else; their keys work while the window has
    // the focus.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(tr("Copy Picture"), this);
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &Form2::CopyPicture);
    addAction(copy);
    auto* save = new QAction(tr("Save Picture As\u2026"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &Form2::SavePictureAs);
    addAction(save);
}

void Form2::CopyPicture() const {
    QGuiApplication::clipboard()->setImage(m_picture);
}

QString Form2::ProposedPicturePath(const QByteArray& dataFile) {
    const qsizetype slash = dataFile.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray() : dataFile.left(std::max<qsizetype>(slash, 1));
    const QByteArray name = dataFile.mid(slash + 1);
    // The dialog takes folders as text: one whose bytes are not UTF-8 would come back from it
    // as a path that does not exist, and the dialog would show (and save into) another folder.
    // Such a folder gives way to the Pictures folder, where the user can see what is written.
    const QString decodedFolder = QFile::decodeName(folder);
    QString shownFolder = decodedFolder;
    if (folder.isEmpty() || QFile::encodeName(decodedFolder) != folder) {
        shownFolder = PicturesFolder();
    }
    // A name that is not UTF-8 is proposed readably, its stray bytes as underscores.
    QString baseName = name.isEmpty() ? QStringLiteral("plot")
                                      : QFileInfo(QFile::decodeName(name)).completeBaseName();
    baseName.replace(QChar::ReplacementCharacter, QLatin1Char('_'));
    if (baseName.isEmpty()) {
        baseName = QStringLiteral("plot");
    }
    return QDir(shownFolder).filePath(baseName + QStringLiteral(".png"));
}

void Form2::SavePictureAs() {
    if (m_asking) {
        return;  // asked again while the folder is looked at: the first dialog is on its way
    }
    QFileInfo proposed(ProposedPicturePath(m_dataFile));
    // Qt's dialog looks at the folder it opens in on the window thread, so a folder on a share
    // that has stopped answering would hold both windows until it answered. The folder is
    // looked at on a device worker first; one that does not answer soon gives way to the
    // Pictures folder, with the same name proposed.
    const QPointer<Form2> self(this);
    m_asking = true;
    const FolderLook look = LookAtFolder(proposed.path());
    if (self == nullptr || look == FolderLook::Ending) {
        return;  // the window was closed, or the program is ending, meanwhile
    }
    m_asking = false;
    if (look == FolderLook::Silent) {
        proposed.setFile(QDir(PicturesFolder()).filePath(proposed.fileName()));
    }
    QFileDialog dialog(this, tr("Save Picture As"), proposed.path(), tr("PNG images (*.png)"));
    dialog.setObjectName(QStringLiteral("SavePictureDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending is saved as PNG, with .png.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposed.fileName());
    // Wide enough for the name, size, type and date of a file side by side: at Qt's own size the
    // type and the date are cut to a few letters.
    const QFontMetrics metrics = dialog.fontMetrics();
    dialog.resize(std::max(dialog.sizeHint().width(), metrics.averageCharWidth() * 110),
                  std::max(dialog.sizeHint().height(), metrics.height() * 26));
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (int column = 1; column < details->header()->count(); ++column) {
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        SavePicture(dialog.selectedFiles().constFirst());
    }
}

namespace {

// The number of a failed save, from what Qt says of the file. Qt reports a full device on a
// write as a resource error; an open that fails says only that it failed, so the folder tells
// why: missing, or not writable by this user.
RunError::Code SaveErrorCode(const QSaveFile& file, bool opened) {
    if (!opened) {
        const QFileInfo folder(QFileInfo(file.fileName()).absolutePath());
        if (!folder.isDir()) {
            return RunError::Code::PathNotFound;
        }
        if (!folder.isWritable()) {
            return RunError::Code::PermissionDenied;
        }
        return RunError::Code::PathFileAccess;
    }
    switch (file.error()) {
        case QFileDevice::ResourceError:
            return RunError::Code::DiskFull;
        case QFileDevice::PermissionsError:
            return RunError::Code::PermissionDenied;
        default:
            return RunError::Code::DeviceIo;
    }
}

}  // namespace

bool Form2::SavePicture(const QString& fileName) {
    // QSaveFile writes to a temporary file beside the target and renames it over the target on
    // commit, so the target is either the whole picture or untouched. It does not see a failure
    // of the buffered writes' last flush, though, and would rename a short file into place: so
    // the picture is encoded first, and every write and the flush are checked before the commit.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !m_picture.save(&buffer, "PNG")) {
        ErrorReport::Show(
            this, static_cast<int>(RunError::Code::Internal),
            QStringLiteral("%1: the picture could not be encoded as PNG: %2")
                .arg(QString::fromUtf8(RunError::Words(RunError::Code::Internal)), fileName));
        return false;
    }
    // The file is written on a device worker while the windows go on handling their events: a
    // share that has stopped answering holds the save, never the windows.
    struct Written {
        bool ok = false;
        RunError::Code code = RunError::Code::Internal;
    };
    QFutureWatcher<Written> watcher;
    QEventLoop waiting;
    connect(&watcher, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(DeviceWorkers::Pool(), [fileName, png] {
        QSaveFile file(fileName);
        const bool opened = file.open(QIODevice::WriteOnly);
        if (opened && file.write(png) == png.size() && file.flush() && file.commit()) {
            return Written{true, {}};
        }
        const Written failed{false, SaveErrorCode(file, opened)};
        if (opened) {
            file.cancelWriting();  // the temporary file goes; the target stays as it was
        }
        return failed;
    }));
    // The user may close this window meanwhile, and it is then deleted before the loop returns.
    const QPointer<Form2> self(this);
    if (!watcher.isFinished()) {
        waiting.exec();
    }
    if (!watcher.isFinished()) {
        // The program is ending (its last window was closed meanwhile): the save is given up,
        // and the target stays as it was unless the worker still puts the whole picture there.
        return false;
    }
    const Written written = watcher.result();
    if (written.ok) {
        return true;
    }
    // A failure is reported even when the window has gone: the user asked for the file.
    ErrorReport::Show(
        self, static_cast<int>(written.code),
        QStringLiteral("%1: %2").arg(QString::fromUtf8(RunError::Words(written.code)), fileName));
    return false;
}

void Form2::dragEnterEvent(QDragEnterEvent* event) {
    DroppedFile::Enter(event);
}

void Form2::dropEvent(QDropEvent* event) {
    const QByteArray path = DroppedFile::Take(event);
    if (!path.isEmpty()) {
        emit PathDropped(path);
    }
}

void Form2::DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) {
    constexpr auto kLast = static_cast<float>(kClientSize - 1);
    // Most cells of a long file lie below the window; leave those at once.
    if (!(x1 <= kLast && y1 <= kLast && x2 >= 0.0f && y2 >= 0.0f)) {
        return;
    }
    const int left = ClampedPixel(std::fmin(x1, x2), 0, kClientSize - 1);
    const int right = ClampedPixel(std::fmax(x1, x2), 0, kClientSize - 1);
    const int top = ClampedPixel(std::fmin(y1, y2), 0, kClientSize - 1);
    const int bottom = ClampedPixel(std::fmax(y1, y2), 0, kClientSize - 1);
    const QRgb rgb = qRgb(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                          static_cast<int>((colour >> 16) & 0xFFu));
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        for (int x = left; x <= right; ++x) {
            line[x] = rgb;
        }
    }
    update(left, top, right - left + 1, bottom - top + 1);
}

void Form2::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // On a high-density screen every picture pixel becomes a block of whole device pixels,
    // never a blur.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(event->rect(), m_picture, event->rect());
}

void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    emit Closed();
}

}  // namespace varneska

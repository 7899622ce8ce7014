#include "windows/Form2.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "picture/PictureFile.h"
#include "windows/DroppedFile.h"
#include "windows/PictureSave.h"

namespace varneska {

namespace {

// Where a picture is proposed when its data file's folder cannot be shown: the user's Pictures
// folder, or the home folder where there is none. Both are local.
QString PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// How long the save dialog waits to learn that its folder answers. A local folder answers at
// once; a share that takes longer is left for the user to open from the dialog.
constexpr auto kFolderPatience = std::chrono::milliseconds(300);

}  // namespace

Form2::Form2(QWidget* parent)
    : QWidget(parent, Qt::Window), m_picture(palette().color(QPalette::Window).rgb()) {
    setWindowTitle(QStringLiteral("Form2"));
    setFixedSize(kClientSize, kClientSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Plot"));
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
    QGuiApplication::clipboard()->setImage(m_picture.Image());
}

QString Form2::ProposedPicturePath(const QByteArray& dataFile) {
    const qsizetype slash = dataFile.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray() : dataFile.left(std::max<qsizetype>(slash, 1));
    // The dialog takes folders as text: one whose bytes are not UTF-8 would come back from it
    // as a path that does not exist, and the dialog would show (and save into) another folder.
    // Such a folder gives way to the Pictures folder, where the user can see what is written.
    const QString decodedFolder = QFile::decodeName(folder);
    QString shownFolder = decodedFolder;
    if (folder.isEmpty() || QFile::encodeName(decodedFolder) != folder) {
        shownFolder = PicturesFolder();
    }
    return QDir(shownFolder).filePath(PictureFile::NameFor(dataFile));
}

void Form2::SavePictureAs() {
    if (m_asking) {
        return;  // asked again while the dialog is on its way or open: that one answers
    }
    m_asking = true;
    // Qt's dialog looks at the folder it opens in on the window thread, so a folder on a share
    // that has stopped answering would hold both windows until it answered. The folder is
    // looked at on a device worker first; one that does not answer soon gives way to the
    // Pictures folder, with the same name proposed. Closing the window meanwhile drops the look.
    const QFileInfo proposed(ProposedPicturePath(m_dataFile));
    m_folderLook = std::make_unique<DeviceCall<bool>>(
        [folder = proposed.path()] { return QFileInfo(folder).isDir(); });
    const QString elsewhere = QDir(PicturesFolder()).filePath(proposed.fileName());
    m_folderLook->Then(
        [this, proposed, elsewhere](bool isFolder) {
            m_folderLook.reset();
            // A folder that has gone since the data file was read gives way as a silent one does.
            OpenSaveDialog(isFolder ? proposed.filePath() : elsewhere);
        },
        kFolderPatience,
        [this, elsewhere] {
            m_folderLook.reset();
            OpenSaveDialog(elsewhere);
        });
}

void Form2::OpenSaveDialog(const QString& proposed) {
    // On the heap, a window of its own child of this one: closed with it, never waited on.
    auto* dialog = new QFileDialog(this, tr("Save Picture As"), QFileInfo(proposed).path(),
                                   tr("PNG images (*.png)"));
    dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending is saved as PNG, with .png.
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(QFileInfo(proposed).fileName());
    // Wide enough for the name, size, type and date of a file side by side: at Qt's own size the
    // type and the date are cut to a few letters.
    const QFontMetrics metrics = dialog->fontMetrics();
    dialog->resize(std::max(dialog->sizeHint().width(), metrics.averageCharWidth() * 110),
                   std::max(dialog->sizeHint().height(), metrics.height() * 26));
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (int column = 1; column < details->header()->count(); ++column) {
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    // Accepted, the dialog is closed already: the save takes the name and the picture as they
    // are now, and goes on without it.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty()) {
            SavePicture(chosen.constFirst());
        }
    });
    connect(dialog, &QDialog::finished, this, [this] { m_asking = false; });
    dialog->open();
}

PictureSave* Form2::SavePicture(const QString& fileName) {
    return PictureSave::Start(m_picture.Image(), fileName, this);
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
    const QRect painted = m_picture.DrawCell(x1, y1, x2, y2, colour);
    if (!painted.isEmpty()) {
        update(painted);
    }
}

void Form2::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // On a high-density screen every picture pixel becomes a block of whole device pixels,
    // never a blur.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(event->rect(), m_picture.Image(), event->rect());
}

void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    emit Closed();
}

}  // namespace varneska

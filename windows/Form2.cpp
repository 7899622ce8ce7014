#include "windows/Form2.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "picture/PictureFile.h"
#include "run/RunError.h"
#include "windows/DroppedFile.h"
#include "windows/ErrorReport.h"
#include "windows/PictureSave.h"
#include "windows/SaveDialog.h"
#include "windows/SaveDialogProcess.h"

namespace varneska {

namespace {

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

Form2::~Form2() = default;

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
        shownFolder = SaveDialog::PicturesFolder();
    }
    return QDir(shownFolder).filePath(PictureFile::NameFor(dataFile));
}

void Form2::SavePictureAs() {
    if (m_asking) {
        return;  // asked again while the dialog is on its way or open: that one answers
    }
    m_asking = true;
    // The dialog's process would wait on a share that has stopped answering, showing nothing
    // until it answered. So the folder is looked at on a device worker first; one that does not
    // answer soon, or has gone since the data file was read, gives way to the Pictures folder,
    // which the dialog's process looks for itself, with the same name proposed. Closing the
    // window meanwhile drops the look.
    const QString name = PictureFile::NameFor(m_dataFile);
    const QByteArray folder = m_dataFile.left(std::max<qsizetype>(m_dataFile.lastIndexOf('/'), 1));
    m_folderLook = std::make_unique<DeviceCall<QString>>(
        DevicePlace::Path(folder), [dataFile = m_dataFile, name] {
            const QString proposed = ProposedPicturePath(dataFile);
            return QFileInfo(QFileInfo(proposed).path()).isDir() ? proposed : name;
        });
    m_folderLook->Then(
        [this](const QString& proposed) {
            m_folderLook.reset();
            OpenSaveDialog(proposed);
        },
        kFolderPatience,
        [this, name] {
            m_folderLook.reset();
            OpenSaveDialog(name);
        });
}

void Form2::OpenSaveDialog(const QString& proposed) {
    m_dialog = std::make_unique<SaveDialogProcess>();
    // The save takes the name and the picture as they are when the dialog answers, and goes on
    // without it.
    connect(m_dialog.get(), &SaveDialogProcess::Answered, this, [this](const QString& fileName) {
        EndSaveDialog();
        if (!fileName.isEmpty()) {
            SavePicture(fileName);
        }
    });
    connect(m_dialog.get(), &SaveDialogProcess::Failed, this, [this](const QString& why) {
        EndSaveDialog();
        const RunError failure(RunError::Code::Internal, why.toStdString());
        // The last thing done here: the window may be closed while the report is up.
        ErrorReport::Show(this, failure.Number(), QString::fromUtf8(failure.what()));
    });
    m_dialog->Start(proposed, this);
}

void Form2::EndSaveDialog() {
    // The dialog sent the signal this answers: it goes once the signal is over.
    m_dialog.release()->deleteLater();
    m_asking = false;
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
    // The save dialog goes with the window, and the look at its folder; a save under way goes on.
    m_folderLook.reset();
    m_dialog.reset();
    m_asking = false;
    event->accept();
    emit Closed();
}

}  // namespace varneska

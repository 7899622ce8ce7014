#include "windows/SaveDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace varneska {

namespace {

// Whether answer is one the test answer variable may give; the dialog mode refuses any other
// before it shows anything, so a mistyped test fails rather than waits.
bool IsTestAnswer(const QByteArray& answer) {
    return answer.startsWith("type:") || answer == "cancel" || answer == "hang";
}

// Answers the dialog as the test answer variable says.
void GiveTestAnswer(QFileDialog& dialog, const QByteArray& answer) {
    if (answer == "hang") {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    if (answer == "cancel") {
        dialog.reject();
        return;
    }
    const QString name =
        QFile::decodeName(answer.mid(static_cast<qsizetype>(std::strlen("type:"))));
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        edit->setText(name);  // as typed: the dialog adds the ending and the folder on accepting
    } else {
        dialog.selectFile(name);
    }
    static_cast<QDialog&>(dialog).accept();  // the file dialog's own, which checks the name
}

// Prints the chosen path for the process that asked; whether it could.
bool PrintAnswer(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    return std::fwrite(path.constData(), 1, static_cast<std::size_t>(path.size()) + 1, stdout) ==
               static_cast<std::size_t>(path.size()) + 1 &&
           std::fflush(stdout) == 0;
}

}  // namespace

int SaveDialog::Run(int argc, char** argv) {
    if (argc < 3 || argc > 4 || argv[2][0] == '\0') {
        std::fprintf(stderr, "varneska: %s takes a path and, at most, a window\n", kArgument);
        return 2;
    }
    const QString proposed = QFile::decodeName(argv[2]);
    WId over = 0;
    if (argc == 4) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long id = std::strtoull(argv[3], &end, 10);
        if (errno != 0 || end == argv[3] || *end != '\0') {
            std::fprintf(stderr, "varneska: %s: not a window: %s\n", kArgument, argv[3]);
            return 2;
        }
        over = static_cast<WId>(id);
    }
    const QByteArray testAnswer = qgetenv(kTestAnswerVariable);
    if (!testAnswer.isEmpty() && !IsTestAnswer(testAnswer)) {
        std::fprintf(stderr, "varneska: %s: not an answer: %s\n", kTestAnswerVariable,
                     testAnswer.constData());
        return 2;
    }

    // Qt is not given the arguments: the path proposed could look like one of its options. The
    // platform, and how to reach the display, come from the environment the windows left to it.
    int count = 1;
    char* arguments[] = {argv[0], nullptr};
    QApplication application(count, arguments);
    QCoreApplication::setApplicationName(QStringLiteral("Varneska"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.varneska.Varneska"));
    QApplication::setQuitOnLastWindowClosed(false);  // the answer says when to end

    // The plot window, for the window manager to keep the dialog above it; a window of another
    // process can be named so only on X.
    std::unique_ptr<QWindow> plot;
    if (over != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        plot.reset(QWindow::fromWinId(over));
    }
    const std::unique_ptr<QFileDialog> dialog(Make(proposed));
    if (plot != nullptr) {
        dialog->winId();  // the dialog's own window, to be made transient before it is shown
        dialog->windowHandle()->setTransientParent(plot.get());
    }
    QObject::connect(dialog.get(), &QDialog::finished, &application, [&dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            QCoreApplication::exit(1);
        } else if (!PrintAnswer(chosen.constFirst())) {
            std::fprintf(stderr, "varneska: the name chosen could not be passed on: %s\n",
                         std::strerror(errno));
            QCoreApplication::exit(3);
        } else {
            QCoreApplication::exit(0);
        }
    });
    dialog->show();
    if (!testAnswer.isEmpty()) {
        QTimer::singleShot(0, dialog.get(),
                           [&dialog, &testAnswer] { GiveTestAnswer(*dialog, testAnswer); });
    }
    return QApplication::exec();
}

QFileDialog* SaveDialog::Make(const QString& proposed, QWidget* parent) {
    const QFileInfo path(proposed);
    const bool hasFolder = proposed.contains(QLatin1Char('/')) && QFileInfo(path.path()).isDir();
    const QString folder = hasFolder ? path.path() : PicturesFolder();
    auto* dialog = new QFileDialog(parent, QObject::tr("Save Picture As"), folder,
                                   QObject::tr("PNG images (*.png)"));
    dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending is saved as PNG, with .png.
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(path.fileName());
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
    return dialog;
}

QString SaveDialog::PicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

}  // namespace varneska

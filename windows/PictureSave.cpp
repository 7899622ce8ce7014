#include "windows/PictureSave.h"

#include <QFile>
#include <QList>

#include "picture/PictureFile.h"
#include "windows/ErrorReport.h"

namespace varneska {

namespace {

// The writes of the saves that have started, for AwaitAll; only the window thread touches it.
QList<QFuture<PictureSave::Outcome>>& Writes() {
    static QList<QFuture<PictureSave::Outcome>> writes;
    return writes;
}

}  // namespace

PictureSave* PictureSave::Start(const QImage& picture, const QString& fileName, QWidget* over) {
    return new PictureSave(picture, fileName, over);
}

PictureSave::PictureSave(const QImage& picture, const QString& fileName, QWidget* over)
    : m_fileName(fileName), m_over(over) {
    // Never dropped while it waits for its volume: a save the user asked for is made in its turn.
    m_write = std::make_unique<DeviceCall<Outcome>>(
        DevicePlace::Path(QFile::encodeName(fileName)), [picture, fileName]() -> Outcome {
            const QByteArray png = PictureFile::Encode(picture);
            if (png.isEmpty()) {
                return RunError::Code::Internal;
            }
            if (const auto failure = PictureFile::Write(png, fileName)) {
                return failure->code;
            }
            return std::nullopt;
        });
    QList<QFuture<Outcome>>& writes = Writes();
    writes.removeIf([](const QFuture<Outcome>& write) { return write.isFinished(); });
    writes.push_back(m_write->Future());
    m_write->Then([this](Outcome outcome) { Arrived(outcome); });
}

void PictureSave::Arrived(Outcome outcome) {
    deleteLater();
    if (outcome) {
        // Reported even when the window has gone: the user asked for the file.
        const RunError failure(*outcome, m_fileName.toStdString());
        ErrorReport::Show(m_over, failure.Number(), QString::fromUtf8(failure.what()));
    }
    emit Finished(!outcome);
}

void PictureSave::AwaitAll() {
    for (QFuture<Outcome>& write : Writes()) {
        write.waitForFinished();
    }
    Writes().clear();
}

}  // namespace varneska

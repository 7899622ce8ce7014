#include "windows/PictureSave.h"

#include <QFile>
#include <QList>
#include <atomic>
#include <memory>

#include "picture/PictureFile.h"
#include "windows/ErrorReport.h"

namespace varneska {

namespace {

// A save under way, and what tells it to stop waiting for a reader.
struct SaveUnderWay {
    QFuture<PictureSave::Outcome> future;
    std::shared_ptr<std::atomic<bool>> abandon;
};

// The writes of the saves that have started, for AwaitAll; only the window thread touches it.
QList<SaveUnderWay>& Writes() {
    static QList<SaveUnderWay> writes;
    return writes;
}

}  // namespace

PictureSave* PictureSave::Start(const QImage& picture, const QString& fileName, QWidget* over) {
    return new PictureSave(picture, fileName, over);
}

PictureSave::PictureSave(const QImage& picture, const QString& fileName, QWidget* over)
    : m_fileName(fileName), m_over(over) {
    // A FIFO or a socket whose reader never reads would hold the save, and the end of the
    // program after it, for ever: the wait ends with the window, or with the program.
    const auto abandon = std::make_shared<std::atomic<bool>>(false);
    if (over != nullptr) {
        connect(over, &QObject::destroyed, this, [abandon] { abandon->store(true); });
    }
    // Never dropped while it waits for its volume: a save the user asked for is made in its turn.
    m_write = std::make_unique<DeviceCall<Outcome>>(
        DevicePlace::Path(QFile::encodeName(fileName)), [picture, fileName, abandon]() -> Outcome {
            const QByteArray png = PictureFile::Encode(picture);
            if (png.isEmpty()) {
                return RunError::Code::Internal;
            }
            if (const auto failure = PictureFile::WriteUnlessAbandoned(png, fileName, *abandon)) {
                return failure->code;
            }
            return std::nullopt;
        });
    QList<SaveUnderWay>& writes = Writes();
    writes.removeIf([](const SaveUnderWay& write) { return write.future.isFinished(); });
    writes.push_back({m_write->Future(), abandon});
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
    // A save to a slow disk is let finish; one that waits for a reader is not waited for.
    for (const SaveUnderWay& write : Writes()) {
        write.abandon->store(true);
    }
    for (SaveUnderWay& write : Writes()) {
        write.future.waitForFinished();
    }
    Writes().clear();
}

}  // namespace varneska

#pragma once
// PictureSave: one save of the plot window's picture, as the user asked for it with Save Picture
// As. The picture is copied when the save starts, and written on a device worker while the windows
// go on, so a share that has stopped answering holds the save, never the windows, and the plot
// window may be closed meanwhile: the save lives on its own and reports a failure over the window
// if it is still there, on its own if not. The program waits for the saves still going on as it
// ends (AwaitAll), so none is cut off with its temporary file left behind. A save into a FIFO or
// a socket whose reader stops reading is given up once its window has gone, or the program ends.

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "run/RunError.h"
#include "windows/DeviceCall.h"

namespace varneska {

class PictureSave : public QObject {
    Q_OBJECT

public:
    using Outcome = std::optional<RunError::Code>;  // nothing when written

    // Starts writing picture to fileName as PNG. The save deletes itself once it has finished.
    static PictureSave* Start(const QImage& picture, const QString& fileName, QWidget* over);

    // Waits on the calling thread for every save still going on; those that wait for a reader
    // give up.
    static void AwaitAll();

signals:
    // Once the file is written, or the failure reported.
    void Finished(bool written);

private:
    PictureSave(const QImage& picture, const QString& fileName, QWidget* over);
    void Arrived(Outcome outcome);

    QString m_fileName;
    QPointer<QWidget> m_over;
    std::unique_ptr<DeviceCall<Outcome>> m_write;
};

}  // namespace varneska

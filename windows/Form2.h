#pragma once
// Form2: the plot window. It has no controls; plot runs paint cells on it through the main
// window's ShowPlot and DrawCell.
//
// The picture lives in a 240 x 240 backing image, so the window repaints itself when uncovered;
// the program never clears it, and a new run paints over the old picture. Closing the window
// discards the picture: the main window lets it go and the next ShowPlot opens a fresh one.
//
// Beyond that, and only when the user asks: its context menu copies the picture to the clipboard
// (Ctrl+C) or saves it as a PNG file (Ctrl+S), exactly as drawn so far, and a file dropped on it
// is handed to the main window to plot.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "picture/PlotPicture.h"
#include "windows/DeviceCall.h"

namespace varneska {

class PictureSave;
class SaveDialogProcess;

class Form2 : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClientSize = PlotPicture::kSize;

    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

    // A box from (x1, y1) to (x2, y2), both corners included, in one colour (red in the low
    // byte), clipped to the client area.
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour);

    const QImage& Picture() const noexcept { return m_picture.Image(); }

    // The data file of the run that showed the window last; the save dialog proposes its name.
    void SetDataFile(const QByteArray& path) { m_dataFile = path; }

    // Puts the picture on the clipboard as an image.
    void CopyPicture() const;
    // Asks for a PNG file name, proposing the data file's name with .png in its folder, and
    // saves the picture there. A folder that does not answer at once (a share that has stopped
    // answering) gives way to the Pictures folder, so the dialog opens where it can be used.
    // Returns at once: the dialog is a window of its own, shown by a process of its own that
    // nothing it waits on can hold the windows through, and the save starts when the user
    // accepts it, with the name chosen and the picture as it is then. Asked again while the
    // dialog is on its way or open, it does nothing; closing the window ends the dialog.
    void SavePictureAs();
    // The save dialog while it is open; null when there is none.
    const SaveDialogProcess* ActiveSaveDialog() const noexcept { return m_dialog.get(); }
    // Where the save dialog starts for the picture of dataFile (a path's bytes; empty for none):
    // the data file's folder and name with .png, or, where the dialog cannot show that folder
    // (its name is not UTF-8), the same name in the Pictures folder. It looks at the Pictures
    // folder, so it is called on a worker.
    static QString ProposedPicturePath(const QByteArray& dataFile);
    // Writes the picture as it is now to fileName as PNG, whole or not at all: a failure (a full
    // disk included) leaves no partial file and any old file as it was, and is reported with a
    // number and the path. The file is written on a worker while the windows handle their
    // events, so a device that stalls holds only the save; the window may be closed meanwhile.
    // Returns the save, which tells when it has finished.
    PictureSave* SavePicture(const QString& fileName);

signals:
    void Closed();
    // A file or folder was dropped on the window.
    void PathDropped(const QByteArray& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OpenSaveDialog(const QString& proposed);
    void EndSaveDialog();

    PlotPicture m_picture;
    QByteArray m_dataFile;
    // The look at the folder the save dialog is to open in, while it is going on.
    std::unique_ptr<DeviceCall<QString>> m_folderLook;
    std::unique_ptr<SaveDialogProcess> m_dialog;  // the save dialog, once it has been started
    bool m_asking = false;                        // a save dialog is on its way or open
};

}  // namespace varneska

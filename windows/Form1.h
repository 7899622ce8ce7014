#pragma once
// Form1: the main window, "Varneska": a drive list, a folder list, a file list and a progress
// bar, laid out once at fixed places. Its three handlers keep the lists in step and start a plot
// run on a double-click; it is also the PlotHost of every run.
//
// A run hands it the characters it scans in stretches, which only count down towards the next
// look at the clock (EventPump); the bar shows the last of them on its own schedule. It says that
// it needs no character reported in order, so the range pass scans on every core, and that its
// picture is 240 x 240 pixels, so the raster pass stops reading values past the picture.

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <cstdint>

#include "run/PlotHost.h"
#include "windows/EventPump.h"
#include "windows/ProgressBar.h"

namespace varneska {

class DriveList;
class FileList;
class FolderList;
class Form2;

class Form1 final : public QWidget, public PlotHost {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    DriveList* Drive1() const noexcept { return m_drive1; }
    FolderList* Dir1() const noexcept { return m_dir1; }
    FileList* File1() const noexcept { return m_file1; }
    ProgressBar* ProgressBar1() const noexcept { return m_progressBar1; }
    // The plot window while it is open; null before the first run and after it was closed.
    Form2* Plot() const noexcept { return m_form2; }

    // Plots fileName in folder as a double-click on it does: a failure is reported and the
    // program goes on; closing the last window during the run ends the program.
    void PlotFile(const QByteArray& folder, const QByteArray& fileName);

    // Opens path from outside the browser (a file named on the command line, or dropped on either
    // window): the browser moves to its folder with the file selected, and the file is plotted
    // as a double-click on it would. A folder is only opened in the browser. Where the path cannot
    // be plotted the usual report says why and the browser stays at the nearest folder that
    // exists. Nothing in the program calls it without such a request.
    void OpenPath(const QByteArray& path);

    // PlotHost
    void SetProgressMax(float max) override;
    void SetProgressValue(float value) override { m_progressBar1->SetValue(value); }
    void DoEvents() override { m_pump.Call(); }
    void ShowPlot() override;
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override;
    void Progress(std::uint64_t first, std::uint64_t last) override {
        m_progressBar1->SetValue(static_cast<float>(static_cast<std::int64_t>(last)));
        m_pump.Take(last - first + 1);
    }
    Area ShownArea() const override;
    bool NeedsEveryCharacter() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The handlers of the three control events.
    void Drive1Changed();
    void Dir1Changed();
    void File1DoubleClicked();

    void OpenDropped(const QByteArray& path);
    // True once the user has closed every window the program showed: what runs then abandon.
    bool AllWindowsClosed() const;

    DriveList* m_drive1;
    FolderList* m_dir1;
    FileList* m_file1;
    ProgressBar* m_progressBar1;
    Form2* m_form2 = nullptr;
    // The files of the runs going on, the innermost last; the plot window proposes the name of
    // the one that showed it when its picture is saved.
    QList<QByteArray> m_runFiles;
    bool m_everShown = false;
    EventPump m_pump;
};

}  // namespace varneska

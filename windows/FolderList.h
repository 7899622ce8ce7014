#pragma once
// FolderList: Dir1 of the main window, a folder list in the classic style: the chain of folders
// from the root down to Path, each level indented, then the subfolders of Path.
//
// A double-click or Enter on an entry opens it. Every folder is found and read once, on a worker,
// with its files, which the file list shows; PathChanged fires when the list has moved to it. An
// ordinary folder comes at once. One on a slow or stalled device leaves the list where it was,
// and live, until it has come, while Waiting is true; opening another folder meanwhile supersedes
// it, and its listing is dropped when it comes. A folder that cannot be read is reported, the list
// stays where it was, and Stayed fires.

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>

#include "windows/DeviceCall.h"
#include "windows/DirectoryListing.h"
#include "windows/EntryList.h"
#include "windows/ListingJob.h"

namespace varneska {

class FolderList : public EntryList {
    Q_OBJECT

public:
    explicit FolderList(QWidget* parent = nullptr);

    // An absolute path without a closing separator, but "/" for the root; empty until the first
    // folder has come.
    const QByteArray& Path() const noexcept { return m_path; }
    // The files of Path, read with its subfolders.
    const QList<DirectoryListing::Entry>& Files() const noexcept { return m_files; }

    // Opens folder, made absolute and cleaned of "." and ".." steps.
    void SetPath(const QByteArray& folder);
    // Opens the folder destination names; destination runs on a worker, where it may ask the
    // file system, and throws RunError when there is no folder to go to. place is where it looks
    // (DevicePlace): while a call of that volume is out, the trip waits for it. arrived, where
    // given, is called once the list has moved there; not when the folder fails or is superseded.
    void Go(const DevicePlace& place, std::function<QByteArray()> destination,
            std::function<void()> arrived = {});
    // True while a folder asked for has not come yet.
    bool Waiting() const noexcept { return m_pending != nullptr; }

    // What an ordinary folder takes to find and read: opening one waits that long for it on the
    // window thread, and past it the list waits for it live.
    static constexpr std::chrono::milliseconds kPatience{50};
    // Sets that wait for the lists made from now on, on the window thread. Tests that are not
    // about a slow folder make it long, so that a busy machine does not make a local folder a
    // slow one and a list they look at at once still show the folder before.
    static void SetPatience(std::chrono::milliseconds patience);

signals:
    void PathChanged();
    // A folder asked for could not be read; the list is where it was.
    void Stayed();
    void WaitingChanged(bool waiting);

private:
    void Open(int row);
    void Arrive(const ListingJob::Outcome& outcome, const std::function<void()>& arrived);
    void Show(const QByteArray& path, const DirectoryListing& listing);

    std::chrono::milliseconds m_patience;
    QByteArray m_path;
    QList<DirectoryListing::Entry> m_files;
    // The folder still being found and read; replacing it drops the one it was for.
    std::unique_ptr<DeviceCall<ListingJob::Outcome>> m_pending;
};

}  // namespace varneska

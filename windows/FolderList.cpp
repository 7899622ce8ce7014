/*
 * Builds the folder list's rows and moves it between folders. Go starts a DeviceCall that finds
 * and reads the destination on a worker, waits up to m_patience for it on the window thread, and
 * otherwise keeps it in m_pending and finishes through Then. Either way Arrive takes the outcome:
 * only a listing that was read changes the rows, m_path and m_files before PathChanged, while a
 * failure is reported under ErrorReport::Guard and Stayed fires. Show lays out the chain from the
 * root, then the subfolders.
 */
#include "windows/FolderList.h"

#include <QApplication>
#include <QStyle>

#include "windows/ErrorReport.h"
#include "windows/FolderPath.h"

namespace varneska {

namespace {

// Indexes into the list FolderIcons returns, in the same order; a row's third field picks one.
enum Icon { kOpenFolder, kClosedFolder };
// The patience of the lists made next; the window thread alone makes lists and sets it.
std::chrono::milliseconds patienceOfNewLists = FolderList::kPatience;
const QString kIndent = QStringLiteral("  ");

QList<QIcon> FolderIcons() {
    QStyle* style = QApplication::style();
    return {style->standardIcon(QStyle::SP_DirOpenIcon),
            style->standardIcon(QStyle::SP_DirClosedIcon)};
}

}  // namespace

// Each list keeps the patience in force when it was made, so a later SetPatience changes only
// lists made after it.
FolderList::FolderList(QWidget* parent)
    : EntryList(FolderIcons(), parent), m_patience(patienceOfNewLists) {
    connect(this, &EntryList::RowActivated, this, &FolderList::Open);
}

void FolderList::SetPatience(std::chrono::milliseconds patience) {
    patienceOfNewLists = patience;
}

void FolderList::SetPath(const QByteArray& folder) {
    Go(DevicePlace::Path(folder), [folder] { return FolderPath::Clean(folder); });
}

void FolderList::Go(const DevicePlace& place, std::function<QByteArray()> destination,
                    std::function<void()> arrived) {
    // Read before m_pending is reset, so WaitingChanged fires only on a real change: false once
    // when a waiting list gets its folder at once, and true only when it was not already waiting.
    const bool wasWaiting = Waiting();
    // A folder still on its way is superseded: still waiting for its volume, it is never read.
    m_pending.reset();
    auto call = std::make_unique<DeviceCall<ListingJob::Outcome>>(
        place, [destination = std::move(destination)] { return ListingJob::Run(destination); });
    // A folder that comes within the patience moves the list at once, with no waiting shown.
    if (call->WaitFor(m_patience)) {
        if (wasWaiting) {
            emit WaitingChanged(false);
        }
        Arrive(call->Take(), arrived);
        return;
    }
    m_pending = std::move(call);
    m_pending->Then([this, arrived = std::move(arrived)](const ListingJob::Outcome& outcome) {
        // Cleared before Arrive, so Waiting is already false when PathChanged or Stayed fires, and
        // their handlers may call Go again.
        m_pending.reset();
        emit WaitingChanged(false);
        Arrive(outcome, arrived);
    });
    if (!wasWaiting) {
        emit WaitingChanged(true);
    }
}

void FolderList::Arrive(const ListingJob::Outcome& outcome, const std::function<void()>& arrived) {
    const bool moved = ErrorReport::Guard(window(), [this, &outcome] {
        // A failure throws here, before anything has changed.
        const ListingJob::Outcome& found = ListingJob::Take(outcome);
        Show(found.folder, *found.listing);
        m_path = found.folder;
        m_files = found.listing->Files();
    });
    // A false result from Guard means the body threw before changing anything, so the list still
    // shows the old folder and arrived is not called.
    if (!moved) {
        emit Stayed();
        return;
    }
    emit PathChanged();
    if (arrived) {
        arrived();
    }
}

void FolderList::Show(const QByteArray& path, const DirectoryListing& listing) {
    QList<EntryListModel::Row> rows;
    // The chain from the root down: "/", then one entry per step, each one level deeper.
    QByteArray chainPath = "/";
    rows.push_back({QStringLiteral("/"), chainPath, kOpenFolder});
    int depth = 1;
    for (const QByteArray& step : path.split('/')) {
        if (step.isEmpty()) {
            continue;
        }
        chainPath = FolderPath::Join(chainPath, step);
        rows.push_back(
            {kIndent.repeated(depth) + DirectoryListing::Shown(step), chainPath, kOpenFolder});
        ++depth;
    }
    // The last chain row is Path itself; making it current marks where the list is.
    const int current = static_cast<int>(rows.size()) - 1;
    for (const DirectoryListing::Entry& entry : listing.Folders()) {
        rows.push_back({kIndent.repeated(depth) + entry.shown, FolderPath::Join(path, entry.name),
                        kClosedFolder});
    }
    SetRows(std::move(rows));
    SetCurrentRow(current);
}

void FolderList::Open(int row) {
    // A row's key is its full path, so opening a chain step or a subfolder goes through SetPath
    // and Clean alike.
    SetPath(Key(row));
}

}  // namespace varneska

/*
 * Fills the entry list with one row per file of a folder and reads back the selected one.
 * Activating a row first makes it current, so a handler of FileDoubleClicked finds that row
 * through FileName.
 */
#include "windows/FileList.h"

#include <QItemSelectionModel>

namespace varneska {

FileList::FileList(QWidget* parent) : EntryList({}, parent) {
    connect(this, &EntryList::RowActivated, this, [this](int row) {
        SetCurrentRow(row);
        emit FileDoubleClicked();
    });
}

void FileList::Show(const QByteArray& folder, const QList<DirectoryListing::Entry>& files) {
    QList<EntryListModel::Row> rows;
    rows.reserve(files.size());
    for (const DirectoryListing::Entry& entry : files) {
        // Each row shows the entry's shown text and is keyed by its file-system name; icon -1 lies
        // outside the empty icon list given to the base.
        rows.push_back({entry.shown, entry.name, -1});
    }
    m_path = folder;
    SetRows(std::move(rows));
}

QByteArray FileList::FileName() const {
    const int row = CurrentRow();
    // A current row that is not selected gives an empty name, not that row's key.
    return row >= 0 && selectionModel()->isRowSelected(row, QModelIndex()) ? Key(row)
                                                                           : QByteArray();
}

}  // namespace varneska

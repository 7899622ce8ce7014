#pragma once
// FileList: File1 of the main window: the regular files of its Path, sorted, no filter pattern.
//
// The folder list reads each folder once, with its files; the main window hands them on here when
// the folder list has moved. FileName is the selected file's name. A double-click on a file, or
// Enter on the selected one, fires FileDoubleClicked, which starts a plot run.

#include <QByteArray>

#include "windows/DirectoryListing.h"
#include "windows/EntryList.h"

namespace varneska {

class FileList : public EntryList {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);

    const QByteArray& Path() const noexcept { return m_path; }
    // Shows files as the files of folder.
    void Show(const QByteArray& folder, const QList<DirectoryListing::Entry>& files);

    // The selected file's name as the file system holds it; empty when none is selected.
    QByteArray FileName() const;

signals:
    void FileDoubleClicked();

private:
    QByteArray m_path;
};

}  // namespace varneska

#pragma once
// PictureTargets: where --save-to puts the picture of each file, DIR/NAME.png, found before any
// file is plotted. SaveCommand asks it once for the whole list of files, --files-from's too, so
// two files that would give one picture are refused before any work, however far apart in the
// list they stand.

#include <QByteArray>
#include <vector>

namespace varneska {

class PictureTargets {
public:
    // The picture of each of files, in folder; empty and why where two would share a name.
    static std::vector<QByteArray> InFolder(const QByteArray& folder,
                                            const std::vector<QByteArray>& files,
                                            QByteArray& clash);

    // Makes folder where it does not exist, with the folders on the way to it, as mkdir -p does,
    // and looks that it is a folder that may be written. 0, or the errno of what went wrong.
    static int MakeFolder(const QByteArray& folder);
};

}  // namespace varneska

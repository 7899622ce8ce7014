#pragma once
// SaveDialog: the Save Picture As dialog, and the dialog mode of the program that shows it.
//
// The plot window never shows this dialog itself: SaveDialogProcess starts the program's own
// binary again with kArgument as its first argument, and main hands such a start to Run before
// anything else. Qt's file
// dialog looks at files on the thread that shows it (the name it completes, the folder typed into
// it, the icons it sniffs from a file's content), so in the windows' process a share that stops
// answering, or a file whose read never ends, would hold the windows; in a process of its own it
// holds only the dialog, which closing the plot window ends.

#include <QString>

class QFileDialog;
class QWidget;

namespace varneska {

class SaveDialog {
public:
    // The first argument of the dialog mode: kArgument PROPOSED [WINDOW], PROPOSED the path
    // proposed (its folder and name), WINDOW the X window id of the plot window the dialog
    // stands over. Not listed in --help: only the program starts itself so.
    static constexpr const char* kArgument = "--save-picture-dialog";

    // For the tests of the whole way from the plot window's Save Picture As to the file written:
    // the answer a user would give the dialog once it is shown, given through the environment.
    // "type:NAME" types NAME as the file name and saves, "cancel" cancels, and "hang" holds the
    // dialog's thread for good, as a read that never ends would.
    static constexpr const char* kTestAnswerVariable = "VARNESKA_SAVE_DIALOG_ANSWER";

    // Shows the dialog as a window of its own and waits for the user. A name chosen is printed
    // on standard output as the bytes of its path, ended by a NUL (a name may hold a line feed),
    // and the status is 0; cancelled, 1; a command line it cannot take, 2.
    static int Run(int argc, char** argv);

    // The dialog, not yet shown: in the folder of proposed with its name selected, saving PNG
    // files (a name typed without an ending gets .png), wide enough to show its columns whole.
    // A name without a folder, or in a folder that is not there, is proposed in the Pictures
    // folder.
    static QFileDialog* Make(const QString& proposed, QWidget* parent = nullptr);

    // Where a picture is proposed when its data file's folder cannot be shown: the user's
    // Pictures folder, or the home folder where there is none. It looks at the folder, so it is
    // called in the dialog's process or on a worker.
    static QString PicturesFolder();
};

}  // namespace varneska

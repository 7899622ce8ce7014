#pragma once
// SaveDialogProcess: one Save Picture As dialog, shown by a process of its own (the program's
// dialog mode, SaveDialog). The plot window starts one when the user asks to save its picture,
// and awaits its answer as it awaits a device: the answer comes by a signal on the window thread,
// and the windows go on meanwhile, whatever the dialog is held by. Destroyed before it has
// answered (the plot window closed), it ends the process.

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;
class QWidget;

namespace varneska {

class SaveDialogProcess : public QObject {
    Q_OBJECT

public:
    SaveDialogProcess();
    // Kills the process if it is still there. It is reaped once it has gone, never waited for:
    // a process held in a call to a share that has stopped answering goes only when the share
    // lets the call go, and one still there when the program ends goes with it.
    ~SaveDialogProcess() override;
    SaveDialogProcess(const SaveDialogProcess&) = delete;
    SaveDialogProcess& operator=(const SaveDialogProcess&) = delete;

    // Starts the dialog in the folder of proposed with its name proposed, standing over the
    // window over. Only starts it: nothing the user could point at is looked at here.
    void Start(const QString& proposed, QWidget* over);

    // The path the dialog was asked to propose.
    const QString& Proposed() const noexcept { return m_proposed; }
    // The process's id while it runs; 0 before it has started and once it has ended.
    qint64 ProcessId() const;

    // The program started in its dialog mode: this program's own binary, unless set otherwise
    // (the tests, whose binary is not the program, set the program's).
    static void SetProgram(const QString& program);
    static QString Program();

signals:
    // The dialog has ended with the user's answer: the name chosen, or empty when cancelled.
    void Answered(const QString& fileName);
    // The dialog could not be shown, or ended without an answer; why, in plain words.
    void Failed(const QString& why);

private:
    void Ended();

    QProcess* m_process;  // a child of this one until it is let go to end on its own
    QString m_proposed;
    QByteArray m_answer;  // what the process has printed so far
    bool m_over = false;  // the one signal has been sent
};

}  // namespace varneska

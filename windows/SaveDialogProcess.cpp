#include "windows/SaveDialogProcess.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QWidget>
#include <csignal>
#include <utility>

#include "windows/SaveDialog.h"

namespace varneska {

namespace {

QString& ProgramSetting() {
    static QString program;
    return program;
}

}  // namespace

SaveDialogProcess::SaveDialogProcess() : m_process(new QProcess(this)) {}

SaveDialogProcess::~SaveDialogProcess() {
    if (m_process->state() == QProcess::NotRunning) {
        return;  // ended and reaped: it goes with this
    }
    // QProcess waits for its process when destroyed while it runs, and a process held by a share
    // that has stopped answering stays, killed, until the share lets its call go. So the
    // QProcess is let go to reap its process once it has gone, and delete itself then.
    m_process->disconnect(this);
    m_process->setParent(nullptr);
    connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    m_process->kill();
}

void SaveDialogProcess::Start(const QString& proposed, QWidget* over) {
    m_proposed = proposed;
    // The dialog shows on the platform the windows show on, also one named on their command
    // line (-platform), which the environment would not tell it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString platform = QGuiApplication::platformName();
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(platform)) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    m_process->setProcessEnvironment(environment);
    // What Qt says in the dialog's process goes where the program's own messages go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setChildProcessModifier([parent = ::getpid()] {
        // The dialog ends with the program, however the program ends: killed too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(1);
        }
    });
    QStringList arguments{QString::fromLatin1(SaveDialog::kArgument), proposed};
    if (over != nullptr && platform == QLatin1String("xcb")) {
        arguments.push_back(QString::number(over->window()->winId()));
    }
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_answer += m_process->readAllStandardOutput(); });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that started and then failed ends too, and is told of there.
        if (error == QProcess::FailedToStart && !std::exchange(m_over, true)) {
            emit Failed(tr("the Save dialog (%1) could not be started: %2")
                            .arg(m_process->program(), m_process->errorString()));
        }
    });
    connect(m_process, &QProcess::finished, this, &SaveDialogProcess::Ended);
    m_process->start(Program(), arguments);
}

qint64 SaveDialogProcess::ProcessId() const {
    return m_process->processId();
}

void SaveDialogProcess::SetProgram(const QString& program) {
    ProgramSetting() = program;
}

QString SaveDialogProcess::Program() {
    const QString& program = ProgramSetting();
    return program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
}

void SaveDialogProcess::Ended() {
    if (std::exchange(m_over, true)) {
        return;
    }
    m_answer += m_process->readAllStandardOutput();
    const bool exited = m_process->exitStatus() == QProcess::NormalExit;
    const int status = m_process->exitCode();
    // A name, its bytes ended by the one NUL.
    if (exited && status == 0 && m_answer.size() > 1 &&
        m_answer.indexOf('\0') == m_answer.size() - 1) {
        emit Answered(QFile::decodeName(m_answer.chopped(1)));
    } else if (exited && status == 1) {
        emit Answered(QString());
    } else if (exited && status == 0) {
        emit Failed(tr("the Save dialog (%1) answered with no name").arg(m_process->program()));
    } else if (exited) {
        emit Failed(
            tr("the Save dialog (%1) ended with status %2").arg(m_process->program()).arg(status));
    } else {
        emit Failed(tr("the Save dialog (%1) ended abnormally: %2")
                        .arg(m_process->program(), m_process->errorString()));
    }
}

}  // namespace varneska

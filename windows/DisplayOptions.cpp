#include "windows/DisplayOptions.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace varneska {

namespace {

// Whether something listens on the local socket at path: where a Wayland compositor does.
bool Answers(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return answered;
}

// How long an X server may take to take the connection and answer Qt's first request.
constexpr auto kConnectWithin = std::chrono::seconds(2);

// Why the X server of DISPLAY cannot be used, or empty when it can. The server is connected to as
// Qt's X platform connects, with XAUTHORITY and all, so a server that refuses the program, or a
// port where something else listens, is found here rather than by Qt's abort. A connection that
// takes longer than the time above is left to itself on a thread of its own: the program then
// says why it does not start, and ends.
QString WhyNoX() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral("DISPLAY is not set");
    }
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        int error = 0;
    };
    const auto outcome = std::make_shared<Outcome>();
    std::thread([outcome] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        {
            const std::lock_guard lock(outcome->lock);
            outcome->finished = true;
            outcome->error = error;
        }
        outcome->done.notify_one();
    }).detach();
    std::unique_lock lock(outcome->lock);
    const QString shown = QString::fromLocal8Bit(display);
    if (!outcome->done.wait_for(lock, kConnectWithin, [&outcome] { return outcome->finished; })) {
        return QStringLiteral("no X server answers at DISPLAY=%1").arg(shown);
    }
    switch (outcome->error) {
        case 0:
            return {};
        case XCB_CONN_CLOSED_PARSE_ERR:
            return QStringLiteral("DISPLAY=%1 names no X server").arg(shown);
        case XCB_CONN_ERROR:
            return QStringLiteral(
                       "no X server answers at DISPLAY=%1, or it refuses the "
                       "program (see XAUTHORITY)")
                .arg(shown);
        default:
            return QStringLiteral("the X server at DISPLAY=%1 cannot be used (xcb error %2)")
                .arg(shown)
                .arg(outcome->error);
    }
}

// Why no Wayland compositor answers, or empty when one does.
QString WhyNoWayland() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) {
        return {};  // a connection handed down by whoever started the program
    }
    QByteArray socket = qgetenv("WAYLAND_DISPLAY");
    if (socket.isEmpty()) {
        socket = "wayland-0";
    }
    if (!socket.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return QStringLiteral(
                "XDG_RUNTIME_DIR, where a Wayland compositor listens, is not set");
        }
        socket = runtime + '/' + socket;
    }
    return Answers(socket) ? QString()
                           : QStringLiteral("no Wayland compositor answers at %1")
                                 .arg(QString::fromLocal8Bit(socket));
}

// Whether the plugin for platform is installed where Qt looks for it.
bool PluginInstalled(const QString& platform) {
    QStringList folders;
    for (const QString& folder :
         qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QLatin1Char(':'))) {
        folders.push_back(folder);
    }
    for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'))) {
        folders.push_back(folder + QStringLiteral("/platforms"));
    }
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    const QString file = QStringLiteral("libq%1.so").arg(platform);
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(file))) {
            return true;
        }
    }
    return false;
}

// The platforms Qt tries, in order.
QStringList Platforms(const QByteArray& option) {
    const QString named =
        option.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : QString::fromLocal8Bit(option);
    QStringList platforms;
    for (const QString& platform : named.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        platforms.push_back(platform.section(QLatin1Char(':'), 0, 0));  // without its options
    }
    if (!platforms.isEmpty()) {
        return platforms;
    }
    // Qt's own choice: X, and Wayland before it in a Wayland session but GNOME's, where Qt goes
    // to X.
    const QString desktops =
        (qEnvironmentVariable("XDG_CURRENT_DESKTOP") + qEnvironmentVariable("XDG_SESSION_DESKTOP"))
            .toLower();
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland") &&
        !desktops.contains(QStringLiteral("gnome"))) {
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    }
    return {QStringLiteral("xcb")};
}

}  // namespace

void DisplayOptions::Apply() {
    // Qt's X platform reads whether the variable is set, whatever its value.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    }
}

QString DisplayOptions::Unavailable(const QByteArray& named) {
    const QStringList platforms = Platforms(named);
    if (platforms == QStringList{QStringLiteral("xcb")} && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    QStringList reasons;
    for (const QString& platform : platforms) {
        const bool wayland = platform.startsWith(QStringLiteral("wayland"));
        if (!wayland && platform != QStringLiteral("xcb")) {
            return {};  // offscreen, a frame buffer, VNC: nothing to connect to
        }
        QString reason;
        if (!PluginInstalled(platform)) {
            reason = QStringLiteral("Qt's %1 platform is not installed").arg(platform);
        } else {
            reason = wayland ? WhyNoWayland() : WhyNoX();
        }
        if (reason.isEmpty()) {
            return {};
        }
        reasons.push_back(reason);
    }
    return reasons.join(QStringLiteral("; "));
}

}  // namespace varneska

#include "windows/DisplayOptions.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace varneska {

namespace {

// How long an X server on another host may take to take the connection.
constexpr int kConnectWithinMs = 2000;

// Whether something listens on the local socket at path; a leading '@' names one in the abstract
// namespace, where X servers listen first.
bool Answers(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                       static_cast<std::size_t>(path.size()));
    if (path.startsWith('@')) {
        address.sun_path[0] = '\0';
    } else {
        ++size;  // the closing NUL of a path
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return answered;
}

// Whether something takes a TCP connection at host and port within the time above.
bool AnswersOverTcp(const QByteArray& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) !=
        0) {
        return false;
    }
    bool answered = false;
    for (const addrinfo* at = found; at != nullptr && !answered; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                at->ai_protocol);
        if (fd < 0) {
            continue;
        }
        if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            answered = ::poll(&wait, 1, kConnectWithinMs) == 1 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

// Why the X server of DISPLAY does not answer, or empty when it does.
QString WhyNoX() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral("DISPLAY is not set");
    }
    // [host]:display[.screen], the host "unix" or none for this machine's own server.
    const qsizetype colon = display.lastIndexOf(':');
    QByteArray host = colon < 0 ? QByteArray() : display.left(colon);
    const QByteArray number = display.mid(colon + 1).split('.').constFirst();
    bool isNumber = false;
    const int server = number.toInt(&isNumber);
    if (colon < 0 || !isNumber) {
        return QStringLiteral("DISPLAY=%1 names no X server").arg(QString::fromLocal8Bit(display));
    }
    if (host.contains('/')) {
        host = host.mid(host.indexOf('/') + 1);  // a protocol before the host
    }
    bool answered = false;
    if (host.isEmpty() || host == "unix") {
        const QByteArray socket = "/tmp/.X11-unix/X" + number;
        answered = Answers('@' + socket) || Answers(socket);
    } else {
        constexpr int kFirstXPort = 6000;
        answered = AnswersOverTcp(host, kFirstXPort + server);
    }
    return answered ? QString()
                    : QStringLiteral("no X server answers at DISPLAY=%1")
                          .arg(QString::fromLocal8Bit(display));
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
QStringList Platforms(int argc, char** argv) {
    QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            named = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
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

QString DisplayOptions::Unavailable(int argc, char** argv) {
    const QStringList platforms = Platforms(argc, argv);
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

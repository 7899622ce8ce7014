// Whether Qt can open the windows, looked at before the application is made: Qt aborts the
// program when it cannot, which nothing can catch. A virtual X server (Xvfb) stands in for the
// X display, open to all, over TCP, or refusing the program; a socket that takes connections and
// says nothing stands in for a Wayland compositor, whose socket is all the look reads, and for
// something other than an X server where one would listen.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "windows/DisplayOptions.h"

using namespace varneska;

namespace {

// A listening socket at a local path ('@' first for the abstract namespace): it takes
// connections, and never says a word.
class Listener {
public:
    explicit Listener(const QByteArray& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                           static_cast<std::size_t>(path.size()));
        if (path.startsWith('@')) {
            address.sun_path[0] = '\0';
        }
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                      ::listen(m_fd, 4) == 0;
    }
    ~Listener() { ::close(m_fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool Listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

// A display number no real X server of the machine is likely to have.
constexpr int kDisplay = 87;

// A virtual X server at kDisplay: open to all, listening on TCP too, or asking for a cookie.
class XServer {
public:
    XServer(bool tcp, const QString& authority) {
        QStringList arguments{QStringLiteral(":%1").arg(kDisplay), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("640x480x24")};
        arguments << (tcp ? QStringList{QStringLiteral("-listen"), QStringLiteral("tcp")}
                          : QStringList{QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!authority.isEmpty()) {
            arguments << QStringLiteral("-auth") << authority;
        }
        m_server.start(QStringLiteral("Xvfb"), arguments);
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(kDisplay);
        for (int i = 0; i < 200 && m_server.state() != QProcess::NotRunning; ++i) {
            if (QFileInfo::exists(socket)) {
                QTest::qWait(100);  // taking connections a moment after the socket is there
                m_running = true;
                return;
            }
            QTest::qWait(25);
        }
    }
    ~XServer() {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool Running() const { return m_running; }

private:
    QProcess m_server;
    bool m_running = false;
};
const char* const kVariables[] = {"DISPLAY",          "WAYLAND_DISPLAY",
                                  "WAYLAND_SOCKET",   "QT_QPA_PLATFORM",
                                  "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                                  "XDG_RUNTIME_DIR",  "XDG_SESSION_DESKTOP",
                                  "QT_PLUGIN_PATH",   "QT_QPA_PLATFORM_PLUGIN_PATH"};

}  // namespace

class DisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_saved.clear();
        for (const char* name : kVariables) {
            m_saved.push_back(qgetenv(name));
            qunsetenv(name);
        }
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void cleanup() {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved[i].isNull()) {
                qunsetenv(kVariables[i]);
            } else {
                qputenv(kVariables[i], m_saved[i]);
            }
        }
    }

    void looksForTheServerQtWouldConnectTo_data() {
        QTest::addColumn<QStringList>("environment");  // NAME=value
        QTest::addColumn<QStringList>("arguments");
        // What listens: an X server ("x", "x-tcp", "x-refusing"), something that is not one
        // where it would listen ("not-x"), a Wayland compositor ("wayland"), or nothing.
        QTest::addColumn<QString>("listening");
        QTest::addColumn<bool>("waylandInstalled");
        QTest::addColumn<QString>("reason");  // part of why not, or empty where Qt can open
        const QString x = QStringLiteral("DISPLAY=:%1").arg(kDisplay);
        QTest::newRow("nothing set") << QStringList{} << QStringList{} << QString() << true
                                     << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY");
        QTest::newRow("X server") << QStringList{x} << QStringList{} << "x" << false << QString();
        QTest::newRow("X server at a path")
            << QStringList{QStringLiteral("DISPLAY=unix:%1.0").arg(kDisplay)} << QStringList{}
            << "x" << false << QString();
        QTest::newRow("X server over TCP")
            << QStringList{QStringLiteral("DISPLAY=127.0.0.1:%1").arg(kDisplay)} << QStringList{}
            << "x-tcp" << false << QString();
        QTest::newRow("X server that refuses the program")
            << QStringList{x, QStringLiteral("XAUTHORITY=/nonexistent")} << QStringList{}
            << "x-refusing" << false << QStringLiteral("refuses the program");
        QTest::newRow("something else where an X server would listen")
            << QStringList{x} << QStringList{} << "not-x" << false
            << QStringLiteral("no X server answers at DISPLAY=:%1").arg(kDisplay);
        QTest::newRow("DISPLAY that does not answer")
            << QStringList{x} << QStringList{} << QString() << true
            << QStringLiteral("no X server answers at DISPLAY=:%1").arg(kDisplay);
        QTest::newRow("DISPLAY that names nothing")
            << QStringList{QStringLiteral("DISPLAY=nowhere")} << QStringList{} << QString() << false
            << QStringLiteral("names no X server");
        QTest::newRow("Wayland asked for, no compositor")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")} << QStringList{} << "x"
            << true << QStringLiteral("no Wayland compositor answers");
        QTest::newRow("Wayland asked for, not installed")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")} << QStringList{} << "wayland"
            << false << QStringLiteral("wayland platform is not installed");
        QTest::newRow("Wayland asked for, compositor")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")} << QStringList{} << "wayland"
            << true << QString();
        QTest::newRow("Wayland or X asked for, X answers")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland;xcb"), x} << QStringList{} << "x"
            << true << QString();
        QTest::newRow("Wayland session, no compositor, X answers")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland"), x} << QStringList{} << "x"
            << true << QString();
        QTest::newRow("Wayland session, neither answers")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland"), x} << QStringList{}
            << QString() << true << QStringLiteral("no Wayland compositor answers");
        QTest::newRow("offscreen asked for")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << QStringList{}
            << QString() << false << QString();
        QTest::newRow("platform named on the command line")
            << QStringList{}
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << QString()
            << false << QString();
        QTest::newRow("command line over the environment")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")} << QString() << false
            << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }

    void looksForTheServerQtWouldConnectTo() {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QString, listening);
        QFETCH(bool, waylandInstalled);
        QFETCH(QString, reason);
        for (const QString& variable : environment) {
            qputenv(qPrintable(variable.section(QLatin1Char('='), 0, 0)),
                    variable.section(QLatin1Char('='), 1).toLocal8Bit());
        }
        // Wayland's plugin, installed or not, in a folder Qt would look in first.
        QTemporaryDir plugins;
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(plugins.path()));
        if (waylandInstalled) {
            QFile plugin(QDir(plugins.path()).filePath(QStringLiteral("libqwayland.so")));
            QVERIFY(plugin.open(QIODevice::WriteOnly));
        }
        std::unique_ptr<XServer> x;
        std::unique_ptr<Listener> other;
        if (listening.startsWith(QStringLiteral("x"))) {
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
                QSKIP("Xvfb is not installed (scripts/install-deps installs it)");
            }
            QString authority;
            if (listening == QStringLiteral("x-refusing")) {
                // A cookie the program is not given: the server refuses it.
                authority = QDir(m_runtime.path()).filePath(QStringLiteral("authority"));
                QFile file(authority);
                QVERIFY(file.open(QIODevice::WriteOnly));
                const QByteArray name = "MIT-MAGIC-COOKIE-1";
                const QByteArray cookie(16, '\x5a');
                const QByteArray number = QByteArray::number(kDisplay);
                QByteArray entry;
                const auto counted = [&entry](const QByteArray& field) {
                    entry.append(static_cast<char>(field.size() >> 8));
                    entry.append(static_cast<char>(field.size() & 0xff));
                    entry.append(field);
                };
                entry.append('\x01').append('\x00');  // family: local
                counted(QSysInfo::machineHostName().toLocal8Bit());
                counted(number);
                counted(name);
                counted(cookie);
                file.write(entry);
            }
            x = std::make_unique<XServer>(listening == QStringLiteral("x-tcp"), authority);
            if (!x->Running()) {
                QSKIP("the virtual X server did not start (its display may be taken)");
            }
        } else if (listening == QStringLiteral("not-x")) {
            other = std::make_unique<Listener>("@/tmp/.X11-unix/X" + QByteArray::number(kDisplay));
        } else if (listening == QStringLiteral("wayland")) {
            const QString path = QDir(m_runtime.path()).filePath(QStringLiteral("wayland-0"));
            QFile::remove(path);  // left by an earlier row
            other = std::make_unique<Listener>(QFile::encodeName(path));
        }
        if (other && !other->Listening()) {
            QSKIP("the stand-in could not listen (its address is taken)");
        }
        // The platform as the command line hands it on: the value after -platform.
        QByteArray platform;
        for (qsizetype k = 0; k + 1 < arguments.size(); ++k) {
            if (arguments[k] == QStringLiteral("-platform")) {
                platform = arguments[k + 1].toLocal8Bit();
            }
        }
        const QString why = DisplayOptions::Unavailable(platform);
        if (reason.isEmpty()) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
        } else {
            QVERIFY2(why.contains(reason), qPrintable(why));
        }
    }

private:
    QTemporaryDir m_runtime;
    std::vector<QByteArray> m_saved;
};

QTEST_GUILESS_MAIN(DisplayTest)
#include "DisplayTest.moc"

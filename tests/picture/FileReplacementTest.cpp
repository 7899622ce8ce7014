// A picture written over every kind of place a user or a script can name: what the call says,
// the bytes that arrive, what the place is afterwards (its kind, and whether it is the same file
// or a new one) and that nothing is left beside it.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <utility>

#include "picture/FileReplacement.h"
#include "picture/PictureFile.h"

using namespace varneska;

namespace {

// What the place is before the picture is written.
enum class Place {
    Missing,
    RegularFile,
    HardLink,        // a regular file with a second name, "other"
    LinkToFile,      // a symbolic link to "sub/target", which exists
    LinkToMissing,   // a symbolic link to "sub/target", which does not exist
    DanglingLink,    // a symbolic link to a missing file in a missing folder
    LongName,        // 250 bytes, near the longest a name may be
    NullDevice,      // made with mknod, as /dev/null is
    FullDevice,      // likewise /dev/full
    FifoWithReader,  // a reader waits on it
    FifoNoReader,
    SocketListened,     // a program listens on it and reads what comes
    SocketNoListener,   // left by a program that has gone
    SocketBusy,         // its listener takes no more connections
    SocketThroughProc,  // /proc/self/fd/N of a connected socket, as /dev/stdout of a service
    PipeThroughProc,    // /proc/self/fd/N of a pipe, as /dev/stdout and >(...) lead to
    ClosedPipe,         // likewise, of a pipe whose reader has gone
    DataFile,           // the very file the picture is plotted from
};

QByteArray ReadAll(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat Status(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        info.st_mode = 0;
    }
    return info;
}

}  // namespace

class FileReplacementTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the program does: a pipe whose reader has gone is a failed write, not the end.
        ::signal(SIGPIPE, SIG_IGN);
    }

    void writesOverEveryKindOfPlace_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<int>("code");      // the failure's number; 0 when written
        QTest::addColumn<int>("error");     // the system's number with it, where one is meant
        QTest::addColumn<bool>("arrives");  // whether the picture's bytes arrive
        QTest::newRow("a missing file is made") << Place::Missing << 0 << 0 << true;
        QTest::newRow("a regular file is replaced by a new one")
            << Place::RegularFile << 0 << 0 << true;
        QTest::newRow("a hard link is broken, its other name keeps the old content")
            << Place::HardLink << 0 << 0 << true;
        QTest::newRow("a link is followed, its file replaced, the link kept")
            << Place::LinkToFile << 0 << 0 << true;
        QTest::newRow("a link to a missing name in an existing folder is refused")
            << Place::LinkToMissing << 76 << ENOENT << false;
        QTest::newRow("a link to nothing is refused")
            << Place::DanglingLink << 76 << ENOENT << false;
        QTest::newRow("a name of 250 bytes") << Place::LongName << 0 << 0 << true;
        QTest::newRow("a null device is written into, and stays")
            << Place::NullDevice << 0 << 0 << false;
        QTest::newRow("a full device is a full disk") << Place::FullDevice << 61 << ENOSPC << false;
        QTest::newRow("a FIFO with a reader gives it the picture")
            << Place::FifoWithReader << 0 << 0 << true;
        QTest::newRow("a FIFO without a reader fails at once")
            << Place::FifoNoReader << 75 << ENXIO << false;
        QTest::newRow("a socket listened on is connected to and gets the picture")
            << Place::SocketListened << 0 << 0 << true;
        QTest::newRow("a socket nobody listens on fails at once")
            << Place::SocketNoListener << 75 << ECONNREFUSED << false;
        QTest::newRow("a socket whose listener takes no more fails at once")
            << Place::SocketBusy << 75 << EAGAIN << false;
        QTest::newRow("a socket held open, through /proc, gets the picture")
            << Place::SocketThroughProc << 0 << 0 << true;
        QTest::newRow("a pipe through /proc gets the picture")
            << Place::PipeThroughProc << 0 << 0 << true;
        QTest::newRow("a pipe whose reader has gone is EPIPE")
            << Place::ClosedPipe << 75 << EPIPE << false;
        QTest::newRow("the data file itself is refused and kept")
            << Place::DataFile << 75 << 0 << false;
    }

    void writesOverEveryKindOfPlace() {
        QFETCH(Place, place);
        QFETCH(int, code);
        QFETCH(int, error);
        QFETCH(bool, arrives);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QByteArray folder = QFile::encodeName(scratch.path());
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("sub"))));
        QByteArray name = folder + "/picture.png";
        QByteArray lands = name;  // where the bytes are to be found afterwards
        const QByteArray old("an old picture");
        const QByteArray png = PictureFile::Encode(QImage(3, 2, QImage::Format_RGB32));
        int pipeEnds[2] = {-1, -1};
        const struct Closer {
            int* ends;
            ~Closer() {
                for (int i = 0; i < 2; ++i) {
                    if (ends[i] >= 0) {
                        ::close(ends[i]);
                    }
                }
            }
        } closer{pipeEnds};
        std::optional<FileIdentity> data;
        switch (place) {
            case Place::Missing:
                break;
            case Place::RegularFile:
            case Place::HardLink:
            case Place::DataFile:
                Write(name, old, 0640);
                if (place == Place::HardLink) {
                    QCOMPARE(::link(name.constData(), (folder + "/other").constData()), 0);
                }
                if (place == Place::DataFile) {
                    const struct stat info = Status(name);
                    data = FileIdentity{info.st_dev, info.st_ino};
                }
                break;
            case Place::LinkToFile:
            case Place::LinkToMissing:
                lands = folder + "/sub/target";
                if (place == Place::LinkToFile) {
                    Write(lands, old, 0640);
                }
                QCOMPARE(::symlink("sub/target", name.constData()), 0);
                break;
            case Place::DanglingLink:
                lands = folder + "/gone/target";
                QCOMPARE(::symlink("gone/target", name.constData()), 0);
                break;
            case Place::LongName:
                name = folder + '/' + QByteArray(246, 'n') + ".png";
                lands = name;
                break;
            case Place::NullDevice:
            case Place::FullDevice:
                if (::mknod(name.constData(), S_IFCHR | 0666,
                            makedev(1, place == Place::NullDevice ? 3 : 7)) != 0) {
                    QSKIP("making a device needs root");
                }
                break;
            case Place::FifoWithReader:
            case Place::FifoNoReader:
                QCOMPARE(::mkfifo(name.constData(), 0600), 0);
                if (place == Place::FifoWithReader) {
                    // The reader waits with the FIFO open; the picture fits in the pipe, and
                    // is read once written.
                    pipeEnds[0] = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    QVERIFY(pipeEnds[0] >= 0);
                }
                break;
            case Place::SocketListened:
            case Place::SocketNoListener:
            case Place::SocketBusy: {
                // The listener's end stands in pipeEnds[1], a connection waiting on it in
                // pipeEnds[0].
                pipeEnds[1] = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                QVERIFY(pipeEnds[1] >= 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                QVERIFY(static_cast<std::size_t>(name.size()) < sizeof address.sun_path);
                std::copy(name.begin(), name.end(), address.sun_path);
                const auto* at = reinterpret_cast<const sockaddr*>(&address);
                QCOMPARE(::bind(pipeEnds[1], at, sizeof address), 0);
                if (place == Place::SocketNoListener) {
                    ::close(std::exchange(pipeEnds[1], -1));
                    break;
                }
                // No room beyond one connection waiting, which another program takes first.
                QCOMPARE(::listen(pipeEnds[1], place == Place::SocketBusy ? 0 : 4), 0);
                if (place == Place::SocketBusy) {
                    pipeEnds[0] = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    QCOMPARE(::connect(pipeEnds[0], at, sizeof address), 0);
                }
                break;
            }
            case Place::SocketThroughProc:
                QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds), 0);
                name = "/proc/self/fd/" + QByteArray::number(pipeEnds[1]);
                break;
            case Place::PipeThroughProc:
            case Place::ClosedPipe:
                QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
                name = "/proc/self/fd/" + QByteArray::number(pipeEnds[1]);
                if (place == Place::ClosedPipe) {
                    ::close(std::exchange(pipeEnds[0], -1));
                }
                break;
        }
        const struct stat before = Status(lands);
        const FileReplacement::Outcome failure =
            PictureFile::Write(png, QFile::decodeName(name), nullptr, data ? &*data : nullptr);
        if (place == Place::SocketListened) {
            // The connection the write made, which it has closed: read from its end.
            pipeEnds[0] = ::accept4(pipeEnds[1], nullptr, nullptr, SOCK_CLOEXEC);
            QVERIFY(pipeEnds[0] >= 0);
        }
        if (pipeEnds[1] >= 0) {
            ::close(std::exchange(pipeEnds[1], -1));  // the reader sees the end
        }
        QCOMPARE(failure ? static_cast<int>(failure->code) : 0, code);
        if (failure && error != 0) {
            QCOMPARE(failure->error, error);
        }
        QCOMPARE(failure && failure->sameAsData, place == Place::DataFile);
        if (failure && failure->error == ECONNREFUSED) {
            QCOMPARE(failure->cause, std::string("nothing listens on it"));
        }

        const struct stat after = Status(lands);
        switch (place) {
            case Place::Missing:
            case Place::RegularFile:
            case Place::HardLink:
            case Place::LinkToFile:
            case Place::LongName:
                QVERIFY(S_ISREG(after.st_mode));
                QCOMPARE(ReadAll(lands), png);
                if (place != Place::Missing && place != Place::LongName) {
                    QVERIFY2(after.st_ino != before.st_ino, "replaced, not written into");
                    QCOMPARE(after.st_mode & 07777, mode_t{0640});
                }
                break;
            case Place::LinkToMissing:
            case Place::DanglingLink:
                QCOMPARE(after.st_mode, mode_t{0});
                break;
            case Place::NullDevice:
            case Place::FullDevice:
            case Place::FifoWithReader:
            case Place::FifoNoReader:
            case Place::SocketListened:
            case Place::SocketNoListener:
            case Place::SocketBusy:
                QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
                QCOMPARE(after.st_ino, before.st_ino);
                QCOMPARE(after.st_rdev, before.st_rdev);
                break;
            case Place::SocketThroughProc:
            case Place::PipeThroughProc:
            case Place::ClosedPipe:
                break;
            case Place::DataFile:
                QCOMPARE(ReadAll(lands), old);
                QCOMPARE(after.st_ino, before.st_ino);
                break;
        }
        if (arrives && (place == Place::FifoWithReader || place == Place::PipeThroughProc ||
                        place == Place::SocketListened || place == Place::SocketThroughProc)) {
            QCOMPARE(ReadUntilEnd(pipeEnds[0]), png);
        }
        if (place == Place::HardLink) {
            QCOMPARE(ReadAll(folder + "/other"), old);
        }
        if (place == Place::LinkToFile || place == Place::LinkToMissing ||
            place == Place::DanglingLink) {
            QCOMPARE(Status(name).st_mode & S_IFMT, mode_t{S_IFLNK});
        }
        // Nothing beside the place: no hidden file of the program's.
        for (const QString& in : {scratch.path(), scratch.filePath(QStringLiteral("sub"))}) {
            const QStringList hidden =
                QDir(in)
                    .entryList(QDir::Hidden | QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                    .filter(QRegularExpression(QStringLiteral("^\\.")));
            QCOMPARE(hidden, QStringList());
        }
    }

private:
    static void Write(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QCOMPARE(::chmod(path.constData(), mode), 0);
    }

    static QByteArray ReadUntilEnd(int fd) {
        QByteArray read;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                return read;
            }
            read.append(buffer, static_cast<qsizetype>(got));
        }
    }
};

QTEST_MAIN(FileReplacementTest)
#include "FileReplacementTest.moc"

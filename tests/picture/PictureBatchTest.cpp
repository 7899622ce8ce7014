// The pictures of --save-to put in place many at a time, through a file system's flush that the
// test stands in for: whatever the flush says, each picture reported written is whole in its
// place, each failure is a picture's own, and nothing is left beside the places.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "picture/PictureBatch.h"
#include "picture/PictureFile.h"

using namespace varneska;

namespace {

// Returns an empty array when the file cannot be opened, so a missing place never compares equal
// to a non-empty picture.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE inside this helper return only from the helper: a failed setup is recorded,
// but the calling test runs on. The QFile closes the file when it goes out of scope.
void WriteFile(const QByteArray& path, const QByteArray& bytes) {
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What the batch told of each picture.
class Told {
public:
    // The callback captures this, so a Told must outlive the batch it is given to; each test
    // declares it before the batch's block. The lock lets the batch report from any thread while
    // Taken reads. A second report for the same picture number replaces the first.
    PictureBatch::Done Recorder() {
        return [this](std::size_t k, const FileReplacement::Outcome& failure) {
            const std::lock_guard lock(m_lock);
            m_told[k] = failure;
        };
    }
    // Returns a copy taken under the lock, so the caller can walk it after the batch is gone.
    std::map<std::size_t, FileReplacement::Outcome> Taken() {
        const std::lock_guard lock(m_lock);
        return m_told;
    }

private:
    std::mutex m_lock;
    // Keyed by picture number, so its size is how many distinct pictures were told of. An Outcome
    // that tests false means the picture was written.
    std::map<std::size_t, FileReplacement::Outcome> m_told;
};

}  // namespace

class PictureBatchTest : public QObject {
    Q_OBJECT

private slots:
    // The file system's flush fails for a write of another program's as well as for the
    // pictures' own: a failed flush blames no picture whose own flush succeeds.
    void flushOfTheFileSystem_data() {
        QTest::addColumn<int>("flushError");  // what the file system's flush reports; 0 for none
        QTest::addColumn<bool>("throws");     // whether it throws instead, out of memory
        QTest::newRow("a flush that succeeds") << 0 << false;
        QTest::newRow("a flush that fails for another file") << int{EIO} << false;
        QTest::newRow("a flush that finds the disk full") << int{ENOSPC} << false;
        QTest::newRow("a flush that throws") << 0 << true;
    }

    void flushOfTheFileSystem() {
        QFETCH(int, flushError);
        QFETCH(bool, throws);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Forty pictures, so that one batch holds many at once.
        constexpr std::size_t kPictures = 40;
        std::vector<QByteArray> places;
        for (std::size_t k = 0; k < kPictures; ++k) {
            places.push_back(QFile::encodeName(folder.filePath(QStringLiteral("p%1.png").arg(k))));
        }
        const QByteArray png = PictureFile::Encode(QImage(4, 4, QImage::Format_RGB32));
        std::atomic<bool> stop{false};
        std::atomic<int> flushes{0};
        Told told;
        {
            // The last argument takes the place of the file system's flush. It counts its calls,
            // and either returns flushError or throws std::bad_alloc in the fourth row.
            PictureBatch batch(QFile::encodeName(folder.path()), places, stop, told.Recorder(),
                               [&flushes, flushError, throws](int) {
                                   ++flushes;
                                   if (throws) {
                                       throw std::bad_alloc();
                                   }
                                   return flushError;
                               });
            for (std::size_t k = 0; k < kPictures; ++k) {
                batch.Add(k, png, nullptr);
            }
            // Finish is called, and the batch is destroyed at the block's end, before any report
            // is read. So every report the batch makes is in told by then.
            batch.Finish();
        }
        QVERIFY(flushes.load() >= 1);
        const auto taken = told.Taken();
        QCOMPARE(taken.size(), kPictures);
        for (const auto& [k, failure] : taken) {
            // Even when the flush reports EIO or ENOSPC, or throws, no picture may be blamed. Each
            // must also hold the encoded bytes whole.
            QVERIFY2(!failure, qPrintable(QStringLiteral("picture %1 was blamed").arg(k)));
            QCOMPARE(ReadAll(QFile::decodeName(places[k])), png);
        }
        // Counts hidden files too: exactly one entry per picture means no temporary file was left
        // in the folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).size(),
                 static_cast<qsizetype>(kPictures));
    }

    // --save-to's places are names in one folder, but any of them may already be something
    // else than a file: each is written as --save writes it, and nothing is left beside it.
    void placesOfEveryKind_data() {
        // code is compared with the failure's code cast to int; 0 means the picture was reported
        // written.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("code");          // the failure's number; 0 when written
        QTest::addColumn<int>("error");         // the system's number with it, where one is meant
        // Empty when nothing is to be read back; "<reader>" when the bytes are read from the
        // FIFO's reader.
        QTest::addColumn<QByteArray>("lands");  // where the picture arrives, below the folder
        QTest::newRow("a link out of the folder: its file replaced, the link kept")
            << QByteArray("link") << 0 << 0 << QByteArray("sub/target");
        QTest::newRow("a link to nothing is refused")
            << QByteArray("dangling") << 76 << int{ENOENT} << QByteArray();
        QTest::newRow("a hard link is broken, its other name keeps the old content")
            << QByteArray("hard") << 0 << 0 << QByteArray("picture.png");
        QTest::newRow("a name of 255 bytes, the longest there is")
            << QByteArray("long") << 0 << 0 << QByteArray(251, 'n') + ".png";
        QTest::newRow("a FIFO with a reader gives it the picture")
            << QByteArray("fifo") << 0 << 0 << QByteArray("<reader>");
        QTest::newRow("a FIFO without a reader fails at once")
            << QByteArray("fifo, no reader") << 75 << int{ENXIO} << QByteArray();
    }

    void placesOfEveryKind() {
        QFETCH(QByteArray, kind);
        QFETCH(int, code);
        QFETCH(int, error);
        QFETCH(QByteArray, lands);
        ::signal(SIGPIPE, SIG_IGN);  // as the program does
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QByteArray folder = QFile::encodeName(scratch.path());
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("sub"))));
        const QByteArray old("an old picture");
        // For the "long" row the name is the lands value itself: 251 bytes of 'n' plus ".png"
        // makes 255 bytes.
        const QByteArray name = kind == "long" ? lands : QByteArray("picture.png");
        const QByteArray place = folder + '/' + name;
        int reader = -1;
        if (kind == "link") {
            WriteFile(folder + "/sub/target", old);
            QCOMPARE(::symlink("sub/target", place.constData()), 0);
        } else if (kind == "dangling") {
            QCOMPARE(::symlink("gone/target", place.constData()), 0);
        } else if (kind == "hard") {
            WriteFile(place, old);
            // The second name is put under sub/, so the top folder holds only the place itself.
            QCOMPARE(::link(place.constData(), (folder + "/sub/other").constData()), 0);
        } else if (kind.startsWith("fifo")) {
            QCOMPARE(::mkfifo(place.constData(), 0600), 0);
            if (kind == "fifo") {
                // O_NONBLOCK lets this open return without a writer present. The descriptor then
                // keeps a reader on the FIFO, so the batch's write finds one.
                reader = ::open(place.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                QVERIFY(reader >= 0);
            }
        }
        // lstat, so a link's own mode is taken, not its target's.
        struct stat before {};
        ::lstat(place.constData(), &before);
        const QByteArray png = PictureFile::Encode(QImage(5, 3, QImage::Format_RGB32));
        const std::vector<QByteArray> places{place};
        std::atomic<bool> stop{false};
        Told told;
        {
            // Finish is never called here. Only the batch's end of scope can produce the one
            // report that the size check below requires.
            PictureBatch batch(folder, places, stop, told.Recorder());
            batch.Add(0, png, nullptr);
        }
        const auto taken = told.Taken();
        QCOMPARE(taken.size(), std::size_t{1});
        const FileReplacement::Outcome& failure = taken.at(0);
        QCOMPARE(failure ? static_cast<int>(failure->code) : 0, code);
        if (failure && error != 0) {
            QCOMPARE(failure->error, error);
        }
        struct stat after {};
        ::lstat(place.constData(), &after);
        if (lands == "<reader>") {
            // The buffer is one byte longer than the picture. If read returns exactly png.size(),
            // no extra bytes arrived; a longer write would return png.size() + 1.
            QByteArray read(png.size() + 1, '\0');
            QCOMPARE(::read(reader, read.data(), static_cast<std::size_t>(read.size())),
                     static_cast<ssize_t>(png.size()));
            ::close(reader);
            QCOMPARE(read.left(png.size()), png);
        } else if (!lands.isEmpty()) {
            QCOMPARE(ReadAll(QFile::decodeName(folder + '/' + lands)), png);
        }
        if (kind == "link" || kind == "dangling") {
            QVERIFY(S_ISLNK(after.st_mode));
        } else if (kind.startsWith("fifo")) {
            QVERIFY(S_ISFIFO(after.st_mode));
            QCOMPARE(after.st_ino, before.st_ino);
        } else if (kind == "hard") {
            QVERIFY(after.st_ino != before.st_ino);
            QCOMPARE(ReadAll(QFile::decodeName(folder + "/sub/other")), old);
        }
        // Nothing of the batch's beside the places.
        for (const QString& in : {scratch.path(), scratch.filePath(QStringLiteral("sub"))}) {
            // AllEntries also lists FIFOs, links and folders. Any name starting with '.' would be
            // something the batch left behind.
            for (const QString& entry : QDir(in).entryList(QDir::Hidden | QDir::AllEntries |
                                                           QDir::System | QDir::NoDotAndDotDot)) {
                QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
            }
        }
    }

    // What putting a picture in place throws fails that picture alone, with its number, and
    // leaves nothing of it; the batch goes on with the others.
    void throwWhilePuttingInPlaceFailsThatPictureAlone() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr std::size_t kPictures = 12;
        std::vector<QByteArray> places;
        for (std::size_t k = 0; k < kPictures; ++k) {
            places.push_back(QFile::encodeName(folder.filePath(QStringLiteral("p%1.png").arg(k))));
        }
        const QByteArray png = PictureFile::Encode(QImage(4, 4, QImage::Format_RGB32));
        std::atomic<bool> stop{false};
        Told told;
        {
            // The fourth argument is called with each picture's number while it is put in place.
            // It throws std::bad_alloc for 3 and std::runtime_error for 7, and does nothing for
            // the others.
            PictureBatch batch(
                QFile::encodeName(folder.path()), places, stop, told.Recorder(),
                [](int) { return 0; },
                [](std::size_t k) {
                    if (k == 3) {
                        throw std::bad_alloc();
                    }
                    if (k == 7) {
                        throw std::runtime_error("a library gave up");
                    }
                });
            for (std::size_t k = 0; k < kPictures; ++k) {
                batch.Add(k, png, nullptr);
            }
            batch.Finish();
        }
        const auto taken = told.Taken();
        QCOMPARE(taken.size(), kPictures);
        QStringList written;
        for (const auto& [k, failure] : taken) {
            if (k == 3) {
                QVERIFY(failure);
                // std::bad_alloc is reported as OutOfMemory with ENOMEM.
                QCOMPARE(failure->code, RunError::Code::OutOfMemory);
                QCOMPARE(failure->error, int{ENOMEM});
            } else if (k == 7) {
                QVERIFY(failure);
                // Any other exception is reported as Internal, with its what() text as the cause.
                QCOMPARE(failure->code, RunError::Code::Internal);
                QCOMPARE(failure->cause, std::string("a library gave up"));
            } else {
                QVERIFY2(!failure, qPrintable(QStringLiteral("picture %1 was blamed").arg(k)));
                QCOMPARE(ReadAll(QFile::decodeName(places[k])), png);
                written.push_back(QStringLiteral("p%1.png").arg(k));
            }
        }
        // Both lists are sorted before comparing. The map yields p2 before p10, while entryList
        // sorts by name and gives p10 before p2. Equal lists show that pictures 3 and 7 left no
        // file, and that the others left only their own.
        QStringList present = QDir(folder.path()).entryList(QDir::Hidden | QDir::Files);
        present.sort();
        written.sort();
        QCOMPARE(present, written);
    }

    // A stop that comes while the file system's flush is under way: the pictures that flush put
    // on their device go in place, and are told written.
    void stopDuringTheFlushPutsTheFlushedInPlace() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::vector<QByteArray> places{QFile::encodeName(folder.filePath("a.png")),
                                             QFile::encodeName(folder.filePath("b.png"))};
        const QByteArray png = PictureFile::Encode(QImage(4, 4, QImage::Format_RGB32));
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::condition_variable changed;
        bool flushing = false;
        Told told;
        {
            PictureBatch batch(QFile::encodeName(folder.path()), places, stop, told.Recorder(),
                               [&](int) {
                                   std::unique_lock held(lock);
                                   flushing = true;
                                   changed.notify_all();
                                   changed.wait(held, [&] { return stop.load(); });
                                   return 0;
                               });
            batch.Add(0, png, nullptr);
            batch.Add(1, png, nullptr);
            {
                // The test waits until the flush is under way, then sets stop while holding the
                // lock. So the flush's wait predicate cannot miss the change.
                std::unique_lock held(lock);
                changed.wait(held, [&] { return flushing; });
                stop = true;
            }
            // The notification comes after the lock is released, so the woken flush can take the
            // lock at once.
            changed.notify_all();
            batch.Finish();
        }
        const auto taken = told.Taken();
        QCOMPARE(taken.size(), std::size_t{2});
        for (const auto& [k, failure] : taken) {
            QVERIFY(!failure);
            QCOMPARE(ReadAll(QFile::decodeName(places[k])), png);
        }
        // Exactly the two pictures, hidden files counted: a flush stopped midway left no
        // temporaries.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files),
                 (QStringList{"a.png", "b.png"}));
    }

    // A place that is the data file itself is told so, and the file keeps its content; the
    // other pictures go in place.
    void placeThatIsTheDataFileIsRefused() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::vector<QByteArray> places{QFile::encodeName(folder.filePath("data.png")),
                                             QFile::encodeName(folder.filePath("other.png"))};
        QFile data(QFile::decodeName(places[0]));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(" 5 ");
        data.close();
        // stat follows links, so the identity is that of the file itself, device and inode
        // together.
        struct stat info {};
        QCOMPARE(::stat(places[0].constData(), &info), 0);
        const FileIdentity identity{info.st_dev, info.st_ino};
        const QByteArray png = PictureFile::Encode(QImage(4, 4, QImage::Format_RGB32));
        std::atomic<bool> stop{false};
        Told told;
        {
            PictureBatch batch(QFile::encodeName(folder.path()), places, stop, told.Recorder());
            // Passing the identity with picture 0 tells the batch that this place is the data
            // file. Picture 1 gets none and is written as usual.
            batch.Add(0, png, &identity);
            batch.Add(1, png, nullptr);
        }
        const auto taken = told.Taken();
        QCOMPARE(taken.size(), std::size_t{2});
        // Picture 0 must be reported as a failure that names the data file as its cause.
        QVERIFY(taken.at(0) && taken.at(0)->sameAsData);
        QVERIFY(!taken.at(1));
        // The data file keeps its three bytes, so it was never truncated or replaced.
        QCOMPARE(ReadAll(QFile::decodeName(places[0])), QByteArray(" 5 "));
        QCOMPARE(ReadAll(QFile::decodeName(places[1])), png);
    }
};

QTEST_MAIN(PictureBatchTest)
#include "PictureBatchTest.moc"

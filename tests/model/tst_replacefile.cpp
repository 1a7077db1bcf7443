// Bounded reading and the durable replacement of a file, on real files: modes, owners, hard and
// symbolic links, folders that refuse a new file.
#include "model/replacefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Serves as uid and gid alike: the identity the child takes in asUnprivileged(), and the foreign
// owner that root gives to files.
constexpr uid_t kNobody = 65534;

// Gives a marker, not an empty array, when the file cannot be opened, so a missing file does not
// pass for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // WriteOnly truncates an existing file but keeps its inode and mode. The bytes are flushed
    // when f closes on return, so callers may then look at the file by other means.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct stat statOf(const QString &path)
{
    // The empty braces zero st, so a failed stat() gives mode, owner and inode 0 instead of
    // leftover memory. stat() follows a symbolic link and so describes its target.
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Some callers read errno right after this returns, so nothing that may change errno should be
// added behind the call.
int replace(const QString &path, const QByteArray &bytes, ReplaceMode *mode = nullptr)
{
    return replaceFileBytes(QFile::encodeName(path).constData(), bytes.constData(),
                            size_t(bytes.size()), mode);
}

// The names in dir, hidden ones included, so a temporary file left behind shows.
QStringList entries(const QString &dir)
{
    // System takes in broken links and special files, which would otherwise be left out. The
    // result is sorted by name, so an expected list must be in that order too.
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs body in a child process as a user without privileges and returns its exit status (or -1).
// Root may write anything, so a permission refusal needs another user: as root the child becomes
// "nobody" (uid and gid 65534); anyone else already is subject to permissions.
int asUnprivileged(const std::function<int()> &body)
{
    // The child works on a copy of the memory: what body changes in captured variables is lost,
    // and only its return value, cut to 8 bits, reaches the parent.
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The order matters: once setuid() has given up root, the process may no longer change its
        // groups. Exit status 100 tells a failed switch apart from the 0, 1 and 2 that the bodies
        // here return.
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(100);
        // _exit() ends the child here. If it went back into the test, its copy of the
        // QTemporaryDir would try to remove the folder that the parent still uses.
        _exit(body());
    }
    int status = 0;
    // A child ended by a signal, such as a crash in body, has no exit status and gives -1, which
    // fails the callers' comparison with 0.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A small file system of its own (tmpfs), unmounted when the guard goes; mounted() is false where
// this process may not mount one.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &where, const char *size) : m_where(QFile::encodeName(where))
    {
        const QByteArray options = QByteArray("size=") + size;
        // The new file system covers the folder, so files must be created after the mount to land
        // on the small disk. Mounting normally needs root, hence the flag instead of a failure.
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount(m_where.constData());
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_where;
    bool m_mounted = false;
};

// Fills the file system of path's folder with the file path, then frees leave bytes of it.
bool fillLeaving(const QString &path, off_t leave)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(65536, 'f');
    off_t size = 0;
    // Writes until the disk refuses. A short write may still take part of a block, so size adds up
    // what was really stored, not the blocks tried.
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // Cutting the end off gives back exactly the space asked for. On a 1 MiB disk that already
    // holds 200 KiB, the filler grows to about 824 KiB; with leave at 300 KiB it is cut to about
    // 524 KiB. A filler no larger than leave is a failure.
    const bool ok = size > leave && ::ftruncate(fd, size - leave) == 0;
    ::close(fd);
    return ok;
}

// A script-like text of size bytes.
QByteArray textOfSize(int size, char fill)
{
    // size counts the fill alone. The frame adds 10 bytes before it and 3 after it, so
    // textOfSize(100 * 1024, 'o') is 102413 bytes long.
    QByteArray b = "{\"text\": \"" + QByteArray(size, fill) + "\"}\n";
    return b;
}

// A negative secondsFromNow lies in the past. Access and modification time are set alike; with
// link true the symbolic link itself is stamped, not the file it leads to.
bool setModified(const QString &path, qint64 secondsFromNow, bool link = false)
{
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += secondsFromNow;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                       link ? AT_SYMLINK_NOFOLLOW : 0)
           == 0;
}

} // namespace

// Covers bounded reading, replacement, change stamps and content sums. A replacement test
// typically checks the return value, the ReplaceMode reported, the contents, and the folder's
// listing, where a forgotten temporary file would show. Tests about foreign owners need root and
// the full disk needs a mount, so a run without these rights skips them and covers less.
class TestReplaceFile : public QObject
{
    Q_OBJECT

private slots:
    void readRegularFile_data();
    void readRegularFile();
    void readRejectsNullArguments();
    void fileReaderFollowsChanges();
    void replaceNewAndExisting();
    void replaceKeepsModeAndSymbolicLink();
    void hardLinkIsWrittenInPlace();
    void protectedFileIsRefused_data();
    void protectedFileIsRefused();
    void failedWriteLeavesTargetAndNoTemporaryFile();
    void folderRefusingNewFileWritesInPlace();
    void fileOfAnotherUserKeepsItsOwner();
    void ownerKeptWhenRootSaves();
    void inPlaceFailureKeepsOldBytes_data();
    void inPlaceFailureKeepsOldBytes();
    void killedInPlaceWriteLeavesOldBytesCopy();
    void staleTemporaryFilesAreRemoved();
    void linkIsReplacedWhenAsked();
    void stampNoticesChanges();
    void contentSumIgnoresHowBytesAreCut_data();
    void contentSumIgnoresHowBytesAreCut();
    void contentSumTellsBytesApart();
    void contentSumOfFile();
};

void TestReplaceFile::readRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("error");       // ReadFileError
    QTest::addColumn<QString>("message"); // readFileMessage
    const int none = int(ReadFileError::None);
    QTest::newRow("small file") << "text" << 100 << none << QString();
    // The text is 11 bytes long, a zero byte in its middle included, so 11 is the smallest bound
    // that lets it through and 10 the largest that does not.
    QTest::newRow("exactly the bound") << "text" << 11 << none << QString();
    QTest::newRow("one byte over the bound")
        << "text" << 10 << int(ReadFileError::TooLarge) << "larger than 10 bytes";
    QTest::newRow("empty file") << "empty" << 0 << none << QString();
    QTest::newRow("missing") << "missing" << 100 << int(ReadFileError::OpenFailed)
                             << "No such file or directory";
    QTest::newRow("folder") << "folder" << 100 << int(ReadFileError::NotRegular)
                            << "not a regular file";
    // Opening a FIFO without O_NONBLOCK would wait for a writer.
    QTest::newRow("fifo") << "fifo" << 100 << int(ReadFileError::NotRegular)
                          << "not a regular file";
    // A size bound alone would not describe this one, since the device has no end; it is refused
    // for its type.
    QTest::newRow("endless device")
        << "/dev/zero" << 100 << int(ReadFileError::NotRegular) << "not a regular file";
}

void TestReplaceFile::readRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, limit);
    QFETCH(int, error);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // A kind with a leading slash is a path of its own; the others name an entry in the temporary
    // folder. "missing" matches no branch below, so nothing is created for it.
    QString path = kind.startsWith('/') ? kind : dir.filePath(kind);
    const QByteArray text("hello\0world", 11);
    if (kind == "text")
        QVERIFY(writeAll(path, text));
    else if (kind == "empty")
        QVERIFY(writeAll(path, QByteArray()));
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir(kind));
    else if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);

    // Starts with old contents, so the checks below also show that a success replaces them and a
    // failure clears them.
    std::string out = "previous";
    // The leading :: picks the library function; the plain name would find the test slot of the
    // same name.
    const ReadFileError rc =
        ::readRegularFile(QFile::encodeName(path).constData(), size_t(limit), &out);
    // Asked for before the other checks, while errno is still the one that the read left behind.
    QCOMPARE(QString::fromStdString(readFileMessage(rc, size_t(limit))), message);
    QCOMPARE(int(rc), error);
    if (rc == ReadFileError::None)
        QCOMPARE(QByteArray::fromStdString(out), kind == "text" ? text : QByteArray());
    else
        QVERIFY(out.empty());

    // Read in pieces: the same bytes, the same error and message, from the open or from a read.
    for (size_t piece : {size_t(1), size_t(3), size_t(4096)}) {
        RegularFileReader reader;
        ReadFileError got = reader.open(QFile::encodeName(path).constData(), size_t(limit));
        QByteArray bytes;
        char buf[4096];
        int64_t n = -1;
        if (got == ReadFileError::None) {
            // read() gives a positive count for each piece, 0 at the end and -1 on failure. The
            // last answer stays in n for the checks below.
            while ((n = reader.read(buf, piece)) > 0)
                bytes.append(buf, int(n));
            got = reader.error();
            // After the end or a failure the answer stays the same.
            QCOMPARE(reader.read(buf, piece), n);
        }
        // The message for a failed open is the system's text for errno, such as ENOENT for the
        // missing file, so the reader's saved value is put back first.
        errno = reader.savedErrno();
        QCOMPARE(QString::fromStdString(readFileMessage(got, size_t(limit))), message);
        QCOMPARE(int(got), error);
        if (got == ReadFileError::None) {
            QCOMPARE(n, int64_t(0));
            QCOMPARE(bytes, QByteArray::fromStdString(out));
            QCOMPARE(reader.size(), uint64_t(bytes.size()));
        }
    }
}

void TestReplaceFile::readRejectsNullArguments()
{
    std::string out = "x";
    QCOMPARE(int(::readRegularFile(nullptr, 10, &out)), int(ReadFileError::OpenFailed));
    QVERIFY(out.empty());
    // A missing result pointer is reported as OpenFailed too, whether or not the path could be
    // opened.
    QCOMPARE(int(::readRegularFile("/etc/hostname", 10, nullptr)), int(ReadFileError::OpenFailed));
}

// A file that grows past the bound while it is read fails as too large, with no more than one
// byte past the bound read; one that shrinks simply ends sooner.
void TestReplaceFile::fileReaderFollowsChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("script.json");
    const QByteArray name = QFile::encodeName(path);
    char buf[64];

    QVERIFY(writeAll(path, QByteArray(10, 'a')));
    RegularFileReader growing;
    // The 10 bytes fit the bound of 20 when the file is opened, so the refusal further down can
    // only come from read().
    QCOMPARE(int(growing.open(name.constData(), 20)), int(ReadFileError::None));
    QCOMPARE(growing.read(buf, 5), int64_t(5));
    {
        // Grows the file to 40 bytes through a second descriptor, while the reader stands after
        // byte 5.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write(QByteArray(30, 'b')), qint64(30));
    }
    qint64 total = 5;
    int64_t n;
    while ((n = growing.read(buf, sizeof buf)) > 0)
        total += n;
    QCOMPARE(n, int64_t(-1));
    QCOMPARE(int(growing.error()), int(ReadFileError::TooLarge));
    // total began at 5 for the first read. Of the 40 bytes now in the file, the caller may be
    // handed 20 at most before the error.
    QVERIFY(total <= 20);

    QVERIFY(writeAll(path, QByteArray(100, 'c')));
    RegularFileReader shrinking;
    QCOMPARE(int(shrinking.open(name.constData(), 200)), int(ReadFileError::None));
    QCOMPARE(shrinking.size(), uint64_t(100));
    QCOMPARE(shrinking.read(buf, 10), int64_t(10));
    // 10 of the 100 bytes are read when the file is cut to 50, so 40 more can follow: 10 + 40 =
    // 50. The early end counts as a normal one, with 0 and no error.
    QVERIFY(::truncate(name.constData(), 50) == 0);
    total = 10;
    while ((n = shrinking.read(buf, sizeof buf)) > 0)
        total += n;
    QCOMPARE(n, int64_t(0));
    QCOMPARE(int(shrinking.error()), int(ReadFileError::None));
    QCOMPARE(total, qint64(50));

    RegularFileReader unopened;
    // A reader without an open file answers -1, not 0, so it cannot be mistaken for one at the end
    // of an empty file. The same holds after a failed open().
    QCOMPARE(unopened.read(buf, sizeof buf), int64_t(-1));
    QCOMPARE(int(unopened.open(nullptr, 10)), int(ReadFileError::OpenFailed));
    QCOMPARE(unopened.read(buf, sizeof buf), int64_t(-1));
}

void TestReplaceFile::replaceNewAndExisting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    // Starts at a value other than the expected one, so the comparison proves that the call set
    // it. The tests below do likewise.
    ReplaceMode mode = ReplaceMode::InPlace;
    QCOMPARE(replace(path, "first", &mode), 0);
    QCOMPARE(int(mode), int(ReplaceMode::Renamed));
    QCOMPARE(readAll(path), QByteArray("first"));
    // umask() tells the old mask only while setting a new one, so it is set to 0 and put back at
    // once. With a mask of 022 the new file must have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(int(statOf(path).st_mode & 0777), int(0666 & ~mask));

    QCOMPARE(replace(path, "", &mode), 0);
    QCOMPARE(int(mode), int(ReplaceMode::Renamed));
    QCOMPARE(readAll(path), QByteArray());
    QCOMPARE(entries(dir.path()), QStringList{"a.json"});

    QCOMPARE(replace(dir.filePath("no/such/folder.json"), "x", &mode), -1);
    QCOMPARE(int(mode), int(ReplaceMode::None));
    // A null QString arrives as an empty path, not as a null pointer.
    QCOMPARE(replace(QString(), "x"), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(replaceFileBytes(QFile::encodeName(path).constData(), nullptr, 3), -1);
    QCOMPARE(replaceFileContents(QFile::encodeName(path).constData(), ContentWriter()), -1);
    // None of the refused calls may touch the file. Had one removed it, readAll() would give its
    // marker instead of an empty array.
    QCOMPARE(readAll(path), QByteArray());

    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QCOMPARE(replace(dir.filePath("sub"), "x"), -1);
    QCOMPARE(errno, EISDIR);
}

void TestReplaceFile::replaceKeepsModeAndSymbolicLink()
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.json");
    const QString link = dir.filePath("link.json");
    QVERIFY(writeAll(real, "old"));
    // No common umask gives 0604, so finding it afterwards shows that the mode was taken over from
    // the old file.
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0604) == 0);
    QVERIFY(QFile::link(real, link));
    ReplaceMode mode = ReplaceMode::None;
    QCOMPARE(replace(link, "new contents", &mode), 0);
    // Renamed although the path is a link: the new file has to take the place of the link's
    // target, and the link stays.
    QCOMPARE(int(mode), int(ReplaceMode::Renamed));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(real), QByteArray("new contents"));
    QCOMPARE(int(statOf(real).st_mode & 07777), 0604);
    QCOMPARE(entries(dir.path()), (QStringList{"link.json", "real.json"}));
}

// A rename would leave the other name with the old contents.
void TestReplaceFile::hardLinkIsWrittenInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    const QString other = dir.filePath("b.json");
    // Longer than the new text, so an in-place write that did not also cut the file would leave
    // the old tail behind.
    QVERIFY(writeAll(path, "a much longer old text than the new one"));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    const ino_t inode = statOf(path).st_ino;
    ReplaceMode mode = ReplaceMode::None;
    QCOMPARE(replace(path, "short", &mode), 0);
    QCOMPARE(int(mode), int(ReplaceMode::InPlace));
    QCOMPARE(readAll(path), QByteArray("short"));
    QCOMPARE(readAll(other), QByteArray("short"));
    // The same inode and a link count of 2 show that both names still lead to one file, not to two
    // files with equal contents.
    QCOMPARE(statOf(other).st_ino, inode);
    QCOMPARE(statOf(other).st_nlink, nlink_t(2));
    QCOMPARE(entries(dir.path()), (QStringList{"a.json", "b.json"}));
}

void TestReplaceFile::protectedFileIsRefused_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("unprivileged"); // run as a user without privileges
    // No write bit at all: refused for everyone, root included.
    QTest::newRow("read-only 0444") << 0444 << false;
    QTest::newRow("no permissions at all") << 0 << false;
    // Writable by its owner only, written by another user.
    QTest::newRow("another user's 0644 file") << 0644 << true;
}

void TestReplaceFile::protectedFileIsRefused()
{
    QFETCH(int, permissions);
    QFETCH(bool, unprivileged);
    QTemporaryDir dir;
    // Lets the unprivileged child create and rename files here, so the refusal has to come from
    // the file's own mode. A rename by itself asks only for rights on the folder, so the
    // replacement must look at the file as well.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath("kept.wav");
    QVERIFY(writeAll(path, "kept"));
    if (unprivileged && ::geteuid() != 0)
        QSKIP("the file would be the user's own; only root can give it to another user");
    // Set only after the file is written, because these modes could stop an ordinary user from
    // opening it for writing.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(permissions)) == 0);
    // Answers with a code instead of using QCOMPARE, because in one row it runs in a child
    // process, whose test failures the parent would not see.
    const auto attempt = [&] {
        ReplaceMode mode = ReplaceMode::Renamed;
        errno = 0;
        const int rc = replace(path, "replaced", &mode);
        return rc == -1 && errno == EACCES && mode == ReplaceMode::None ? 0 : 1;
    };
    QCOMPARE(unprivileged ? asUnprivileged(attempt) : attempt(), 0);
    // Makes the file readable again before its contents are compared; with mode 0 an ordinary user
    // could not open it.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    QCOMPARE(readAll(path), QByteArray("kept"));
    QCOMPARE(entries(dir.path()), QStringList{"kept.wav"});
}

void TestReplaceFile::failedWriteLeavesTargetAndNoTemporaryFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    QVERIFY(writeAll(path, "old"));
    ReplaceMode mode = ReplaceMode::Renamed;
    // The writer puts out some bytes and then reports failure through its return value and errno.
    // That errno has to survive the clearing up, since the caller learns the reason from it.
    const int rc = replaceFileContents(
        QFile::encodeName(path).constData(),
        [](std::FILE *f) {
            std::fputs("partial", f);
            errno = ENOSPC;
            return false;
        },
        &mode);
    QCOMPARE(rc, -1);
    QCOMPARE(errno, ENOSPC);
    QCOMPARE(int(mode), int(ReplaceMode::None));
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(entries(dir.path()), QStringList{"a.json"});
}

// A writable file in a folder where the user may not create files is still saved, in place; a
// new file there cannot be.
void TestReplaceFile::folderRefusingNewFileWritesInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    QVERIFY(writeAll(path, "old text"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    // Comes after the file is created: 0555 lets users list and enter the folder but neither
    // create nor rename in it. The file's own 0666 still lets the child write to it.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    const int status = asUnprivileged([&] {
        ReplaceMode mode = ReplaceMode::None;
        // Status 1 means that the existing file was not saved in place, 2 that the new file was
        // not refused with EACCES, so a failure tells which half broke.
        if (replace(path, "new", &mode) != 0 || mode != ReplaceMode::InPlace)
            return 1;
        if (replace(dir.filePath("fresh.json"), "x", &mode) != -1 || errno != EACCES)
            return 2;
        return 0;
    });
    // Put back before anything else can end the test early, since QTemporaryDir cannot delete
    // files from a folder without write permission.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);
    QCOMPARE(status, 0);
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(entries(dir.path()), QStringList{"a.json"});
}

// Another user saving a file they may write (but not own) must not take it over: the temporary
// file would be theirs, so the file is written in place and keeps its owner and mode.
void TestReplaceFile::fileOfAnotherUserKeepsItsOwner()
{
    if (::geteuid() != 0)
        QSKIP("needs root to create a file owned by another user than the one writing it");
    QTemporaryDir dir;
    // Unlike in folderRefusingNewFileWritesInPlace(), the child could create a temporary file
    // here, so only the foreign owner is left as a reason for writing in place.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath("shared.json");
    QVERIFY(writeAll(path, "old"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    const int status = asUnprivileged([&] {
        ReplaceMode mode = ReplaceMode::None;
        return replace(path, "new", &mode) == 0 && mode == ReplaceMode::InPlace ? 0 : 1;
    });
    QCOMPARE(status, 0);
    QCOMPARE(readAll(path), QByteArray("new"));
    const struct stat st = statOf(path);
    QCOMPARE(st.st_uid, uid_t(0));
    QCOMPARE(st.st_gid, gid_t(0));
    QCOMPARE(int(st.st_mode & 07777), 0666);
    QCOMPARE(entries(dir.path()), QStringList{"shared.json"});
}

// Root saving another user's file hands the new file back to that user.
void TestReplaceFile::ownerKeptWhenRootSaves()
{
    if (::geteuid() != 0)
        QSKIP("only root can write a file for another owner");
    QTemporaryDir dir;
    const QString path = dir.filePath("theirs.json");
    QVERIFY(writeAll(path, "old"));
    const QByteArray cpath = QFile::encodeName(path);
    QVERIFY(::chown(cpath.constData(), kNobody, kNobody) == 0);
    QVERIFY(::chmod(cpath.constData(), 0640) == 0);
    ReplaceMode mode = ReplaceMode::None;
    QCOMPARE(replace(path, "new", &mode), 0);
    // Root can give the temporary file to the old owner before the rename, so unlike for an
    // ordinary user no in-place write is needed.
    QCOMPARE(int(mode), int(ReplaceMode::Renamed));
    const struct stat st = statOf(path);
    QCOMPARE(st.st_uid, kNobody);
    QCOMPARE(st.st_gid, gid_t(kNobody));
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(readAll(path), QByteArray("new"));
}

// A hard-linked file is written in place; whatever stops that write, a full disk found before a
// byte is overwritten or a write failing halfway, both names keep the whole old text and nothing
// is left in the folder.
void TestReplaceFile::inPlaceFailureKeepsOldBytes_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("disk too full for the new text") << true;
    QTest::newRow("write fails halfway") << false;
}

void TestReplaceFile::inPlaceFailureKeepsOldBytes()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it, on an early return too: the file system must
    // be unmounted before QTemporaryDir can remove the folder under it.
    std::unique_ptr<SmallDisk> disk;
    if (fullDisk) {
        disk = std::make_unique<SmallDisk>(dir.path(), "1m");
        if (!disk->mounted())
            QSKIP("cannot mount a small file system here");
    }
    const QString path = dir.filePath("a.json");
    const QString other = dir.filePath("b.json");
    const QByteArray old = textOfSize(200 * 1024, 'o');
    QVERIFY(writeAll(path, old));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    QStringList expected{"a.json", "b.json"};
    int rc = 0;
    ReplaceMode mode = ReplaceMode::Renamed;
    errno = 0;
    if (fullDisk) {
        // Room for a copy of the old text, not for the new one.
        QVERIFY(fillLeaving(dir.filePath("filler"), 300 * 1024));
        expected << "filler";
        // About 300 KiB are free. The copy of the 200 KiB text would fit, but the new text needs
        // 400 KiB more than the old one takes up, so the shortage has to be noticed before the old
        // bytes are touched.
        rc = replace(path, textOfSize(600 * 1024, 'n'), &mode);
    } else {
        rc = replaceFileContents(
            QFile::encodeName(path).constData(),
            [](std::FILE *f) {
                const QByteArray part(100 * 1024, 'n');
                std::fwrite(part.constData(), 1, size_t(part.size()), f);
                // Pushes the 100 KiB out of the stdio buffer before failing, so half of the old
                // text really is overwritten and has to be restored.
                std::fflush(f);
                errno = EIO;
                return false;
            },
            &mode);
    }
    QCOMPARE(rc, -1);
    QCOMPARE(errno, fullDisk ? ENOSPC : EIO);
    QCOMPARE(int(mode), int(ReplaceMode::None));
    QVERIFY(readAll(path) == old);
    QVERIFY(readAll(other) == old);
    // Only the two names, and the filler on the full disk, may remain: the copy of the old text
    // must be gone once the failure is handled.
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

// A run killed during an in-place write leaves a complete copy of the old bytes beside the file,
// for the next run to offer.
void TestReplaceFile::killedInPlaceWriteLeavesOldBytesCopy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    const QString other = dir.filePath("b.json");
    const QByteArray old = textOfSize(100 * 1024, 'o');
    QVERIFY(writeAll(path, old));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    const QByteArray cpath = QFile::encodeName(path);
    // Nothing may be found before the run is cut short, so the copy seen later can only come from
    // the child.
    QVERIFY(unfinishedWriteCopies(cpath.constData()).empty());
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        replaceFileContents(cpath.constData(), [](std::FILE *f) {
            std::fputs("{\"cut", f);
            // _exit() drops what stdio still holds, so without the flush the file might not be
            // touched at all and the test would show nothing.
            std::fflush(f);
            _exit(0); // gone halfway, as under kill -9
            return true;
        });
        // Reached only if the call comes back without ending in the writer; the child must not run
        // on into the parent's checks.
        _exit(1);
    }
    int status = 0;
    // The child must be gone before the folder is searched, or the copy might not be there yet.
    QCOMPARE(waitpid(child, &status, 0), child);
    const std::vector<std::string> copies = unfinishedWriteCopies(cpath.constData());
    QCOMPARE(copies.size(), size_t(1));
    const QString copy = QFile::decodeName(copies[0].c_str());
    QVERIFY(readAll(copy) == old);
    // Only the owner may read the copy, whatever mode the file itself had.
    QCOMPARE(int(statOf(copy).st_mode & 07777), 0600);
    // The marker differs from the one in temporary names, so the clearing checked in
    // staleTemporaryFilesAreRemoved() passes over such a copy.
    QVERIFY(QFileInfo(copy).fileName().startsWith(".a.json.talvane-old-"));
}

// The first replacement in a folder removes what killed runs left there: files of the
// temporary pattern, the user's own, older than this run. Nothing else.
void TestReplaceFile::staleTemporaryFilesAreRemoved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    QVERIFY(writeAll(path, "old"));
    struct Planted
    {
        const char *name;
        qint64 age; // seconds before now (negative: later than now)
        bool kept;
    };
    const Planted planted[] = {
        {".a.json.talvane-tmp-AAAAAA", 3600, false},
        {".b.json.talvane-tmp-BBBBBB", 3600, false},
        {".a.json.talvane-tmp-CCCCCC", -3600, true}, // written during this run
        {".a.json.XXYYZZ", 3600, true},              // not of the pattern
        {"a.json.talvane-tmp-DDDDDD", 3600, true},   // not hidden: not of the pattern
        {".a.json.talvane-tmp-EEEEE", 3600, true},   // five characters
        {".a.json.talvane-old-FFFFFF", 3600, true},  // the old bytes of an unfinished write
    };
    QStringList expected{"a.json"};
    for (const Planted &p : planted) {
        QVERIFY(writeAll(dir.filePath(p.name), "left"));
        // age counts back from now and setModified() counts forward, hence the minus: 3600 becomes
        // an hour ago and -3600 an hour ahead.
        QVERIFY(setModified(dir.filePath(p.name), -p.age));
        if (p.kept)
            expected << p.name;
    }
    const QString link = dir.filePath(".c.json.talvane-tmp-GGGGGG");
    QVERIFY(QFile::link(path, link));
    // The link has a matching name and age but is kept, as it is no regular file. The time goes on
    // the link itself; otherwise a.json would be aged instead.
    QVERIFY(setModified(link, -3600, true));
    expected << QFileInfo(link).fileName();
    // Name and age match those of the files that go, and only the owner differs. Giving a file
    // away takes root, so this part is left out for others.
    if (::geteuid() == 0) {
        const QString theirs = dir.filePath(".a.json.talvane-tmp-HHHHHH");
        QVERIFY(writeAll(theirs, "theirs"));
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), kNobody, kNobody) == 0);
        QVERIFY(setModified(theirs, -3600));
        expected << QFileInfo(theirs).fileName();
    }
    // All the planted files must be in place by now, because the clearing happens at the first
    // replacement in a folder.
    QCOMPARE(replace(path, "new"), 0);
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    QCOMPARE(readAll(path), QByteArray("new"));
}

void TestReplaceFile::linkIsReplacedWhenAsked()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    const QString elsewhere = dir.filePath("elsewhere.txt");
    QVERIFY(writeAll(elsewhere, "not a script"));
    QVERIFY(QFile::link(elsewhere, path));
    ReplaceOptions options;
    // Turns round the default seen in replaceKeepsModeAndSymbolicLink(): the link gives way to a
    // regular file, and its target is not touched.
    options.replaceLink = true;
    ReplaceMode mode = ReplaceMode::None;
    QCOMPARE(replaceFileBytes(QFile::encodeName(path).constData(), "new", 3, &mode, options), 0);
    QCOMPARE(int(mode), int(ReplaceMode::Renamed));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(readAll(elsewhere), QByteArray("not a script"));
    QCOMPARE(entries(dir.path()), (QStringList{"a.json", "elsewhere.txt"}));
}

void TestReplaceFile::stampNoticesChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    const QByteArray cpath = QFile::encodeName(path);
    // A missing file and a null path are no errors here; both give a stamp whose exists is false.
    QVERIFY(!fileStamp(cpath.constData()).exists);
    QVERIFY(!fileStamp(nullptr).exists);
    QVERIFY(writeAll(path, "abc"));
    const FileStamp first = fileStamp(cpath.constData());
    QVERIFY(first.exists);
    QCOMPARE(first.size, uint64_t(3));
    QVERIFY(fileStamp(cpath.constData()) == first);

    // Same size, another time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
    QVERIFY(::utimensat(AT_FDCWD, cpath.constData(), times, 0) == 0);
    const FileStamp touched = fileStamp(cpath.constData());
    QVERIFY(touched != first);
    // 1000000000 seconds in nanoseconds plus 5 is 1000000000000000005. The cast makes the product
    // 64 bits wide, and the odd 5 shows that nothing below a second is lost.
    QCOMPARE(touched.modifiedNs, int64_t(1000000000) * 1000000000 + 5);

    // Same time, another size.
    QVERIFY(writeAll(path, "abcd"));
    // Writing moved the modification time, so it is set back to the same value; the sizes, 4
    // against 3, still differ.
    QVERIFY(::utimensat(AT_FDCWD, cpath.constData(), times, 0) == 0);
    QVERIFY(fileStamp(cpath.constData()) != touched);
}

namespace {

// The same size always gives the same bytes, so a failure can be repeated, and a shorter sample is
// the beginning of a longer one.
QByteArray sampleBytes(int size)
{
    QByteArray b(size, '\0');
    uint32_t x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of this kind of generator repeat after a few
        // steps. The unsigned product wraps modulo 2^32, which is well defined.
        b[i] = char(x >> 24);
    }
    return b;
}

// The reference value: all bytes handed over in a single add().
uint64_t sumOf(const QByteArray &b)
{
    ContentSum s;
    s.add(b.constData(), size_t(b.size()));
    return s.value();
}

} // namespace

void TestReplaceFile::contentSumIgnoresHowBytesAreCut_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("shorter than a stripe, bytewise") << 31 << 1;
    QTest::newRow("one stripe exactly, in sevens") << 32 << 7;
    // 1000 bytes are 31 stripes of 32 and a tail of 8. Pieces of 33 shift by one byte against the
    // stripes each time, so the cuts fall at many places within them.
    QTest::newRow("stripes and a tail, in thirty-threes") << 1000 << 33;
    QTest::newRow("large, in stripes") << 70000 << 32;
    QTest::newRow("large, in odd pieces") << 70001 << 4099;
}

void TestReplaceFile::contentSumIgnoresHowBytesAreCut()
{
    QFETCH(int, size);
    QFETCH(int, piece);
    const QByteArray b = sampleBytes(size);
    ContentSum cut;
    // With size 0 the loop does not run, so value() is asked without any add(). qMin() shortens
    // the last piece: 1000 bytes in 33s end with one of 10.
    for (int i = 0; i < size; i += piece)
        cut.add(b.constData() + i, size_t(qMin(piece, size - i)));
    QCOMPARE(cut.value(), sumOf(b));
}

void TestReplaceFile::contentSumTellsBytesApart()
{
    const QByteArray b = sampleBytes(5000);
    const uint64_t sum = sumOf(b);
    // One changed byte anywhere (in a stripe, in the tail), a swap of two stripes, one byte
    // more or less: each gives another sum.
    for (int at : {0, 31, 32, 2500, 4991, 4999}) {
        QByteArray changed = b;
        // Flips a single bit. The 5000 bytes are 156 stripes, up to byte 4991, and a tail of 8.
        // Thus 31 and 32 lie on both sides of the first border, 4991 ends the last stripe and 4999
        // the tail.
        changed[at] = char(changed[at] ^ 1);
        QVERIFY2(sumOf(changed) != sum, qPrintable(QString::number(at)));
    }
    // The same bytes in the same number, with the first two stripes exchanged; a sum that ignored
    // the order of stripes would not notice.
    const QByteArray swapped = b.mid(32, 32) + b.left(32) + b.mid(64);
    QVERIFY(sumOf(swapped) != sum);
    QVERIFY(sumOf(b + '\0') != sum);
    QVERIFY(sumOf(b.left(4999)) != sum);
    // A zero byte must count as well, or texts differing only in zeros at the end would look the
    // same.
    QVERIFY(sumOf(QByteArray()) != sumOf(QByteArray(1, '\0')));
}

void TestReplaceFile::contentSumOfFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    const QByteArray cpath = QFile::encodeName(path);
    // An arbitrary value that a failed call must leave as it is.
    uint64_t sum = 7;
    QVERIFY(!::contentSumOfFile(cpath.constData(), &sum));
    QCOMPARE(sum, uint64_t(7));
    QVERIFY(!::contentSumOfFile(nullptr, &sum));
    QVERIFY(!::contentSumOfFile(cpath.constData(), nullptr));
    // Larger than one read, and empty.
    for (int size : {3 << 20, 0}) {
        // 3 << 20 is 3145728 bytes. The second round writes to the same path, and writeAll()
        // truncates, so the file is then empty.
        const QByteArray b = sampleBytes(size);
        QVERIFY(writeAll(path, b));
        QVERIFY(::contentSumOfFile(cpath.constData(), &sum));
        // The sum must match the one made in memory, however the file was cut into reads.
        QCOMPARE(sum, sumOf(b));
    }
}

QTEST_APPLESS_MAIN(TestReplaceFile)
#include "tst_replacefile.moc"

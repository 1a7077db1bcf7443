/*
 * Keeps recovery copies as files whose names join a prefix made from the script's path with the
 * instance id, so the copies of several processes lie side by side. Writing checks the folder,
 * fills a temporary file, syncs it and renames it into place. Reading, of one copy or of all for a
 * script, goes through readFile(), which checks the opened file before it takes any bytes. The
 * object itself holds just the folder and the instance id; everything else is on disk.
 */
#include "app/recoverystore.h"

#include "base/digest.h"
#include "model/flowdoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy is one line of JSON naming the script, the time and what the copy holds, a line feed,
// then the script's text byte for byte. The old bytes of an unfinished save are a plain copy of
// the file, named apart.
const char *const kPathKey = "path";
const char *const kTimeKey = "written";
const char *const kKindKey = "kind";
const char *const kDiscardedKind = "discarded";
const char *const kCopySuffix = ".recovery";
// The leading dot serves the search in a whole file name. Name prefixes already end in a dot, so
// code that appends the mark to one skips it with + 1, giving "new-script.before-save-".
const char *const kBeforeSaveMark = ".before-save-";

// Makes the path absolute without resolving links, so a file opened through two links counts as
// two scripts. An empty path stays empty and stands for the script without a file.
QString keyPath(const QString &scriptPath)
{
    return scriptPath.isEmpty() ? QString() : QFileInfo(scriptPath).absoluteFilePath();
}

// Closes fd when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

RecoveryStore::RecoveryStore(QString folder, QString instance)
    : m_folder(std::move(folder)), m_instance(instance.isEmpty() ? instanceId() : instance)
{
}

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/recovery");
}

QString RecoveryStore::instanceId()
{
    // Drawn on the first call and kept by the static, so stores made later without an instance of
    // their own share the same file names.
    static const QString id = QString::number(QRandomGenerator::system()->generate64(), 16);
    return id;
}

QString RecoveryStore::checkFolder() const
{
    if (m_folder.isEmpty())
        return QStringLiteral("没有文件夹");
    const QByteArray folder = QFile::encodeName(m_folder);
    struct stat st;
    // lstat() sees a link as itself; stat() would judge the link's target and the link test below
    // could not work.
    if (::lstat(folder.constData(), &st) != 0) {
        // Scripts can hold access details of the voice server's services: only the user enters
        // the folder from its first moment.
        QDir().mkpath(QFileInfo(m_folder).absolutePath());
        // EEXIST passes because another process may have made the folder since the first lstat().
        // The second one then fills st, so the checks below judge whatever is there now.
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("无法创建");
        if (::lstat(folder.constData(), &st) != 0)
            return QStringLiteral("无法访问");
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("它是一个符号链接");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("它不是文件夹");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("它属于其他用户");
    // The mask covers the group's and the others' bits: 0700 leaves 0 and passes, 0750 leaves 050
    // and is refused.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("其他用户可以访问它");
    // Comes after the checks, so nothing is deleted in a folder that was refused.
    removeStaleTemporaryFiles(folder.constData());
    return QString();
}

QString RecoveryStore::refusedText(const QString &folder, const QString &reason)
{
    return QStringLiteral("恢复文件夹 %1 不安全（%2），本次运行不自动保存恢复副本。")
        .arg(QDir::toNativeSeparators(folder), reason);
}

QString RecoveryStore::namePrefix(const QString &scriptPath) const
{
    const QString key = keyPath(scriptPath);
    // A digest gives a name of fixed length without slashes, however long the path is. The closing
    // dot marks where the instance id or the before-save mark begins.
    return key.isEmpty()
               ? QStringLiteral("new-script.")
               : QStringLiteral("script-%1.").arg(QString::fromLatin1(md5Hex(key.toUtf8())));
}

QString RecoveryStore::fileFor(const QString &scriptPath) const
{
    return QDir(m_folder).filePath(namePrefix(scriptPath) + m_instance
                                   + QLatin1String(kCopySuffix));
}

bool RecoveryStore::write(const QString &scriptPath, const QByteArray &text, const QDateTime &when,
                          Kind kind) const
{
    // The folder is checked again before each copy: it may have been swapped for a link since.
    if (m_folder.isEmpty() || !checkFolder().isEmpty())
        return false;
    QJsonObject head;
    head.insert(QLatin1String(kPathKey), keyPath(scriptPath));
    // Milliseconds are kept because copiesFor() sorts by this time. A local time is written
    // without an offset and reads back as local time.
    head.insert(QLatin1String(kTimeKey), when.toString(Qt::ISODateWithMs));
    if (kind == Kind::Discarded)
        head.insert(QLatin1String(kKindKey), QLatin1String(kDiscardedKind));
    // Compact JSON holds no raw line feed, since one inside a string is escaped. The first line
    // feed therefore ends the header, even when the script's text begins with empty lines.
    const QByteArray bytes = QJsonDocument(head).toJson(QJsonDocument::Compact) + '\n' + text;
    const QString target = fileFor(scriptPath);
    // The temporary file is made afresh in the folder itself (never through a link) and only
    // the user may read it; the rename replaces whatever has the copy's name, a link included,
    // without following it. The name is the one the file layer cleans after a killed run.
    QByteArray temp = QFile::encodeName(QDir(m_folder).filePath(
        QLatin1Char('.') + QFileInfo(target).fileName() + QStringLiteral(".talvane-tmp-XXXXXX")));
    Descriptor out;
    // Replaces the X's in temp itself, so temp names the real file from here on, for the rename
    // and for the unlink.
    out.fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out.fd < 0)
        return false;
    const char *p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    bool ok = true;
    while (ok && left > 0) {
        // One call may take just a part: if 4096 of 10000 bytes go out, the next turn starts 4096
        // further on with 5904 left. An interrupted call is repeated, any other failure ends the
        // loop.
        const ssize_t n = ::write(out.fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Synced before the rename, so the copy's name does not come to stand for data that has not
    // reached the disk.
    ok = ok && ::fsync(out.fd) == 0;
    const int closed = ::close(out.fd);
    // The destructor would otherwise close the same number again, which another thread may have
    // been given by then.
    out.fd = -1;
    // The rename runs only when writing, syncing and closing all worked; until then the previous
    // copy stays as it was.
    ok =
        ok && closed == 0 && ::rename(temp.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        // unlink() can change errno, so the earlier value is put back for a caller that asks why
        // the write failed.
        const int failure = errno;
        ::unlink(temp.constData());
        errno = failure;
    }
    return ok;
}

RecoveryStore::Copy RecoveryStore::readFile(const QString &file, const QString &scriptPath) const
{
    Copy copy;
    // Never through a link, and only a file that is the user's alone: anything else may have been
    // put there to be restored into the script.
    Descriptor in;
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO of that name from
    // holding the program up.
    in.fd = ::open(QFile::encodeName(file).constData(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    // The checks ask the open descriptor, not the name, so the file judged is the file read even
    // if the name changes hands meanwhile. The 4096 bytes beyond the largest script leave room for
    // the header line.
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0 || st.st_size < 0
        || static_cast<uint64_t>(st.st_size) > kMaxScriptFileBytes + 4096)
        return copy;
    QByteArray bytes(static_cast<int>(st.st_size), Qt::Uninitialized);
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::read(in.fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A file that shrank since its size was taken ends here as not found; the rest of the
        // buffer was never filled.
        if (n <= 0)
            return copy;
        done += static_cast<int>(n);
    }
    // These bytes have no header, so the time comes from the file's modification time (12 s and
    // 345678901 ns give 12345 ms) and only the name ties them to the script.
    if (QFileInfo(file).fileName().contains(QLatin1String(kBeforeSaveMark))) {
        copy.found = true;
        copy.kind = Kind::BeforeSave;
        copy.written = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000
                                                      + st.st_mtim.tv_nsec / 1000000);
        copy.text = bytes;
        copy.file = file;
        return copy;
    }
    const int lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return copy;
    const QJsonObject head = QJsonDocument::fromJson(bytes.left(lineEnd)).object();
    const QDateTime written =
        QDateTime::fromString(head.value(QLatin1String(kTimeKey)).toString(), Qt::ISODateWithMs);
    // A digest shared by two paths must not restore one script into the other.
    if (head.value(QLatin1String(kPathKey)).toString() != keyPath(scriptPath) || !written.isValid())
        return copy;
    copy.found = true;
    copy.written = written;
    // write() names the kind for discarded copies alone, so a missing or unknown kind reads as
    // unsaved.
    copy.kind = head.value(QLatin1String(kKindKey)).toString() == QLatin1String(kDiscardedKind)
                    ? Kind::Discarded
                    : Kind::Unsaved;
    copy.text = bytes.mid(lineEnd + 1);
    copy.file = file;
    return copy;
}

RecoveryStore::Copy RecoveryStore::read(const QString &scriptPath) const
{
    if (m_folder.isEmpty())
        return Copy();
    return readFile(fileFor(scriptPath), scriptPath);
}

QList<RecoveryStore::Copy> RecoveryStore::copiesFor(const QString &scriptPath,
                                                    const QDateTime &now) const
{
    QList<Copy> copies;
    if (m_folder.isEmpty())
        return copies;
    const QString prefix = namePrefix(scriptPath);
    // Temporary files begin with a dot and stay out of the list, as hidden entries are not asked
    // for.
    const QStringList names =
        QDir(m_folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString &name : names) {
        const bool copyName = name.endsWith(QLatin1String(kCopySuffix));
        if (!copyName && !(name.startsWith(prefix + QLatin1String(kBeforeSaveMark + 1))))
            continue;
        const Copy copy = readFile(QDir(m_folder).filePath(name), scriptPath);
        if (!copy.found)
            continue;
        // Exactly 86400 seconds old is still offered, 86401 is removed. Unsaved copies and old
        // bytes have no age limit.
        if (copy.kind == Kind::Discarded && copy.written.secsTo(now) > kDiscardedKeptSecs) {
            removeFile(copy.file);
            continue;
        }
        copies.append(copy);
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const Copy &a, const Copy &b) { return a.written > b.written; });
    return copies;
}

void RecoveryStore::remove(const QString &scriptPath) const
{
    if (!m_folder.isEmpty())
        removeFile(fileFor(scriptPath));
}

void RecoveryStore::removeFile(const QString &file)
{
    if (!file.isEmpty())
        ::unlink(QFile::encodeName(file).constData());
}

ReplaceOptions RecoveryStore::inPlaceBackup(const QString &scriptPath) const
{
    ReplaceOptions options;
    options.backupFolder = QFile::encodeName(m_folder).toStdString();
    // Uses the prefix copiesFor() lists by, so what an unfinished save leaves behind turns up
    // among the script's copies.
    options.backupPrefix =
        QFile::encodeName(namePrefix(scriptPath) + QLatin1String(kBeforeSaveMark + 1))
            .toStdString();
    return options;
}

QString RecoveryStore::restoreQuestion(const QDateTime &written, Kind kind)
{
    const QString when = written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    switch (kind) {
    case Kind::Discarded:
        return QStringLiteral("发现上次退出时放弃的修改，是否恢复？\n（保存于 %1）").arg(when);
    case Kind::BeforeSave:
        return QStringLiteral(
                   "上次保存没有完成，文件可能不完整。是否恢复保存前的内容？\n（保存于 %1）")
            .arg(when);
    case Kind::Unsaved:
        break;
    }
    return QStringLiteral("发现未保存的修改，是否恢复？\n（保存于 %1）").arg(when);
}

/*
 * Keeps uploads on disk as one file each: a line of compact JSON, then the exact bytes sent. An
 * upload goes in through add, which numbers it from what the folder holds, writes it under a
 * temporary name, renames it and then trims the oldest. The listings read only the JSON line,
 * while body reads the rest too and checks it against the stored size and digest. The object holds
 * just the folder and the limit, with no index in memory, so each call sees the folder as it is
 * then. A file counts as a record only when its head agrees with its name and folder.
 */
#include "base/uploadhistory.h"

#include "base/digest.h"
#include "product/identity.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char kSuffix[] = ".upload";
// A record's head is one line of JSON before the bytes; a longer first line is no record.
constexpr qint64 kMaxHeadBytes = 64 * 1024;

// Only the user may enter the folder, from its first moment: a record holds what a script holds,
// service addresses and credentials of the voice server's services among it. Empty when the
// folder is fit, else why not.
QString ensurePrivateFolder(const QString &path)
{
    // lstat does not follow a symbolic link, so a link put at this path is seen as a link and
    // refused below, whatever it points to.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
        // EEXIST is no failure: another process may have made the folder since the lstat above.
        // The second lstat then fetches its owner and mode, so it passes the same check as an
        // older folder.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(path));
        if (::lstat(name.constData(), &st) != 0)
            return QStringLiteral("无法访问文件夹 %1").arg(QDir::toNativeSeparators(path));
    }
    // The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // is refused. An unfit folder is reported, and its mode is left alone.
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return QStringLiteral("文件夹 %1 不安全（它不是只有当前用户可以访问的文件夹）")
            .arg(QDir::toNativeSeparators(path));
    return QString();
}

QString recordName(int number)
{
    // Padded with zeros to eight digits, so 12 becomes "00000012.upload"; a longer number simply
    // takes more digits.
    return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')) + QLatin1String(kSuffix);
}

// The number in a record's file name; 0 for any other name.
int numberOf(const QString &fileName)
{
    if (!fileName.endsWith(QLatin1String(kSuffix)))
        return 0;
    bool ok = false;
    // sizeof counts the terminating NUL, hence the + 1: "00000012.upload" has 15 characters and 15
    // - 8 + 1 leaves the 8 digits.
    const int n = fileName.left(fileName.size() - int(sizeof kSuffix) + 1).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QJsonObject headOf(const UploadRecord &r)
{
    QJsonObject head;
    head.insert(QStringLiteral("profile"), r.profile);
    head.insert(QStringLiteral("number"), r.number);
    head.insert(QStringLiteral("time"), r.time.toString(Qt::ISODateWithMs));
    head.insert(QStringLiteral("script"), r.scriptPath);
    head.insert(QStringLiteral("flow"), r.flowName);
    head.insert(QStringLiteral("digest"), QString::fromLatin1(r.digest));
    // JSON numbers are doubles here, which hold whole byte counts exactly up to 2^53.
    head.insert(QStringLiteral("size"), double(r.size));
    head.insert(QStringLiteral("upload_number"), r.uploadNumber);
    // Left out for an ordinary upload; readHead turns the missing key back into 0.
    if (r.restoredFrom > 0)
        head.insert(QStringLiteral("restored_from"), r.restoredFrom);
    return head;
}

// Reads the head of the record file at path; the position after it in *bodyAt when not null.
bool readHead(const QString &path, UploadRecord *r, qint64 *bodyAt = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // At most kMaxHeadBytes are read, so a longer line arrives without its newline and is refused,
    // and a huge file costs no more than that.
    const QByteArray line = f.readLine(kMaxHeadBytes);
    if (!line.endsWith('\n'))
        return false;
    // Text that is no JSON object gives an empty object here, so every field takes its default and
    // the check at the end refuses it.
    const QJsonObject head = QJsonDocument::fromJson(line).object();
    r->profile = head.value(QStringLiteral("profile")).toString();
    r->number = head.value(QStringLiteral("number")).toInt();
    r->time =
        QDateTime::fromString(head.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    r->scriptPath = head.value(QStringLiteral("script")).toString();
    r->flowName = head.value(QStringLiteral("flow")).toString();
    r->digest = head.value(QStringLiteral("digest")).toString().toLatin1();
    r->size = qint64(head.value(QStringLiteral("size")).toDouble());
    r->uploadNumber = head.value(QStringLiteral("upload_number")).toString();
    r->restoredFrom = head.value(QStringLiteral("restored_from")).toInt();
    if (bodyAt)
        *bodyAt = line.size();
    return !r->profile.isEmpty() && r->number > 0 && r->time.isValid();
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. An interrupted
// call is repeated, and a result of 0 counts as failure so that the loop cannot spin. Empty bytes
// succeed at once.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// The limit is raised to at least 1 because with 0 the trimming in add would delete the very
// record it had just written.
UploadHistory::UploadHistory(QString folder, int limit)
    : m_folder(std::move(folder)), m_limit(std::max(1, limit))
{
}

QString UploadHistory::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + QString::fromUtf8(product::kOrganization) + QLatin1Char('/')
           + QString::fromUtf8(product::kApplication) + QStringLiteral("/uploads");
}

int UploadHistory::configuredLimit()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QString::fromUtf8(product::kOrganization),
                             QString::fromUtf8(product::kApplication));
    bool ok = false;
    // A missing or non-numeric setting leaves ok false, and 0 or a negative number fails the range
    // test; each gives kDefaultLimit.
    const int limit = settings.value(QStringLiteral("uploads/limit")).toInt(&ok);
    return ok && limit >= 1 ? limit : kDefaultLimit;
}

QString UploadHistory::profileFolder(const QString &profile) const
{
    // A digest of the name: names of any script and length make names the file system takes.
    return QDir(m_folder).filePath(QStringLiteral("profile-")
                                   + QString::fromLatin1(md5Hex(profile.toUtf8())));
}

bool UploadHistory::add(const UploadRecord &upload, const QByteArray &body, UploadRecord *added,
                        QString *error) const
{
    const QString &profile = upload.profile;
    // Makes the parents only. m_folder itself is left to ensurePrivateFolder, which creates it
    // with mode 0700. A failure here shows up there, when mkdir finds no parent.
    QDir().mkpath(QFileInfo(m_folder).absolutePath());
    const QString folder = profileFolder(profile);
    // The outer folder comes first, since mkdir makes a single level.
    for (const QString &path : {m_folder, folder}) {
        const QString why = ensurePrivateFolder(path);
        if (!why.isEmpty()) {
            setError(error, why);
            return false;
        }
    }
    const std::vector<UploadRecord> existing = records(profile);
    // records sorts by number, so the last one is the highest. With records 3 to 5 this gives 6,
    // and an unreadable 00000007.upload then raises it to 8.
    int next = existing.empty() ? 1 : existing.back().number + 1;
    // A file that is no readable record still holds its number.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        next = std::max(next, numberOf(name) + 1);

    UploadRecord r = upload;
    r.number = next;
    r.time = QDateTime::currentDateTimeUtc();
    r.digest = md5Hex(body);
    r.size = body.size();
    // Compact JSON escapes line breaks inside strings, so the first newline in the file is always
    // the end of the head, whatever the names or the body contain.
    const QByteArray bytes = QJsonDocument(headOf(r)).toJson(QJsonDocument::Compact) + '\n' + body;

    // Written under a temporary name that mkostemp makes 0600 and renamed into place, so a
    // record is there whole or not at all.
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.record-XXXXXX"));
    // mkostemp writes the name it chose into temp, which rename and unlink use below. The file
    // lies in the record's own folder, so the rename stays within one file system.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("无法写入上传记录"));
        return false;
    }
    // The bytes are flushed before the rename, so the final name does not appear ahead of its
    // content. close runs even after a failed write, to release the descriptor, and its own error
    // counts as well.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const QByteArray target = QFile::encodeName(QDir(folder).filePath(recordName(r.number)));
    if (!written || !closed || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        setError(error, QStringLiteral("无法写入上传记录"));
        return false;
    }

    // The oldest beyond the limit go; the numbers of the others stay as they are.
    std::vector<UploadRecord> all = existing;
    // With a limit of 200 and 200 existing records, all has 201 entries and only index 0, the
    // oldest, goes. Unreadable files are not in the list, so they are neither counted nor removed.
    // A removal that fails does not fail the add; the next one tries that record again.
    all.push_back(r);
    for (size_t i = 0; i + size_t(m_limit) < all.size(); ++i)
        QFile::remove(QDir(folder).filePath(recordName(all[i].number)));
    if (added)
        *added = r;
    return true;
}

std::vector<UploadRecord> UploadHistory::records(const QString &profile) const
{
    std::vector<UploadRecord> list;
    const QDir dir(profileFolder(profile));
    for (const QString &name : dir.entryList({QStringLiteral("*.upload")}, QDir::Files)) {
        UploadRecord r;
        // A file copied from another profile or renamed to another number is left out, because its
        // head no longer matches.
        if (readHead(dir.filePath(name), &r) && r.profile == profile && r.number == numberOf(name))
            list.push_back(r);
    }
    // add relies on this order, both for the next number and for which records are the oldest.
    std::sort(list.begin(), list.end(),
              [](const UploadRecord &a, const UploadRecord &b) { return a.number < b.number; });
    return list;
}

std::vector<UploadRecord> UploadHistory::allRecords() const
{
    std::vector<UploadRecord> list;
    const QDir top(m_folder);
    // A folder's name is a digest and cannot be turned back into a profile, so the profile comes
    // from each head and is hashed again for comparison.
    for (const QString &sub : top.entryList({QStringLiteral("profile-*")}, QDir::Dirs)) {
        const QDir dir(top.filePath(sub));
        for (const QString &name : dir.entryList({QStringLiteral("*.upload")}, QDir::Files)) {
            UploadRecord r;
            // A record counts in its own profile's folder only.
            if (readHead(dir.filePath(name), &r) && r.number == numberOf(name)
                && QFileInfo(profileFolder(r.profile)).fileName() == sub)
                list.push_back(r);
        }
    }
    // Records of different profiles may share both time and number; the profile name then settles
    // the order, so repeated calls list them alike.
    std::sort(list.begin(), list.end(), [](const UploadRecord &a, const UploadRecord &b) {
        if (a.time != b.time)
            return a.time > b.time;
        if (a.number != b.number)
            return a.number > b.number;
        return a.profile < b.profile;
    });
    return list;
}

bool UploadHistory::find(const QString &profile, int number, UploadRecord *record) const
{
    UploadRecord r;
    const QString path = QDir(profileFolder(profile)).filePath(recordName(number));
    // A number below 1 is refused before any file is opened, and *record is left untouched on
    // failure.
    if (number <= 0 || !readHead(path, &r) || r.profile != profile || r.number != number)
        return false;
    if (record)
        *record = r;
    return true;
}

bool UploadHistory::body(const QString &profile, int number, QByteArray *bytes,
                         QString *error) const
{
    UploadRecord r;
    qint64 at = 0;
    const QString path = QDir(profileFolder(profile)).filePath(recordName(number));
    // at becomes the length of the head line with its newline, which is the offset of the first
    // body byte: after a line of 180 bytes the body starts at 180.
    if (number <= 0 || !readHead(path, &r, &at) || r.profile != profile || r.number != number) {
        setError(error, QStringLiteral("没有配置“%1”的第 %2 条上传记录").arg(profile).arg(number));
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(at)) {
        setError(error, QStringLiteral("无法读取上传记录"));
        return false;
    }
    const QByteArray read = f.readAll();
    // The size shows a cut or lengthened file without hashing; the digest finds bytes changed in
    // place. *bytes is set only after both agree.
    if (read.size() != r.size || md5Hex(read) != r.digest) {
        setError(error, QStringLiteral("上传记录已损坏（内容与摘要不符）"));
        return false;
    }
    if (bytes)
        *bytes = read;
    return true;
}

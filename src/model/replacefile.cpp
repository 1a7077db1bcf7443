// The file layer on POSIX systems.
#include "model/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Closes fd keeping errno, for the clean-up after a failure whose reason the caller reports.
static void closeKeepingErrno(int fd)
{
    const int saved = errno;
    close(fd);
    errno = saved;
}

ReadFileError readRegularFile(const char *path, size_t limit, std::string *out)
{
    if (out)
        out->clear();
    if (!path || !out) {
        errno = EINVAL;
        return ReadFileError::OpenFailed;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadFileError::OpenFailed;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        closeKeepingErrno(fd);
        return ReadFileError::OpenFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return ReadFileError::NotRegular;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
        close(fd);
        return ReadFileError::TooLarge;
    }
    try {
        out->reserve(static_cast<size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                closeKeepingErrno(fd);
                out->clear();
                return ReadFileError::ReadFailed;
            }
            if (n == 0)
                break;
            if (static_cast<size_t>(n) > limit - out->size()) {
                close(fd);
                out->clear();
                return ReadFileError::TooLarge;
            }
            out->append(buf, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc &) {
        close(fd);
        out->clear();
        errno = ENOMEM;
        return ReadFileError::ReadFailed;
    }
    close(fd);
    return ReadFileError::None;
}

OpenedFile openRegularFile(const char *path)
{
    OpenedFile opened;
    opened.error = ReadFileError::OpenFailed;
    if (!path) {
        errno = EINVAL;
        return opened;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return opened;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        closeKeepingErrno(fd);
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        opened.error = ReadFileError::NotRegular;
        opened.folder = S_ISDIR(st.st_mode);
        if (opened.folder)
            errno = EISDIR;
        return opened;
    }
    // The descriptor stays non-blocking, which a regular file does not heed.
    opened.file = fdopen(fd, "rb");
    if (!opened.file) {
        closeKeepingErrno(fd);
        return opened;
    }
    opened.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    opened.error = ReadFileError::None;
    return opened;
}

FileStamp fileStamp(const char *path)
{
    FileStamp stamp;
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

bool contentSumOfFile(const char *path, uint64_t *sum)
{
    if (!path || !sum) {
        errno = EINVAL;
        return false;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // Large reads, but no buffer larger than the file.
    struct stat st;
    size_t piece = 1 << 20;
    if (fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < piece)
        piece = static_cast<size_t>(st.st_size) + 1;
    auto *buf = static_cast<char *>(std::malloc(piece));
    if (!buf) {
        close(fd);
        errno = ENOMEM;
        return false;
    }
    ContentSum s;
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        s.add(buf, size_t(n));
    }
    std::free(buf);
    closeKeepingErrno(fd);
    if (ok)
        *sum = s.value();
    return ok;
}

static mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes through f (which takes over fd), flushes and syncs; closes f either way. 0 or -1.
static int writeAndSync(int fd, const ContentWriter &write)
{
    std::FILE *f = fdopen(fd, "wb");
    if (!f) {
        closeKeepingErrno(fd);
        return -1;
    }
    errno = 0;
    int rc = write(f) && std::fflush(f) == 0 && fsync(fileno(f)) == 0 ? 0 : -1;
    // Keep the first failure's reason, not that of the close after it.
    int failure = rc != 0 ? (errno ? errno : EIO) : 0;
    if (std::fclose(f) != 0 && rc == 0) {
        rc = -1;
        failure = errno;
    }
    if (rc != 0)
        errno = failure;
    return rc;
}

// Syncs the folder dir so a rename inside it survives a crash. A file system that cannot sync a
// folder (some return EINVAL) still has the file renamed, so the outcome is not examined.
static void syncFolder(const std::string &dir)
{
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    (void)fsync(dfd);
    close(dfd);
}

// Writes size bytes at data to fd from offset at; false with errno set on failure.
static bool writeAllAt(int fd, const char *data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// Copies the first size bytes of from to the start of to; false with errno set on failure.
static bool copyBytes(int from, int to, uint64_t size)
{
    char buf[65536];
    uint64_t done = 0;
    while (done < size) {
        const size_t want = size - done < sizeof buf ? size_t(size - done) : sizeof buf;
        const ssize_t n = pread(from, buf, want, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (!writeAllAt(to, buf, size_t(n), off_t(done)))
            return false;
        done += uint64_t(n);
    }
    return true;
}

namespace {

// The old bytes of a file written in place, kept until the new ones are on the disk: in a copy
// file when one could be made (it survives a killed run), otherwise in memory.
struct OldBytes
{
    uint64_t size = 0;
    std::string copyPath;
    int copyFd = -1;
    std::string memory;

    ~OldBytes()
    {
        if (copyFd >= 0)
            close(copyFd);
    }
    // Removes the copy: the file holds a complete text again.
    void drop()
    {
        if (copyFd >= 0) {
            close(copyFd);
            copyFd = -1;
        }
        if (!copyPath.empty())
            unlink(copyPath.c_str());
        copyPath.clear();
    }
};

} // namespace

// Fills *old with the first size bytes of fd: a synced copy file in folder named prefix and six
// random characters, or memory when no copy file can be made. False with errno set when neither.
static bool keepOldBytes(int fd, uint64_t size, const std::string &folder,
                         const std::string &prefix, OldBytes *old)
{
    old->size = size;
    std::string copy = folder + "/" + prefix + "XXXXXX";
    const int cfd = mkostemp(&copy[0], O_CLOEXEC);
    if (cfd >= 0) {
        if (copyBytes(fd, cfd, size) && fsync(cfd) == 0) {
            syncFolder(folder);
            old->copyPath = copy;
            old->copyFd = cfd;
            return true;
        }
        close(cfd);
        unlink(copy.c_str());
    }
    if (size > SIZE_MAX) {
        errno = ENOMEM;
        return false;
    }
    try {
        old->memory.resize(size_t(size));
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    size_t done = 0;
    while (done < old->memory.size()) {
        const ssize_t n = pread(fd, &old->memory[done], old->memory.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Puts the old bytes back into fd and syncs it; false when that failed too.
static bool restoreOldBytes(int fd, const OldBytes &old)
{
    const bool written = old.copyFd >= 0 ? copyBytes(old.copyFd, fd, old.size)
                                         : writeAllAt(fd, old.memory.data(), old.memory.size(), 0);
    return written && ftruncate(fd, off_t(old.size)) == 0 && fsync(fd) == 0;
}

// Rewrites the open target fd itself; closes fd. First the old bytes are kept aside and the new
// size is reserved, so neither a full disk nor a failed write leaves a cut file: the old bytes
// are put back after any failure, and their copy goes only once the new ones are synced. 0 or -1.
static int writeInPlace(int fd, const struct stat &st, const std::string &dir,
                        const std::string &base, const ContentWriter &write,
                        const ReplaceOptions &options)
{
    OldBytes old;
    const std::string folder = options.backupFolder.empty() ? dir : options.backupFolder;
    const std::string prefix =
        options.backupPrefix.empty() ? "." + base + ".talvane-old-" : options.backupPrefix;
    if (!keepOldBytes(fd, uint64_t(st.st_size), folder, prefix, &old)) {
        closeKeepingErrno(fd);
        return -1;
    }
    const uint64_t size = options.size == ReplaceOptions::kUnknownSize && options.sizeWhenKnown
                              ? options.sizeWhenKnown()
                              : options.size;
    if (size != ReplaceOptions::kUnknownSize && size > 0) {
        if (size > uint64_t(INT64_MAX)) {
            old.drop();
            close(fd);
            errno = EFBIG;
            return -1;
        }
        const int rc = posix_fallocate(fd, 0, off_t(size));
        // A file system that cannot reserve space is written without the reservation.
        if (rc != 0 && rc != EOPNOTSUPP && rc != ENOSYS) {
            // A reservation that failed halfway may have lengthened the file.
            (void)ftruncate(fd, st.st_size);
            old.drop();
            close(fd);
            errno = rc;
            return -1;
        }
    }
    int failure = 0;
    const int wfd = dup(fd);
    std::FILE *f = wfd >= 0 && lseek(fd, 0, SEEK_SET) == 0 ? fdopen(wfd, "wb") : nullptr;
    if (!f) {
        failure = errno ? errno : EIO;
        if (wfd >= 0)
            close(wfd);
    } else {
        errno = 0;
        bool ok = write(f) && std::fflush(f) == 0;
        // The descriptor's own offset, not the stream's idea of it: a writer may write to the
        // descriptor directly past the stream's buffer.
        const off_t end = ok ? lseek(fd, 0, SEEK_CUR) : -1;
        ok = ok && end >= 0 && ftruncate(fd, end) == 0 && fsync(fd) == 0;
        if (!ok)
            failure = errno ? errno : EIO;
        if (std::fclose(f) != 0 && ok)
            failure = errno ? errno : EIO;
    }
    if (failure != 0) {
        // Only old bytes that are back on the disk make their copy superfluous.
        if (restoreOldBytes(fd, old))
            old.drop();
        close(fd);
        errno = failure;
        return -1;
    }
    old.drop();
    if (close(fd) != 0)
        return -1;
    return 0;
}

// When this run started: a temporary file older than that was left by a run that ended before
// it could remove it.
static const time_t g_runStart = std::time(nullptr);

// Removes, once per folder and run, the temporary files killed runs left in dir: only names of
// this layer's pattern, regular files owned by the user, last written before this run started.
static void removeStaleTemporaries(const std::string &dir)
{
    static std::mutex lock;
    static std::set<std::string> cleaned;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!cleaned.insert(dir).second)
            return;
    }
    const int saved = errno;
    if (DIR *d = opendir(dir.c_str())) {
        const uid_t me = geteuid();
        while (const dirent *e = readdir(d)) {
            if (!isReplacementTemporaryName(e->d_name))
                continue;
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                && st.st_uid == me && st.st_mtime < g_runStart)
                (void)unlinkat(dirfd(d), e->d_name, 0);
        }
        closedir(d);
    }
    errno = saved;
}

// Gives the temporary file tfd what the target has (owner, group, mode); false when the file
// could not be made the same, and then a rename would change who owns or may read the target.
static bool matchTarget(int tfd, const struct stat &target)
{
    struct stat own;
    if (fstat(tfd, &own) != 0)
        return false;
    if ((own.st_uid != target.st_uid || own.st_gid != target.st_gid)
        && fchown(tfd, target.st_uid, target.st_gid) != 0)
        return false;
    return fchmod(tfd, target.st_mode & 07777) == 0;
}

void removeStaleTemporaryFiles(const char *folder)
{
    if (folder && *folder)
        removeStaleTemporaries(folder);
}

int replaceFileContents(const char *path, const ContentWriter &write, ReplaceMode *mode,
                        const ReplaceOptions &options)
{
    if (mode)
        *mode = ReplaceMode::None;
    if (!path || !*path || !write) {
        errno = EINVAL;
        return -1;
    }

    // Work on the real file, so a symbolic link keeps pointing at the rewritten contents and the
    // rename stays within one file system; or, when asked to, on the link itself, which the
    // rename then replaces with the file.
    std::string target = path;
    struct stat st;
    bool exists = false;
    struct stat lst;
    const bool replaceLink = options.replaceLink && lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode);
    if (replaceLink) {
        // The link's own folder takes the new file.
    } else if (char *resolved = realpath(path, nullptr)) {
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &st) != 0)
            return -1;
        exists = true;
    } else if (errno != ENOENT) {
        return -1;
    }

    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    removeStaleTemporaries(dir);

    int targetFd = -1;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return -1;
        }
        // Opening for writing (without truncating) asks the system whether the user may write
        // the file; the descriptor serves an in-place write, which reads the old bytes first.
        targetFd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (targetFd < 0 && errno == EACCES)
            targetFd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (targetFd < 0)
            return -1;
    }

    // A rename would split hard links: the other names would keep the old contents.
    if (exists && st.st_nlink > 1) {
        if (writeInPlace(targetFd, st, dir, base, write, options) != 0)
            return -1;
        if (mode)
            *mode = ReplaceMode::InPlace;
        return 0;
    }

    std::string temp = dir + "/." + base + ".talvane-tmp-XXXXXX";
    const int tfd = mkostemp(&temp[0], O_CLOEXEC);
    const bool renamable = tfd >= 0 && (exists ? matchTarget(tfd, st) : true);
    if (!renamable) {
        if (tfd >= 0) {
            close(tfd);
            unlink(temp.c_str());
        }
        // The folder refuses a new file, or the file's owner cannot be kept: the file itself is
        // still writable.
        if (!exists)
            return -1;
        if (writeInPlace(targetFd, st, dir, base, write, options) != 0)
            return -1;
        if (mode)
            *mode = ReplaceMode::InPlace;
        return 0;
    }
    if (!exists)
        fchmod(tfd, 0666 & ~currentUmask());
    else
        close(targetFd);

    if (writeAndSync(tfd, write) != 0 || std::rename(temp.c_str(), target.c_str()) != 0) {
        const int failure = errno;
        unlink(temp.c_str());
        errno = failure;
        return -1;
    }
    syncFolder(dir);
    if (mode)
        *mode = ReplaceMode::Renamed;
    return 0;
}

std::vector<std::string> unfinishedWriteCopies(const char *path)
{
    std::vector<std::string> found;
    if (!path || !*path)
        return found;
    std::string target = path;
    if (char *resolved = realpath(path, nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = "." + base + ".talvane-old-";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return found;
    const uid_t me = geteuid();
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == me)
            found.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

// The file layer on POSIX systems.
#include "model/replacefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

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

// Rewrites the open target fd itself; closes fd. 0 or -1.
static int writeInPlace(int fd, const ContentWriter &write)
{
    if (ftruncate(fd, 0) != 0) {
        closeKeepingErrno(fd);
        return -1;
    }
    return writeAndSync(fd, write);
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

int replaceFileContents(const char *path, const ContentWriter &write, ReplaceMode *mode)
{
    if (mode)
        *mode = ReplaceMode::None;
    if (!path || !*path || !write) {
        errno = EINVAL;
        return -1;
    }

    // Work on the real file, so a symbolic link keeps pointing at the rewritten contents and the
    // rename stays within one file system.
    std::string target = path;
    struct stat st;
    bool exists = false;
    if (char *resolved = realpath(path, nullptr)) {
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &st) != 0)
            return -1;
        exists = true;
    } else if (errno != ENOENT) {
        return -1;
    }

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
        // the file; the descriptor serves an in-place write.
        targetFd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (targetFd < 0)
            return -1;
    }

    // A rename would split hard links: the other names would keep the old contents.
    if (exists && st.st_nlink > 1) {
        if (writeInPlace(targetFd, write) != 0)
            return -1;
        if (mode)
            *mode = ReplaceMode::InPlace;
        return 0;
    }

    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "/." + base + ".XXXXXX";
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
        if (writeInPlace(targetFd, write) != 0)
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

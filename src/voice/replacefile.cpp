#include "voice/replacefile.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

std::FILE *openFileForReading(const char *path)
{
    return std::fopen(path, "rb");
}

static mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int replaceFile(const char *path, int (*write)(std::FILE *stream, void *context), void *context)
{
    // Write beside the real file, so a link keeps pointing at the rewritten file and the final
    // rename stays within one file system.
    std::string target = path;
    if (char *resolved = realpath(path, nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";

    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return -1;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        // Only root can hand the file back to another owner; for anyone else this is a no-op.
        const bool sameOwner = fchown(fd, st.st_uid, st.st_gid) == 0;
        (void)sameOwner;
        fchmod(fd, st.st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~currentUmask());
    }
    std::FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    int rc = write(f, context);
    if (rc == 0 && (std::fflush(f) != 0 || fsync(fileno(f)) != 0))
        rc = -1;
    // Keep the first failure's reason for the caller, not that of the clean-up after it.
    int failure = rc != 0 ? errno : 0;
    if (std::fclose(f) != 0 && rc == 0) {
        rc = -1;
        failure = errno;
    }
    if (rc == 0 && std::rename(temp.c_str(), target.c_str()) != 0) {
        rc = -1;
        failure = errno;
    }
    if (rc != 0) {
        unlink(temp.c_str());
        errno = failure;
    }
    return rc;
}

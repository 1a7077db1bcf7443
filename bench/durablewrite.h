#pragma once
// The reference saves' way to disk, shared by the benchmarks that compare the editor's Save with
// it: a temporary file in the target's folder given the target's mode, written, synced, renamed
// over the target, then the folder synced.

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Puts size bytes at target, which lies in folder; false when any step fails (the temporary
// file is then removed).
inline bool replaceDurably(const std::string &folder, const std::string &target, const char *bytes,
                           size_t size)
{
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    std::string temp = folder + "/.reference.XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return false;
    if (exists)
        fchmod(fd, st.st_mode & 07777);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bool ok = done == size && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

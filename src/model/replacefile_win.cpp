// The file layer on Windows: UTF-8 paths become the wide text the system's file functions take,
// and a replacement goes through a temporary file that ReplaceFileW puts in the target's place.
#include "model/replacefile.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// The UTF-8 path as wide text; false (errno EINVAL) for a null, empty or malformed path.
bool widePath(const char *path, std::wstring *wide)
{
    wide->clear();
    if (!path || !*path) {
        errno = EINVAL;
        return false;
    }
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 1) {
        errno = EINVAL;
        return false;
    }
    wide->assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &(*wide)[0], n);
    wide->resize(static_cast<size_t>(n - 1));
    return true;
}

// Sets errno from a failure the system reported in GetLastError.
void setErrnoFromSystem(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_FILENAME_EXCED_RANGE:
        errno = EINVAL;
        break;
    default:
        errno = EIO;
        break;
    }
}

void closeKeepingErrno(HANDLE h)
{
    const int saved = errno;
    CloseHandle(h);
    errno = saved;
}

// Opens path without asking for any access (links followed, folders too), to examine it.
HANDLE openToExamine(const std::wstring &path)
{
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Nanoseconds since the epoch of a system time (100 ns steps since 1601).
int64_t epochNs(const FILETIME &t)
{
    const int64_t ticks = int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

// The stream over a system handle, which it takes over; null (handle closed) on failure.
std::FILE *streamOver(HANDLE h, int flags, const char *mode)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        closeKeepingErrno(h);
        return nullptr;
    }
    std::FILE *f = _fdopen(fd, mode);
    if (!f) {
        const int saved = errno;
        _close(fd);
        errno = saved;
    }
    return f;
}

// Writes through f, flushes it to the disk and closes it either way. 0 or -1.
int writeAndFlush(std::FILE *f, const ContentWriter &write)
{
    errno = 0;
    int rc = write(f) && std::fflush(f) == 0 && _commit(_fileno(f)) == 0 ? 0 : -1;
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

// Rewrites the target through h, opened for writing at its start; closes h. 0 or -1.
int writeInPlace(HANDLE h, const ContentWriter &write)
{
    if (!SetEndOfFile(h)) {
        setErrnoFromSystem(GetLastError());
        closeKeepingErrno(h);
        return -1;
    }
    std::FILE *f = streamOver(h, _O_WRONLY, "wb");
    return f ? writeAndFlush(f, write) : -1;
}

// The real file behind path (links followed), as the system names it; path itself when that
// cannot be found out.
std::wstring finalPath(HANDLE h, const std::wstring &path)
{
    std::wstring out(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(h, &out[0], static_cast<DWORD>(out.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return path;
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.assign(n, L'\0');
    }
    return path;
}

// Creates a new, empty temporary file in the folder prefix (ending in a separator, or empty for
// the current folder), named after base; its name goes to *temp.
HANDLE createTemporary(const std::wstring &prefix, const std::wstring &base, std::wstring *temp)
{
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long tag = (unsigned long long)GetCurrentProcessId() << 32
                                       ^ GetTickCount64() << 8
                                       ^ (unsigned long long)InterlockedIncrement(&counter);
        *temp = prefix + L"." + base + L"." + std::to_wstring(tag) + L".tmp";
        const HANDLE h = CreateFileW(temp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            setErrnoFromSystem(code);
            return INVALID_HANDLE_VALUE;
        }
    }
    errno = EEXIST;
    return INVALID_HANDLE_VALUE;
}

} // namespace

OpenedFile openRegularFile(const char *path)
{
    OpenedFile opened;
    opened.error = ReadFileError::OpenFailed;
    std::wstring wide;
    if (!widePath(path, &wide))
        return opened;
    // A folder cannot be opened as a stream; tell it apart before trying.
    struct _stat64 st;
    if (_wstat64(wide.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        opened.error = ReadFileError::NotRegular;
        opened.folder = true;
        errno = EISDIR;
        return opened;
    }
    // N: not handed to child processes.
    std::FILE *f = _wfopen(wide.c_str(), L"rbN");
    if (!f)
        return opened;
    if (_fstat64(_fileno(f), &st) != 0) {
        const int saved = errno;
        std::fclose(f);
        errno = saved;
        return opened;
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(f);
        opened.error = ReadFileError::NotRegular;
        opened.folder = (st.st_mode & _S_IFMT) == _S_IFDIR;
        if (opened.folder)
            errno = EISDIR;
        return opened;
    }
    opened.file = f;
    opened.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    opened.error = ReadFileError::None;
    return opened;
}

ReadFileError readRegularFile(const char *path, size_t limit, std::string *out)
{
    if (out)
        out->clear();
    if (!path || !out) {
        errno = EINVAL;
        return ReadFileError::OpenFailed;
    }
    const OpenedFile opened = openRegularFile(path);
    if (!opened.file)
        return opened.error;
    std::FILE *f = opened.file;
    if (opened.size > limit) {
        std::fclose(f);
        return ReadFileError::TooLarge;
    }
    try {
        out->reserve(static_cast<size_t>(opened.size));
        char buf[65536];
        for (;;) {
            const size_t n = std::fread(buf, 1, sizeof buf, f);
            if (n == 0 && std::ferror(f)) {
                const int saved = errno ? errno : EIO;
                std::fclose(f);
                out->clear();
                errno = saved;
                return ReadFileError::ReadFailed;
            }
            if (n == 0)
                break;
            if (n > limit - out->size()) {
                std::fclose(f);
                out->clear();
                return ReadFileError::TooLarge;
            }
            out->append(buf, n);
        }
    } catch (const std::bad_alloc &) {
        std::fclose(f);
        out->clear();
        errno = ENOMEM;
        return ReadFileError::ReadFailed;
    }
    std::fclose(f);
    return ReadFileError::None;
}

FileStamp fileStamp(const char *path)
{
    FileStamp stamp;
    std::wstring wide;
    if (!widePath(path, &wide))
        return stamp;
    const HANDLE h = openToExamine(wide);
    if (h == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    const bool examined = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!examined)
        return stamp;
    stamp.exists = true;
    stamp.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modifiedNs = epochNs(info.ftLastWriteTime);
    return stamp;
}

bool contentSumOfFile(const char *path, uint64_t *sum)
{
    if (!path || !sum) {
        errno = EINVAL;
        return false;
    }
    const OpenedFile opened = openRegularFile(path);
    if (!opened.file)
        return false;
    // Large reads, but no buffer larger than the file.
    size_t piece = 1 << 20;
    if (opened.size < piece)
        piece = static_cast<size_t>(opened.size) + 1;
    auto *buf = static_cast<char *>(std::malloc(piece));
    if (!buf) {
        std::fclose(opened.file);
        errno = ENOMEM;
        return false;
    }
    ContentSum s;
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buf, 1, piece, opened.file);
        if (n == 0) {
            ok = !std::ferror(opened.file);
            break;
        }
        s.add(buf, n);
    }
    std::free(buf);
    const int saved = ok ? 0 : (errno ? errno : EIO);
    std::fclose(opened.file);
    if (!ok) {
        errno = saved;
        return false;
    }
    *sum = s.value();
    return true;
}

int replaceFileContents(const char *path, const ContentWriter &write, ReplaceMode *mode,
                        const ReplaceOptions &options)
{
    // Windows keeps a replaced file's links and rights through ReplaceFileW; the in-place
    // reservation and the link replacement are not done there.
    (void)options;
    if (mode)
        *mode = ReplaceMode::None;
    std::wstring target;
    if (!widePath(path, &target) || !write) {
        errno = EINVAL;
        return -1;
    }

    // Work on the real file, so a link keeps pointing at the rewritten contents.
    bool exists = false;
    BY_HANDLE_FILE_INFORMATION info;
    const HANDLE examined = openToExamine(target);
    if (examined != INVALID_HANDLE_VALUE) {
        if (!GetFileInformationByHandle(examined, &info)) {
            setErrnoFromSystem(GetLastError());
            closeKeepingErrno(examined);
            return -1;
        }
        target = finalPath(examined, target);
        CloseHandle(examined);
        exists = true;
    } else {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            setErrnoFromSystem(code);
            return -1;
        }
    }

    HANDLE targetHandle = INVALID_HANDLE_VALUE;
    if (exists) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            errno = EISDIR;
            return -1;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            errno = EACCES;
            return -1;
        }
        // Opening for writing (without truncating) asks the system whether the user may write
        // the file; the handle serves an in-place write.
        targetHandle = CreateFileW(target.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (targetHandle == INVALID_HANDLE_VALUE) {
            setErrnoFromSystem(GetLastError());
            return -1;
        }
    }

    // A replacement would split hard links: the other names would keep the old contents.
    if (exists && info.nNumberOfLinks > 1) {
        if (writeInPlace(targetHandle, write) != 0)
            return -1;
        if (mode)
            *mode = ReplaceMode::InPlace;
        return 0;
    }

    const size_t slash = target.find_last_of(L"\\/:");
    const std::wstring prefix =
        slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
    std::wstring temp;
    const HANDLE tempHandle = createTemporary(prefix, base, &temp);
    if (tempHandle == INVALID_HANDLE_VALUE) {
        // The folder refuses a new file: the file itself is still writable.
        if (!exists)
            return -1;
        if (writeInPlace(targetHandle, write) != 0)
            return -1;
        if (mode)
            *mode = ReplaceMode::InPlace;
        return 0;
    }
    if (exists)
        CloseHandle(targetHandle);

    std::FILE *f = streamOver(tempHandle, _O_WRONLY, "wb");
    if (!f || writeAndFlush(f, write) != 0) {
        const int failure = errno;
        DeleteFileW(temp.c_str());
        errno = failure;
        return -1;
    }
    // ReplaceFileW gives the new file the target's attributes and access rights; a new target
    // takes the temporary file's name and the rights it inherited from the folder. ReplaceFileW
    // cannot be asked to write through, but the contents are already on the disk.
    if (!exists) {
        if (!MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            setErrnoFromSystem(GetLastError());
            const int failure = errno;
            DeleteFileW(temp.c_str());
            errno = failure;
            return -1;
        }
    } else if (!ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr)) {
        const DWORD code = GetLastError();
        // This failure can leave the target removed and the new contents only under the
        // temporary name: give them the target's name, and never delete them.
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT
            && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                setErrnoFromSystem(GetLastError());
                return -1;
            }
        } else {
            setErrnoFromSystem(code);
            const int failure = errno;
            DeleteFileW(temp.c_str());
            errno = failure;
            return -1;
        }
    }
    if (mode)
        *mode = ReplaceMode::Renamed;
    return 0;
}

std::vector<std::string> unfinishedWriteCopies(const char *)
{
    return std::vector<std::string>();
}

void removeStaleTemporaryFiles(const char *) {}

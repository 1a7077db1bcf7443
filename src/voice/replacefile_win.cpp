#include "voice/replacefile.h"

#include <windows.h>

#include <cerrno>
#include <io.h>
#include <string>

// The UTF-8 path as the wide text the Windows file functions take; empty when it is not UTF-8.
static std::wstring widePath(const char *path)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::FILE *openFileForReading(const char *path)
{
    const std::wstring wide = widePath(path);
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(wide.c_str(), L"rb");
}

int replaceFile(const char *path, int (*write)(std::FILE *stream, void *context), void *context)
{
    const std::wstring target = widePath(path);
    if (target.empty()) {
        errno = ENOENT;
        return -1;
    }
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring dir =
        slash == std::wstring::npos ? std::wstring(L".") : target.substr(0, slash + 1);
    // Creates the (empty) temporary file beside the target, under a name nobody else holds.
    wchar_t temp[MAX_PATH + 1];
    if (GetTempFileNameW(dir.c_str(), L"tlv", 0, temp) == 0) {
        errno = EACCES;
        return -1;
    }
    // The new file takes the old one's attributes (read-only, hidden), as a replaced file keeps
    // its permissions on POSIX.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    std::FILE *f = _wfopen(temp, L"wb");
    if (!f) {
        const int failure = errno;
        DeleteFileW(temp);
        errno = failure;
        return -1;
    }
    int rc = write(f, context);
    if (rc == 0 && (std::fflush(f) != 0 || _commit(_fileno(f)) != 0))
        rc = -1;
    int failure = rc != 0 ? errno : 0;
    if (std::fclose(f) != 0 && rc == 0) {
        rc = -1;
        failure = errno;
    }
    if (rc == 0
        && !MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        rc = -1;
        failure = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    if (rc != 0) {
        DeleteFileW(temp);
        errno = failure;
        return -1;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(target.c_str(), attributes);
    return 0;
}

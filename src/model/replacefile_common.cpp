// The parts of the file layer that are the same on every platform.
#include "model/replacefile.h"

#include <cerrno>
#include <cstring>

std::string readFileMessage(ReadFileError error, size_t limit)
{
    switch (error) {
    case ReadFileError::None:
        return std::string();
    case ReadFileError::OpenFailed:
    case ReadFileError::ReadFailed:
        return std::strerror(errno);
    case ReadFileError::NotRegular:
        return "not a regular file";
    case ReadFileError::TooLarge:
        return "larger than " + std::to_string(limit) + " bytes";
    }
    return std::string();
}

int replaceFileBytes(const char *path, const void *bytes, size_t size, ReplaceMode *mode)
{
    if (!bytes && size) {
        errno = EINVAL;
        if (mode)
            *mode = ReplaceMode::None;
        return -1;
    }
    return replaceFileContents(
        path,
        [bytes, size](std::FILE *f) { return size == 0 || std::fwrite(bytes, 1, size, f) == size; },
        mode);
}

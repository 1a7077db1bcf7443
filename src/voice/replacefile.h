#pragma once
// The file system operations the voice import needs beyond the C library: on POSIX
// (replacefile.cpp) or on Windows (replacefile_win.cpp). Paths are UTF-8.

#include <cstdio>

// Opens the file at path for reading in binary mode; null (errno set) when it cannot be opened.
// The caller closes the stream.
std::FILE *openFileForReading(const char *path);

// Replaces the file at path, or creates it, with what write puts into the stream it is given:
// the bytes go to a temporary file beside it (beside the file a link points to), which takes
// its place only when write returned 0 and everything reached the disk, so a failure leaves the
// old file untouched. A replaced file keeps its permissions. Returns 0, or -1 with errno set for
// the first failure (write's own failures included).
int replaceFile(const char *path, int (*write)(std::FILE *stream, void *context), void *context);

#pragma once
// Reading a whole file within a size bound, and the durable replacement of a file's contents
// shared by the script save and the voice import's rewrite. No Qt here. Paths are UTF-8 on
// every platform: replacefile.cpp holds the POSIX layer, replacefile_win.cpp the Windows one
// (wide-character paths) and replacefile_common.cpp what both share.
//
// A replacement writes the new contents to a temporary file beside the target, syncs it, renames
// it over the target and syncs the folder. It writes the target in place instead (the space
// reserved, the old bytes copied aside, then overwritten, cut to the new length and synced) when
// a rename would lose something: the file has more than one
// hard link, its owner, group or mode could not be given to the temporary file, or the folder
// refuses a new file. Owner, group and mode are kept either way. On Windows the temporary file
// takes the target's place with ReplaceFileW, which keeps its attributes and access rights; a
// file marked read-only counts as protected, and the target is written in place when it has
// more than one hard link or the folder refuses a new file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// --- reading ----------------------------------------------------------------------------------
enum class ReadFileError {
    None,
    OpenFailed, // the file could not be opened or examined; errno says why
    NotRegular, // a folder, a device, a FIFO, a socket: nothing a script or a prompt is kept in
    TooLarge,   // larger than the bound
    ReadFailed, // reading stopped with an error; errno says why
};

// Reads the whole regular file path (symbolic links followed) into *out, replacing its contents,
// when it holds at most limit bytes. A file that grows past limit while being read is TooLarge.
// On failure *out is empty and the error says why; errno is kept from the failing call for
// OpenFailed and ReadFailed.
ReadFileError readRegularFile(const char *path, size_t limit, std::string *out);

// Opens the regular file path (symbolic links followed) for reading in binary mode, without
// waiting on a FIFO and without handing the stream to child processes.
struct OpenedFile
{
    std::FILE *file = nullptr; // the stream on success, which the caller closes; null otherwise
    uint64_t size = 0;         // the file's size when it was opened
    ReadFileError error = ReadFileError::None; // OpenFailed (errno says why) or NotRegular
    bool folder = false;                       // NotRegular because path is a folder
};
OpenedFile openRegularFile(const char *path);

// A regular file read in pieces within a size bound, with the checks and the errors of
// readRegularFile, so that a large file is never held whole. Not copyable; closes the file when
// it goes.
class RegularFileReader
{
public:
    RegularFileReader() = default;
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader &) = delete;
    RegularFileReader &operator=(const RegularFileReader &) = delete;

    // Opens the regular file path (symbolic links followed, without waiting on a FIFO) to read
    // at most limit bytes of it: None, or OpenFailed, NotRegular or TooLarge (larger than limit
    // already) as readRegularFile says them, errno kept from the failing call.
    ReadFileError open(const char *path, size_t limit);
    // Fills up to capacity bytes at buffer with the next bytes: their count, 0 at the end of the
    // file, or -1 on failure, which error() then tells: ReadFailed (errno and savedErrno() say
    // why), or TooLarge once more than limit bytes came (no more than one byte past the bound
    // is read). After the end or a failure (or without a successful open) it gives the same
    // answer again without reading.
    int64_t read(char *buffer, size_t capacity);
    // None while the file opened and read without failure.
    ReadFileError error() const { return m_error; }
    // errno as the failing call left it, for readFileMessage after other calls.
    int savedErrno() const { return m_errno; }
    // The file's size when it was opened.
    uint64_t size() const { return m_size; }

private:
    std::FILE *m_file = nullptr;
    size_t m_limit = 0;
    uint64_t m_size = 0;
    uint64_t m_total = 0;
    ReadFileError m_error = ReadFileError::OpenFailed;
    int m_errno = 0;
    bool m_ended = false;
};

// A short English text saying why the read failed ("not a regular file", "larger than N bytes",
// or errno's text for OpenFailed and ReadFailed, so it is called before errno changes); empty
// for None.
std::string readFileMessage(ReadFileError error, size_t limit);

// --- noticing changes -------------------------------------------------------------------------
// Size and modification time of a file at one moment, to notice a change made by another program.
struct FileStamp
{
    bool exists = false;
    uint64_t size = 0;
    int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch

    bool operator==(const FileStamp &o) const
    {
        return exists == o.exists && size == o.size && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};

// The stamp of path (symbolic links followed); exists is false when it cannot be examined.
FileStamp fileStamp(const char *path);

// A 64-bit checksum of bytes given in pieces of any size, the same however they are cut: it tells
// a file's bytes from those it held before at a fraction of a digest's cost. Not a defence
// against bytes made to match on purpose.
class ContentSum
{
public:
    void add(const void *bytes, size_t size);
    uint64_t value() const;

private:
    void stripe(const unsigned char *p);

    uint64_t m_lanes[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                           0x85EBCA77C2B2AE63ull};
    unsigned char m_tail[32] = {};
    size_t m_tailSize = 0;
    uint64_t m_total = 0;
};

// The ContentSum of the whole regular file path, read in large pieces; false when it cannot be
// opened or read (errno says why).
bool contentSumOfFile(const char *path, uint64_t *sum);

// --- replacing --------------------------------------------------------------------------------
// How a replacement wrote the file, for callers and tests that need to know.
enum class ReplaceMode {
    None,    // nothing was written (failure)
    Renamed, // a temporary file was renamed over the target (or became a new target)
    InPlace, // the target itself was rewritten
};

// Writes the whole new contents to f; false on a failed write. f is not owned.
using ContentWriter = std::function<bool(std::FILE *f)>;

// What a replacement may know beforehand and where it keeps the old bytes of an in-place write.
struct ReplaceOptions
{
    static constexpr uint64_t kUnknownSize = UINT64_MAX;
    // The exact count of bytes write produces: an in-place write reserves that much space before
    // it overwrites anything, so a full disk fails it with the old bytes untouched.
    uint64_t size = kUnknownSize;
    // Where size is not known yet (a text still being made while it is written): called by an
    // in-place write, which needs the count before it overwrites anything; may wait.
    std::function<uint64_t()> sizeWhenKnown;
    // The folder where an in-place write keeps a complete copy of the old bytes until the new
    // ones are written and synced; empty: the target's folder.
    std::string backupFolder;
    // The start of that copy's file name (six random characters follow); empty:
    // ".<target's name>.talvane-old-".
    std::string backupPrefix;
    // A symbolic link at path is replaced by a regular file rather than followed.
    bool replaceLink = false;
};

// Replaces the contents of path (symbolic links followed unless options.replaceLink, the link
// itself stays) with what write produces. An existing target must be a regular file the user may
// write; a file without any write permission bit counts as protected even for root, so a prompt
// the user made read-only stays as it is (EACCES). Returns 0, or -1 with errno set and the
// target's old bytes in place. An in-place write keeps a copy of the old bytes (see
// ReplaceOptions) that a killed run leaves behind for unfinishedWriteCopies to find; when no copy
// can be made the old bytes are held in memory, which restores them after a failure but not after
// a kill. When mode is not null, how the file was written is stored there (None on failure).
// Temporary files of killed runs in the target's folder (this layer's own names, owned by the
// user, older than this run) are removed on the first replacement there in a run.
int replaceFileContents(const char *path, const ContentWriter &write, ReplaceMode *mode = nullptr,
                        const ReplaceOptions &options = ReplaceOptions());

// replaceFileContents with bytes[0, size); bytes may be null when size is 0. options.size is
// taken from size.
int replaceFileBytes(const char *path, const void *bytes, size_t size, ReplaceMode *mode = nullptr,
                     ReplaceOptions options = ReplaceOptions());

// The copies of old bytes that in-place writes of path left when they did not finish (default
// ReplaceOptions: beside path), owned by the user, as paths; empty when there are none.
std::vector<std::string> unfinishedWriteCopies(const char *path);

// Removes, once per folder and run, the temporary files killed runs left in folder: names of this
// layer's pattern (isReplacementTemporaryName), regular files owned by the user, last written
// before this run started. replaceFileContents does it for the target's folder.
void removeStaleTemporaryFiles(const char *folder);

// Whether name is one of this layer's temporary files of a replacement (".<name>.talvane-tmp-"
// and six characters).
bool isReplacementTemporaryName(const std::string &name);

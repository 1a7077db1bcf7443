#pragma once
// Bringing a folder of studio recordings into a script: for every voice file the script names,
// the file of that name in the recordings folder (letter case ignored, as recordings come back
// from machines that change it) is converted by the voice import into the script's folder. One
// file at a time, so a caller can show progress and stop between files; each file is written
// whole or not at all (the import's atomic replace), so stopping leaves nothing half-written.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

enum class RecordingOutcome {
    Imported,     // converted into the target folder
    AlreadyThere, // a file of that name was there already and is kept
    NotFound,     // no file of that name in the recordings folder
    Refused,      // found, but the import refused it or could not write it (reason says why)
};

struct RecordingResult
{
    std::string file;   // the name the script uses
    std::string source; // the recording used; empty when none was found
    std::string target; // where the file belongs
    RecordingOutcome outcome = RecordingOutcome::NotFound;
    std::string reason; // for Refused, in Chinese
};

class RecordingImport
{
public:
    // files: the names the script uses (distinctPromptFiles); sourceFolder: the recordings;
    // targetFolder: where relative names go. A file already at its target is kept unless force.
    RecordingImport(std::vector<std::string> files, const std::string &sourceFolder,
                    std::string targetFolder, bool force);

    // Whether the recordings folder could be listed.
    bool sourceReadable() const { return m_sourceReadable; }
    size_t count() const { return m_files.size(); }
    // Imports the i-th file (0 <= i < count()).
    RecordingResult importOne(size_t i) const;
    // The recording in the source folder for name (its last path component, case ignored);
    // empty when there is none.
    std::string recordingFor(const std::string &name) const;
    // Where name belongs: below the target folder, or the name itself when it is absolute.
    std::string targetFor(const std::string &name) const;

private:
    std::vector<std::string> m_files;
    std::string m_target;
    bool m_force = false;
    bool m_sourceReadable = false;
    std::unordered_map<std::string, std::string> m_bySmallName; // lower-case name -> path
};

// "已导入", "已存在，保留", "录音目录中没有", "未导入：<reason>".
std::string recordingOutcomeText(const RecordingResult &result);
// "imported", "kept", "not-found", "refused".
const char *recordingOutcomeName(RecordingOutcome outcome);
// Whether every file of results is at its target now.
bool allRecordingsPresent(const std::vector<RecordingResult> &results);

/*
 * Pairs the file names a script uses with the recordings of one folder and converts them one at a
 * time. The constructor lists the folder once into a map from lower-case name to path, so
 * recordings added later are not seen. importOne works out target and source for one name, decides
 * whether to keep, miss or convert it, and returns the outcome; the remaining functions word
 * outcomes or check the targets on disk.
 */
#include "lint/recordingimport.h"

#include "voice/voiceimport.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Only ASCII letters fold: the names are pinyin or English, and a Chinese name has no case.
std::string smallLetters(std::string s)
{
    // The cast is needed: bytes of a Chinese name are negative where char is signed, and
    // std::tolower is undefined for such values.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

RecordingImport::RecordingImport(std::vector<std::string> files, const std::string &sourceFolder,
                                 std::string targetFolder, bool force)
    : m_files(std::move(files)), m_target(std::move(targetFolder)), m_force(force)
{
    std::error_code ec;
    fs::directory_iterator it(sourceFolder, ec);
    if (ec)
        return;
    m_sourceReadable = true;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string small = smallLetters(it->path().filename().string());
        // Two recordings differing only in case: the first listed wins, as any choice would.
        m_bySmallName.emplace(small, it->path().string());
    }
}

std::string RecordingImport::recordingFor(const std::string &name) const
{
    // Folders in the script's name play no part: "a/Hello.wav" and "b/hello.WAV" both look up
    // "hello.wav" and get the same recording.
    const auto found = m_bySmallName.find(smallLetters(fs::path(name).filename().string()));
    return found == m_bySmallName.end() ? std::string() : found->second;
}

std::string RecordingImport::targetFor(const std::string &name) const
{
    const fs::path p(name);
    return p.is_absolute() ? name : (fs::path(m_target) / p).string();
}

RecordingResult RecordingImport::importOne(size_t i) const
{
    RecordingResult r;
    r.file = m_files.at(i);
    r.target = targetFor(r.file);
    r.source = recordingFor(r.file);
    std::error_code ec;
    // Tested before the source, so a file already in place counts as kept even when the folder has
    // no recording for it.
    if (!m_force && fs::exists(r.target, ec)) {
        r.outcome = RecordingOutcome::AlreadyThere;
        return r;
    }
    if (r.source.empty()) {
        r.outcome = RecordingOutcome::NotFound;
        return r;
    }
    fs::create_directories(fs::path(r.target).parent_path(), ec);
    VoiceImportResult rc = VoiceImportRefused;
    // Cleared so that an error left by an earlier call cannot end up in the reason; 0 afterwards
    // means there is no system text to add.
    errno = 0;
    if (importVoiceFileTo(r.source.c_str(), r.target.c_str(), &rc)) {
        r.outcome = RecordingOutcome::Imported;
        return r;
    }
    // Saved at once, since building the strings below may change errno.
    const int err = errno;
    r.outcome = RecordingOutcome::Refused;
    switch (rc) {
    case VoiceImportRefused:
        r.reason = std::string("文件格式不支持（") + voiceImportFormats() + "）";
        break;
    case VoiceImportNotRegular:
        r.reason = "不是普通文件";
        break;
    case VoiceImportOpenFailed:
        r.reason = std::string("无法打开：") + (err ? std::strerror(err) : "");
        break;
    case VoiceImportWriteFailed:
        r.reason = std::string("无法写入") + r.target + "：" + (err ? std::strerror(err) : "");
        break;
    case VoiceImportDone:
        break;
    }
    return r;
}

std::string recordingOutcomeText(const RecordingResult &result)
{
    switch (result.outcome) {
    case RecordingOutcome::Imported:
        return "已导入";
    case RecordingOutcome::AlreadyThere:
        return "已存在，保留";
    case RecordingOutcome::NotFound:
        return "录音目录中没有";
    case RecordingOutcome::Refused:
        return "未导入：" + result.reason;
    }
    return {};
}

const char *recordingOutcomeName(RecordingOutcome outcome)
{
    switch (outcome) {
    case RecordingOutcome::Imported:
        return "imported";
    case RecordingOutcome::AlreadyThere:
        return "kept";
    case RecordingOutcome::NotFound:
        return "not-found";
    case RecordingOutcome::Refused:
        return "refused";
    }
    return "";
}

bool allRecordingsPresent(const std::vector<RecordingResult> &results)
{
    std::error_code ec;
    for (const RecordingResult &r : results) {
        // Asks the disk, not the outcomes: a kept file counts, one deleted since does not. An
        // empty list gives true.
        if (!fs::is_regular_file(r.target, ec))
            return false;
    }
    return true;
}

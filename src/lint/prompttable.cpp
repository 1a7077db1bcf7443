/*
 * Gathers the voice files that a script's nodes and knowledge-base prompts name, looks them up on
 * disk and writes them out as a CSV table or a numbered recording list. collectPrompts turns the
 * document into rows; promptTable calls it and then fills in each row's disk state through
 * probePrompt, which searches the folders in the order given. The CSV prints that state and so
 * needs probed rows, while the recording list uses only what collectPrompts sets.
 */
#include "lint/prompttable.h"

#include "lint/scriptrules.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "voice/voiceimport.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Appends one row to out for each entry that names a voice file. Entries to be spoken get no row
// but still count in the positions, because texts are matched to files by index.
void collectLists(const JsonObject *entry, bool kb, const std::string &element,
                  std::vector<PromptRow> *out)
{
    for (const std::string &list : promptListNames()) {
        const std::vector<std::string> files = entryTextList(entry, list.c_str());
        if (files.empty())
            continue;
        std::vector<std::string> texts = entryTextList(entry, (list + "_text").c_str());
        // The editor itself fills "playbacks_text" with the list's texts to speak; such a list
        // says nothing of the files, whose texts it would otherwise seem to give by position.
        std::vector<std::string> spoken;
        for (const std::string &f : files) {
            if (!isVoiceFileEntry(f))
                spoken.push_back(f);
        }
        // With playbacks "a.wav", "Hello" and playbacks_text "Hello", where a.wav counts as a
        // voice file, the index match would give a.wav the text "Hello". The lists must be equal
        // as a whole; a text list that differs anywhere is kept.
        if (!spoken.empty() && texts == spoken)
            texts.clear();
        for (size_t i = 0; i < files.size(); ++i) {
            if (!isVoiceFileEntry(files[i]))
                continue;
            PromptRow row;
            row.knowledgeBase = kb;
            row.element = element;
            row.list = list;
            // Zero-based within the whole list; the CSV and the recording list print it plus one.
            row.position = i;
            row.file = files[i];
            // The text list may be shorter than the file list; rows beyond its end get no text
            // from it.
            if (i < texts.size())
                row.text = texts[i];
            out->push_back(std::move(row));
        }
    }
}

// Format tag 1 is uncompressed PCM in a WAVE header.
bool isTargetFormat(const VoiceWaveInfo &info)
{
    return info.formatTag == 1 && info.channels == 1 && info.sampleRate == 8000
           && info.bitsPerSample == 16;
}

std::string formatSeconds(double s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

} // namespace

// The order here is the order of an element's rows. Each name also gives the member holding the
// texts, by adding "_text".
const std::vector<std::string> &promptListNames()
{
    static const std::vector<std::string> names = {
        "playbacks",   "replaybacks",     "thirdplaybacks",   "fourplaybacks",
        "kbplaybacks", "returnplaybacks", "timeoutplaybacks", "mismatchplaybacks",
    };
    return names;
}

// The script's own folder comes first because findPromptFile takes the first hit. An empty script
// folder gives an empty list before global.voicedir is looked at; an absolute voicedir is used as
// it stands.
std::vector<std::string> promptFolders(const JsonObject *root, const std::string &scriptFolder)
{
    std::vector<std::string> folders;
    if (scriptFolder.empty())
        return folders;
    folders.push_back(scriptFolder);
    const std::string voicedir = entryText(root, "global.voicedir");
    if (!voicedir.empty()) {
        fs::path p(voicedir);
        if (p.is_relative())
            p = fs::path(scriptFolder) / p;
        folders.push_back(p.string());
    }
    return folders;
}

// Node rows come before knowledge-base rows, each in document order. Members that are not objects
// are skipped. The rows have not been looked up on disk yet.
std::vector<PromptRow> collectPrompts(const JsonObject *root)
{
    std::vector<PromptRow> rows;
    if (root == nullptr)
        return rows;
    const JsonObject *flow = flowSection(root);
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const JsonObject *node = jv_object(jo_value_at(flow, i));
        if (node != nullptr)
            collectLists(node, false, jo_name_at(flow, i), &rows);
    }
    const JsonObject *pool = jo_get_object(root, "prompt");
    for (uint32_t i = 0; i < jo_count(pool); ++i) {
        const JsonObject *prompt = jv_object(jo_value_at(pool, i));
        if (prompt != nullptr)
            collectLists(prompt, true, jo_name_at(pool, i), &rows);
    }
    return rows;
}

// An absolute name bypasses the folders. The error_code overload makes a path that cannot be
// queried count as no file instead of throwing. An empty result means not found.
std::string findPromptFile(const std::string &file, const std::vector<std::string> &folders)
{
    std::error_code ec;
    const fs::path p(file);
    if (p.is_absolute())
        return fs::is_regular_file(p, ec) ? file : std::string();
    for (const std::string &dir : folders) {
        const fs::path candidate = fs::path(dir) / p;
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return {};
}

void probePrompt(PromptRow *row, const std::vector<std::string> &folders)
{
    row->path = findPromptFile(row->file, folders);
    // Cleared before the early returns, so a row probed a second time cannot keep the figures of
    // an earlier file.
    row->seconds = 0;
    row->rate = row->channels = row->bits = 0;
    if (row->path.empty()) {
        row->status = PromptStatus::Missing;
        return;
    }
    VoiceWaveInfo info;
    // The header alone: a file the importer would refuse (44.1 kHz) still has a format to show.
    if (voiceReadHeader(row->path.c_str(), &info) != 0) {
        row->status = PromptStatus::Unreadable;
        return;
    }
    row->rate = info.sampleRate;
    row->channels = info.channels;
    row->bits = info.bitsPerSample;
    // At 8000 Hz, mono, 16 bits, a frame is 2 bytes, so 32000 data bytes are 16000 frames or 2
    // seconds. Fewer than 8 bits make the integer division 0; the check below then leaves the
    // length at 0 instead of dividing by it.
    const double frameBytes = double(info.channels) * (info.bitsPerSample / 8);
    if (frameBytes > 0 && info.sampleRate > 0)
        row->seconds = double(info.dataBytes) / frameBytes / info.sampleRate;
    row->status = isTargetFormat(info) ? PromptStatus::Present : PromptStatus::WrongFormat;
}

std::vector<PromptRow> promptTable(const JsonObject *root, const std::vector<std::string> &folders)
{
    std::vector<PromptRow> rows = collectPrompts(root);
    // Scripts play the same greeting or apology from many nodes; the disk is asked once per name.
    std::map<std::string, const PromptRow *> probed;
    for (PromptRow &row : rows) {
        auto known = probed.find(row.file);
        if (known != probed.end()) {
            const PromptRow &k = *known->second;
            row.status = k.status;
            row.path = k.path;
            row.seconds = k.seconds;
            row.rate = k.rate;
            row.channels = k.channels;
            row.bits = k.bits;
            continue;
        }
        probePrompt(&row, folders);
        // The map points into rows, which holds only while the loop neither adds nor removes
        // elements. The file name is enough as a key because the folders are the same for every
        // row.
        probed.emplace(row.file, &row);
    }
    return rows;
}

const char *promptStatusText(PromptStatus status)
{
    switch (status) {
    case PromptStatus::Present:
        return "正常";
    case PromptStatus::Missing:
        return "缺失";
    case PromptStatus::WrongFormat:
        return "不是8kHz单声道16位";
    case PromptStatus::Unreadable:
        return "无法读取";
    }
    return "";
}

// These words fill the status column of the CSV, so changing one changes the output for whatever
// reads it.
const char *promptStatusName(PromptStatus status)
{
    switch (status) {
    case PromptStatus::Present:
        return "present";
    case PromptStatus::Missing:
        return "missing";
    case PromptStatus::WrongFormat:
        return "wrong-format";
    case PromptStatus::Unreadable:
        return "unreadable";
    }
    return "";
}

std::string promptElementText(const PromptRow &row)
{
    return row.knowledgeBase ? "知识库问题 " + row.element : row.element;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a "b" becomes "a ""b""".
std::string csvField(const std::string &field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Tabs separate the columns of the recording list and line feeds its entries, so neither may
// remain inside a text. A CR LF pair becomes two spaces.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

std::string promptTableCsv(const std::vector<PromptRow> &rows)
{
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
    // texts.
    std::string out = "\xEF\xBB\xBF";
    out += "element,kind,list,position,file,text,status,seconds\r\n";
    for (const PromptRow &r : rows) {
        // Only these two states come with a header that was read; for the others the seconds
        // column stays empty rather than showing 0.00.
        const bool readable =
            r.status == PromptStatus::Present || r.status == PromptStatus::WrongFormat;
        out += csvField(r.element) + ',' + (r.knowledgeBase ? "prompt" : "node") + ','
               + csvField(r.list) + ',' + std::to_string(r.position + 1) + ',' + csvField(r.file)
               + ',' + csvField(r.text) + ',' + promptStatusName(r.status) + ','
               + (readable ? formatSeconds(r.seconds) : std::string()) + "\r\n";
    }
    return out;
}

// Keeps the order of first appearance, which the set alone would lose by sorting.
std::vector<std::string> distinctPromptFiles(const std::vector<PromptRow> &rows)
{
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const PromptRow &r : rows) {
        if (seen.insert(r.file).second)
            files.push_back(r.file);
    }
    return files;
}

// Gives one line per file however often it is played, such as "1. a.wav", a tab, "Hello", a tab,
// "(F1 playbacks 1; F2 playbacks 3)".
std::string recordingScript(const std::vector<PromptRow> &rows)
{
    struct Entry
    {
        std::string text;
        std::vector<std::string> uses;
    };
    std::map<std::string, Entry> byFile;
    for (const PromptRow &r : rows) {
        Entry &e = byFile[r.file];
        // The first row with a text decides; a different text for the same file further down is
        // not shown.
        if (e.text.empty())
            e.text = r.text;
        e.uses.push_back(promptElementText(r) + " " + r.list + " "
                         + std::to_string(r.position + 1));
    }
    std::string out;
    size_t n = 0;
    // Walks the files by first appearance, not the map, whose order is by name, so the numbers
    // follow the script. Both come from the same rows, so the lookup below always finds its entry.
    for (const std::string &file : distinctPromptFiles(rows)) {
        const Entry &e = byFile[file];
        out += std::to_string(++n) + ". " + file + "\t"
               + (e.text.empty() ? "（无文本）" : oneLine(e.text)) + "\t(";
        for (size_t i = 0; i < e.uses.size(); ++i)
            out += (i ? "; " : "") + e.uses[i];
        out += ")\n";
    }
    return out;
}

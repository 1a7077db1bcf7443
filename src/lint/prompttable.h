#pragma once
// Every place a script names a voice file: the nodes' prompt lists and the knowledge base's, each
// entry with the text written beside it and what the file on disk is like. The table behind the
// window's "声音" tab and "talvane-cli prompts", and the list the recordings import works through.
//
// Reads the document only. Texts and names are UTF-8; paths are in the local encoding of the
// file system (the bytes the script holds).

#include <cstddef>
#include <string>
#include <vector>

struct JsonObject;

enum class PromptStatus {
    Present,     // found, 8 kHz mono 16-bit PCM: what the voice server plays
    Missing,     // in none of the folders
    WrongFormat, // a WAV file, but another rate, more channels or another encoding
    Unreadable,  // found, but no WAV file (or it cannot be opened)
};

struct PromptRow
{
    bool knowledgeBase = false; // element is a prompt id of "prompt", otherwise a node id
    std::string element;
    std::string list;    // "playbacks", "replaybacks", ...
    size_t position = 0; // in the list, from 0
    std::string file;    // the entry as the script holds it
    std::string text;    // the entry at the same position of the list's "_text" companion, unless
                         // that holds just the list's texts to speak, as the editor writes it
    PromptStatus status = PromptStatus::Missing;
    std::string path;   // where the file was found; empty when missing
    double seconds = 0; // the length of its samples; 0 unless readable
    unsigned rate = 0;  // the file's format, when readable
    unsigned channels = 0;
    unsigned bits = 0;
};

// The prompt lists a node may hold, in the order the table shows them.
const std::vector<std::string> &promptListNames();

// Where the script's voice files are looked for, as the check looks: the script's folder, then
// "global.voicedir" (taken relative to the script's folder when relative). Empty when
// scriptFolder is empty (a script never saved): then only absolute names are found.
std::vector<std::string> promptFolders(const JsonObject *root, const std::string &scriptFolder);

// The rows of the document, nodes in "flow" order and then the prompts of "prompt", each list in
// promptListNames' order; entries that are texts to speak (no voice file) have no row. The
// status fields are left for probePrompt. A null root gives no rows.
std::vector<PromptRow> collectPrompts(const JsonObject *root);

// Where file is: a relative name looked up in each folder in turn, an absolute one taken as it
// is. The path of the regular file found, or empty when there is none.
std::string findPromptFile(const std::string &file, const std::vector<std::string> &folders);

// Fills row's status, path, length and format from the disk.
void probePrompt(PromptRow *row, const std::vector<std::string> &folders);

// collectPrompts followed by probePrompt on every row; a file named in many places is read once.
std::vector<PromptRow> promptTable(const JsonObject *root, const std::vector<std::string> &folders);

// The status as the designer reads it: "正常", "缺失", "不是8kHz单声道16位", "无法读取".
const char *promptStatusText(PromptStatus status);
// The stable name for tools: "present", "missing", "wrong-format", "unreadable".
const char *promptStatusName(PromptStatus status);
// The element as the table shows it: the node id, or "知识库问题 P3".
std::string promptElementText(const PromptRow &row);

// The table as CSV: a UTF-8 byte-order mark (spreadsheet programs then read the Chinese texts
// correctly), a header row, one line per row, CRLF line ends; a field holding a comma, a quote or
// a line break is quoted, its quotes doubled.
std::string promptTableCsv(const std::vector<PromptRow> &rows);

// One field of CSV, quoted when it must be.
std::string csvField(const std::string &field);
// text on one line: each tab, carriage return and line feed a space.
std::string oneLine(std::string text);

// The text for the voice talent: one numbered line per distinct file, in the order first named,
// with its text and where it is used ("1. kaichangbai.wav\t您好……\t(F1 playbacks 1)"). A file
// named with different texts shows the first non-empty one. Tabs and line breaks of a text show
// as spaces, so each file keeps to its line.
std::string recordingScript(const std::vector<PromptRow> &rows);

// The distinct file names of rows, in the order first named.
std::vector<std::string> distinctPromptFiles(const std::vector<PromptRow> &rows);

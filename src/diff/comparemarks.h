#pragma once
// What the editor marks on the canvas after comparing the open script with a file: each node and
// link that the open script adds, lacks or changes against the file, with a line that says what.

#include <string>
#include <vector>

struct JsonObject;

namespace comparemarks {

enum class Mark { Added, Removed, Changed };

struct Entry
{
    Mark mark = Mark::Changed;
    bool link = false;
    std::string node;   // the node's id, or the link's source
    std::string target; // links: the target node's id
    std::string fields; // changed: the fields that differ, joined by ", "
};

// The nodes and links of open that differ from file, in reading order; node moves do not count.
std::vector<Entry> compareScripts(const JsonObject *open, const JsonObject *file);

} // namespace comparemarks

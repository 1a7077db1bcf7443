#pragma once
// What the editor lists and marks on the canvas after comparing the open script with a file:
// every thing the open script adds, lacks or changes against the file, as talvane-cli diff shows
// them (nodes, links, knowledge-base classes and prompts, intent categories, settings), with the
// fields that say what.

#include "diff/scriptfacts.h"

#include <string>
#include <vector>

struct JsonObject;

namespace comparemarks {

enum class Mark { Added, Removed, Changed };

struct Entry
{
    Mark mark = Mark::Changed;
    scriptfacts::Section section = scriptfacts::Section::Node;
    bool link = false;
    std::string node;       // the node's id, the link's source, or the key of another thing
    std::string target;     // links: the target node's id
    std::string fields;     // changed: the fields that differ, joined by ", "
    std::string firstField; // changed: the first of them, as stored ("ttsurl", "condition.text")
};

// The things of open that differ from file, in reading order, one entry each; node moves do not
// count.
std::vector<Entry> compareScripts(const JsonObject *open, const JsonObject *file);

} // namespace comparemarks

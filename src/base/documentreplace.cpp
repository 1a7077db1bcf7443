#include "base/documentreplace.h"

#include "base/scriptdocument.h"

int applyReplacements(ScriptDocument &doc, const std::vector<ReplaceMatch> &matches)
{
    if (doc.root() == nullptr)
        return 0;
    // Every value is built before the first write: a write replaces members that later matches
    // would still be read from.
    std::vector<ReplaceWrite> writes = replacementWrites(doc.root(), matches);
    int written = 0;
    for (ReplaceWrite &w : writes)
        written += doc.setValue(w.path, w.member.c_str(), w.value.release()) ? 1 : 0;
    return written;
}

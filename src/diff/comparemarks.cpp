/*
 * Turns the differences between the open script and a file into one entry per thing. Facts are
 * collected from both and compared by scriptdiff, then successive field changes of the same thing
 * are folded into one Entry. The folding looks at the last entry alone, so it relies on the
 * changes of a thing arriving next to each other.
 */
#include "diff/comparemarks.h"

#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"

namespace comparemarks {

std::vector<Entry> compareScripts(const JsonObject *open, const JsonObject *file)
{
    using scriptfacts::Section;
    // The file is the old side, so what the open script has in addition comes out as Added.
    const scriptfacts::Facts before = scriptfacts::collectFacts(file);
    const scriptfacts::Facts after = scriptfacts::collectFacts(open);
    std::vector<Entry> out;
    for (const scriptdiff::Change &c : scriptdiff::diffFacts(before, after, {})) {
        const bool link = c.section == Section::Link;
        const std::string node = link ? c.source : c.key;
        const std::string field = c.argumentIndex >= 0 ? c.label : c.field;
        // Changes arrive field by field, grouped by their thing.
        if (c.kind == scriptdiff::ChangeKind::Changed && !out.empty()
            && out.back().section == c.section && out.back().node == node
            && out.back().target == c.target && out.back().mark == Mark::Changed) {
            // Changes of "ttsurl" and then "condition.text" in one thing give the fields "ttsurl,
            // condition.text", while firstField stays "ttsurl".
            out.back().fields += ", " + field;
            continue;
        }
        Entry e;
        e.mark = c.kind == scriptdiff::ChangeKind::Added     ? Mark::Added
                 : c.kind == scriptdiff::ChangeKind::Removed ? Mark::Removed
                                                             : Mark::Changed;
        e.section = c.section;
        e.link = link;
        e.node = node;
        e.target = c.target;
        if (e.mark == Mark::Changed) {
            e.fields = field;
            e.firstField = c.field;
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace comparemarks

#pragma once
// A copy of the open script kept in step unit by unit (model/documentedit.h), for a worker that
// must not read the tree the editor is writing: the editor hands over only the units that
// changed, each as its compact text, never the whole document again. Members that come back
// are appended, so the copy's member order can differ from the document's after an undo; what
// each member holds is the same.

#include "model/documentedit.h"

#include <string>
#include <vector>

struct JsonObject;
struct JsonValue;

struct UnitText
{
    DocUnit unit;
    bool present = false; // false: the unit is gone
    std::string text;     // compact text when present
};

// The units' present state in the document root, in the given order; units of a section that
// is not an object are absent.
std::vector<UnitText> unitTexts(const JsonObject *root, const std::vector<DocUnit> &units);

class DocumentReplica
{
public:
    DocumentReplica() = default;
    ~DocumentReplica();
    DocumentReplica(const DocumentReplica &) = delete;
    DocumentReplica &operator=(const DocumentReplica &) = delete;

    // Starts over from a whole document's compact text; false (and no copy) when it does not read
    // as an object.
    bool reset(const std::string &text);
    // Brings the copy's units to the given states; false when a text does not read or a unit's
    // section is missing (the copy then holds what could be applied).
    bool apply(const std::vector<UnitText> &units);
    // The copy's root; null before a successful reset.
    const JsonObject *root() const;

private:
    JsonValue *m_doc = nullptr;
};

#pragma once
// Root members of the document rebuilt aside. The global configuration writes its values into
// copies of the members it covers ("global", "synonym", ...), with the same rules it would use on
// the document; the copies that came out different are then handed to the document's owner, one
// write per member. A member whose copy is unchanged is not written, so accepting the dialog
// without a change makes no edit at all, and an edit holds only the members that did change.

#include <string>
#include <vector>

class ScriptDocument;
struct JsonObject;
struct JsonValue;

class ConfigStage
{
public:
    // Copies the members of root (read only; may be null) named in names, those it has, in the
    // order of names.
    ConfigStage(const JsonObject *root, const std::vector<std::string> &names);
    ~ConfigStage();
    ConfigStage(const ConfigStage &) = delete;
    ConfigStage &operator=(const ConfigStage &) = delete;

    // The detached object the writes go into: the copied members, then whatever the writes add.
    // Null when root was null or a copy failed; writes into it then fail and nothing is handed on.
    JsonObject *root() const;

    // Hands every member of the stage whose compact text differs from doc's member of that name
    // (or that doc lacks) to doc with one setValue each, in the stage's order: members doc has
    // stay in their place, new ones are appended in the order the writes made them. Returns the
    // names written. The stage is empty afterwards, or left as it was when doc holds no
    // document.
    std::vector<std::string> commit(ScriptDocument &doc);

private:
    JsonValue *m_stage = nullptr;
};

#pragma once
// The flow document's shape in one place: the "flow" object, "lock", a node's entry and a link's
// entry, the load used by the editor and the command line tool, and the defaults and updates both
// apply, so both write exactly the same bytes for the same document.
//
// Node and link entries are found by plain member names, never by dotted paths: an id read from a
// file may hold a '.' (or anything else), and "a.b" names the member "a.b", not "b" inside "a".
// Ids are the member names' bytes as stored. Every function accepts null records and ids and then
// returns its failure result. Entries are owned by the document; pointers returned here are
// borrowed and valid until the member is replaced or removed.

#include "model/json.h"

#include <cstddef>
#include <cstdint>

// The id of the start node, the one node every diagram has.
inline constexpr const char kStartNodeId[] = "Start";

// The largest script file the editor and the command line tool read. Generated scripts of
// 100,000 nodes stay far below it; a runaway file is refused instead of exhausting memory.
inline constexpr unsigned long long kMaxScriptFileBytes = 512ull * 1024 * 1024;

// --- the "flow" object and "lock" -------------------------------------------------------------
// The root's "flow" object; null when it is absent or not an object.
JsonObject *flowSection(const JsonObject *root);
// As flowSection, first putting a new empty object under "flow" when there is none (a member of
// another kind is replaced in its position); null for a null root or when out of memory.
JsonObject *ensureFlowSection(JsonObject *root);
// Whether the root's "lock" is true; false when it is absent, false or of another kind.
bool documentLocked(const JsonObject *root);
// Sets the root's "lock" to the boolean locked; 0, or -1 for a null root or when out of memory.
int setDocumentLocked(JsonObject *root, bool locked);

// --- knowledge-base prompts: prompt[id] -------------------------------------------------------
// The member holding a prompt entry's keywords: "keywords", or the older "keyworks" that earlier
// scripts wrote when the entry has no "keywords" (an empty "keywords" still wins).
const char *promptKeywordsKey(const JsonObject *prompt);

// --- node entries: flow[id] -------------------------------------------------------------------
// The node entry named id; null when absent or not an object.
JsonObject *flowNode(const JsonObject *flow, const char *id);
// As flowNode, trying the member at position *hint first (members move when others are removed,
// so a position is only ever a hint, checked by name); *hint is set to where the entry was found.
// Spares a search through every member for callers that keep the position. hint may be null.
JsonObject *flowNodeNear(const JsonObject *flow, const char *id, uint32_t *hint);
// The node entry named id, created as an empty object when missing (a member of another kind is
// replaced in its position); null for a null flow or id, or when out of memory.
JsonObject *ensureFlowNode(JsonObject *flow, const char *id);
// Removes and frees the member named id; 0, or -1 when there was none.
int removeFlowNode(JsonObject *flow, const char *id);

// --- link entries: flow[source]["subflow"][target] --------------------------------------------
// A node entry's outgoing links: its "subflow" object, target id -> link entry; null when absent
// or not an object.
JsonObject *nodeLinks(const JsonObject *sourceNode);
// The link entry to targetId in a node entry's "subflow"; null when absent or not an object.
JsonObject *nodeLink(const JsonObject *sourceNode, const char *targetId);
// As nodeLink, creating "subflow" and the link entry as empty objects when missing (a member of
// another kind in either place is replaced); null for a null node or id, or when out of memory.
JsonObject *ensureNodeLink(JsonObject *sourceNode, const char *targetId);
// Removes and frees the link entry; 0, or -1 when there was none. The "subflow" object stays.
int removeNodeLink(JsonObject *sourceNode, const char *targetId);
// The link entry from sourceId to targetId; null when the source node or the link is missing.
JsonObject *flowLink(const JsonObject *flow, const char *sourceId, const char *targetId);
// As ensureNodeLink on the source node's entry; null when the source node is missing (it is not
// created) or on the failures of ensureNodeLink.
JsonObject *ensureFlowLink(JsonObject *flow, const char *sourceId, const char *targetId);
// As removeNodeLink on the source node's entry; -1 also when the source node is missing.
int removeFlowLink(JsonObject *flow, const char *sourceId, const char *targetId);

// --- loading ----------------------------------------------------------------------------------
enum class FlowLoadError {
    None,
    NotJson,      // the bytes (up to the first zero byte) are not one JSON value
    NotObject,    // the value is not an object
    UpdateFailed, // a load-time update (updateLoadedDocument) failed, which only lack of memory
                  // causes; the document is not used, so nothing half updated is ever saved
    SourceFailed, // loadFlowDocumentFrom: the source failed; it knows why
};

struct FlowLoad
{
    JsonValue *document = nullptr; // owned by the caller (jv_free); null unless error is None
    FlowLoadError error = FlowLoadError::None;
    size_t errorOffset = 0; // for NotJson: the byte offset where reading stopped
    // For NotJson: an object gave one member name twice, and errorOffset is where the second
    // one starts.
    bool duplicateName = false;
};

// Reads the first len bytes as a flow document and applies the load-time updates. A null bytes
// with len 0 reads as empty text. On failure nothing is kept and the error says why.
FlowLoad loadFlowDocument(const char *bytes, size_t len);
// As loadFlowDocument over the text source gives, read in pieces (jv_parse_source, whose
// size_hint is passed on): the same document, or the same failure, as for the whole text, unless
// the source fails. A null source fails as SourceFailed.
FlowLoad loadFlowDocumentFrom(JsonSource source, void *context, uint64_t sizeHint);
// The one text that describes a load failure ("not valid JSON", ...); empty for None.
const char *flowLoadMessage(FlowLoadError error);
// Whether root holds any of a script's sections ("flow", "kb", "prompt", "global"), of any kind:
// a JSON object without one is some other program's file. False for a null root.
bool hasScriptSection(const JsonObject *root);

// --- defaults and updates ---------------------------------------------------------------------
// Sets the string defaults of a new document's "global" section, in their fixed order.
// Returns 0, or -1 when root is null or a value could not be set.
int applyNewDocumentDefaults(JsonObject *root);

// Brings a document up to date after loading (and for a new document): "version" becomes the
// number 3, "lock" false, and an older object-shaped "classify" becomes the array layout, in its
// position. Returns 0, or -1 when root is null or an update failed.
int updateLoadedDocument(JsonObject *root);

#include "model/flowdoc.h"

#include "model/json.h"

#include <cstring>
#include <initializer_list>

// The object member name of obj, created as an empty object when missing or of another kind.
static JsonObject *ensureObjectMember(JsonObject *obj, const char *name)
{
    if (!obj || !name)
        return nullptr;
    if (JsonObject *existing = jo_get_object(obj, name))
        return existing;
    JsonValue *v = jv_init_object();
    if (jo_set_value(obj, name, v) != 0) {
        jv_free(v);
        return nullptr;
    }
    return jv_object(v);
}

JsonObject *flowSection(const JsonObject *root)
{
    return jo_get_object(root, "flow");
}

JsonObject *ensureFlowSection(JsonObject *root)
{
    return ensureObjectMember(root, "flow");
}

bool documentLocked(const JsonObject *root)
{
    return jo_get_boolean(root, "lock") == 1;
}

int setDocumentLocked(JsonObject *root, bool locked)
{
    return jo_set_boolean(root, "lock", locked ? 1 : 0);
}

JsonObject *flowNode(const JsonObject *flow, const char *id)
{
    if (!id)
        return nullptr;
    return jo_get_object(flow, id);
}

JsonObject *flowNodeNear(const JsonObject *flow, const char *id, uint32_t *hint)
{
    if (!flow || !id)
        return nullptr;
    uint32_t i = hint ? *hint : UINT32_MAX;
    const char *name = jo_name_at(flow, i);
    if (!name || std::strcmp(name, id) != 0) {
        const uint32_t n = jo_count(flow);
        for (i = 0; i < n; ++i) {
            if (std::strcmp(jo_name_at(flow, i), id) == 0)
                break;
        }
        if (i == n)
            return nullptr;
    }
    if (hint)
        *hint = i;
    return jv_object(jo_value_at(flow, i));
}

JsonObject *ensureFlowNode(JsonObject *flow, const char *id)
{
    return ensureObjectMember(flow, id);
}

int removeFlowNode(JsonObject *flow, const char *id)
{
    if (!id)
        return -1;
    return jo_remove(flow, id);
}

JsonObject *nodeLinks(const JsonObject *sourceNode)
{
    return jo_get_object(sourceNode, "subflow");
}

JsonObject *nodeLink(const JsonObject *sourceNode, const char *targetId)
{
    if (!targetId)
        return nullptr;
    return jo_get_object(nodeLinks(sourceNode), targetId);
}

JsonObject *ensureNodeLink(JsonObject *sourceNode, const char *targetId)
{
    if (!sourceNode || !targetId)
        return nullptr;
    return ensureObjectMember(ensureObjectMember(sourceNode, "subflow"), targetId);
}

int removeNodeLink(JsonObject *sourceNode, const char *targetId)
{
    if (!targetId)
        return -1;
    return jo_remove(nodeLinks(sourceNode), targetId);
}

JsonObject *flowLink(const JsonObject *flow, const char *sourceId, const char *targetId)
{
    return nodeLink(flowNode(flow, sourceId), targetId);
}

JsonObject *ensureFlowLink(JsonObject *flow, const char *sourceId, const char *targetId)
{
    return ensureNodeLink(flowNode(flow, sourceId), targetId);
}

int removeFlowLink(JsonObject *flow, const char *sourceId, const char *targetId)
{
    return removeNodeLink(flowNode(flow, sourceId), targetId);
}

// The checks and updates of a load after the reader: doc is what it read (null: not JSON, and
// stopped is where it stopped).
static FlowLoad finishLoad(JsonValue *doc, uint64_t stopped)
{
    FlowLoad result;
    if (!doc) {
        result.error = FlowLoadError::NotJson;
        result.errorOffset = size_t(stopped);
        result.duplicateName = jv_read_failure() == JV_READ_DUPLICATE_NAME;
        return result;
    }
    // Every part of the editor addresses the document as an object; a file holding any other
    // JSON value would leave them without a root while a save still wrote it back.
    if (jv_kind(doc) != JV_OBJECT) {
        jv_free(doc);
        result.error = FlowLoadError::NotObject;
        return result;
    }
    if (updateLoadedDocument(jv_object(doc)) != 0) {
        jv_free(doc);
        result.error = FlowLoadError::UpdateFailed;
        return result;
    }
    result.document = doc;
    return result;
}

FlowLoad loadFlowDocument(const char *bytes, size_t len)
{
    // The reader takes a null text for a failure; an empty file is simply not JSON either way.
    uint64_t stopped = 0;
    JsonValue *doc = jv_parse_n_at(bytes ? bytes : "", bytes ? len : 0, &stopped);
    return finishLoad(doc, stopped);
}

// Passes the source's pieces on, noting whether it failed.
struct WatchedSource
{
    JsonSource source;
    void *context;
    bool failed;
};

static int64_t watchedPiece(void *context, char *buffer, size_t capacity)
{
    auto *w = static_cast<WatchedSource *>(context);
    const int64_t n = w->source(w->context, buffer, capacity);
    if (n < 0)
        w->failed = true;
    return n;
}

FlowLoad loadFlowDocumentFrom(JsonSource source, void *context, uint64_t sizeHint)
{
    if (!source) {
        FlowLoad result;
        result.error = FlowLoadError::SourceFailed;
        return result;
    }
    WatchedSource watched{source, context, false};
    uint64_t stopped = 0;
    JsonValue *doc = jv_parse_source(&watchedPiece, &watched, sizeHint, &stopped);
    if (watched.failed) {
        jv_free(doc); // null already: a failing source fails the read
        FlowLoad result;
        result.error = FlowLoadError::SourceFailed;
        return result;
    }
    return finishLoad(doc, stopped);
}

bool hasScriptSection(const JsonObject *root)
{
    // "version", "lock" and "classify" are left out: the load puts the first two into every file,
    // and another program's file may well have a "version".
    for (const char *name : {"flow", "kb", "prompt", "global"}) {
        if (jo_has(root, name) == 1)
            return true;
    }
    return false;
}

const char *flowLoadMessage(FlowLoadError error)
{
    switch (error) {
    case FlowLoadError::None:
        break;
    case FlowLoadError::NotJson:
        return "not valid JSON";
    case FlowLoadError::NotObject:
        return "not a JSON object";
    case FlowLoadError::UpdateFailed:
        return "a load-time update failed";
    case FlowLoadError::SourceFailed:
        return "reading failed";
    }
    return "";
}

int applyNewDocumentDefaults(JsonObject *root)
{
    if (!root)
        return -1;
    static const char *const defaults[][2] = {
        {"global.ttsurl", "http://127.0.0.1:9989/tts"},
        {"global.interrupt", "0"},
        {"global.vad_mode", "0"},
        {"global.vad_filter", "0.2"},
        {"global.asrproxy_addr", "127.0.0.1:9988"},
        {"global.vad_min_active_time_ms", "120"},
        {"global.vad_max_end_silence_time_ms", "800"},
        {"global.wait_speech_timeout_ms", "3000"},
        {"global.max_speech_time_ms", "15000"},
    };
    for (const auto &d : defaults) {
        if (jo_path_set_string(root, d[0], d[1]) != 0)
            return -1;
    }
    return 0;
}

// One rule of the older layout, rebuilt with its members in the current order.
static JsonValue *convertRule(const JsonObject *old)
{
    JsonValue *rule = jv_init_object();
    JsonObject *r = jv_object(rule);
    if (!r)
        return nullptr;
    const char *variable = jo_get_string(old, "variable");
    const char *compare = jo_get_string(old, "compare");
    if ((variable && jo_set_string(r, "variable", variable) != 0)
        || (compare && jo_set_string(r, "compare", compare) != 0)
        || jo_set_number(r, "value", jo_get_number(old, "value")) != 0) {
        jv_free(rule);
        return nullptr;
    }
    return rule;
}

static JsonValue *convertEntry(const char *name, const char *id, const JsonArray *oldRules)
{
    JsonValue *entry = jv_init_object();
    JsonObject *e = jv_object(entry);
    if (!e)
        return nullptr;
    JsonValue *rules = jv_init_array();
    if (jo_set_string(e, "name", name) != 0 || jo_set_string(e, "id", id) != 0
        || jo_set_value(e, "rule", rules) != 0) {
        jv_free(rules);
        jv_free(entry);
        return nullptr;
    }
    JsonArray *list = jv_array(rules);
    for (uint32_t k = 0; k < ja_count(oldRules); ++k) {
        // Items that are not objects have no rule to carry over.
        const JsonObject *old = ja_get_object(oldRules, k);
        if (!old)
            continue;
        JsonValue *rule = convertRule(old);
        if (!rule || ja_append_value(list, rule) != 0) {
            jv_free(rule);
            jv_free(entry);
            return nullptr;
        }
    }
    return entry;
}

// Builds the array layout from the older object layout; null when memory runs out.
static JsonValue *convertClassify(const JsonObject *old)
{
    JsonValue *result = jv_init_array();
    JsonArray *list = jv_array(result);
    if (!list)
        return nullptr;
    for (uint32_t i = 0; i < jo_count(old); ++i) {
        const JsonObject *ids = jv_object(jo_value_at(old, i));
        if (!ids)
            continue;
        for (uint32_t j = 0; j < jo_count(ids); ++j) {
            JsonValue *entry =
                convertEntry(jo_name_at(old, i), jo_name_at(ids, j), jv_array(jo_value_at(ids, j)));
            if (!entry || ja_append_value(list, entry) != 0) {
                jv_free(entry);
                jv_free(result);
                return nullptr;
            }
        }
    }
    return result;
}

int updateLoadedDocument(JsonObject *root)
{
    if (!root)
        return -1;
    if (jo_set_number(root, "version", 3) != 0 || jo_set_boolean(root, "lock", 0) != 0)
        return -1;
    const JsonObject *old = jo_get_object(root, "classify");
    if (!old)
        return 0;
    JsonValue *converted = convertClassify(old);
    if (!converted)
        return -1;
    // Replacing an existing member keeps its position and frees the older object.
    if (jo_set_value(root, "classify", converted) != 0) {
        jv_free(converted);
        return -1;
    }
    return 0;
}

const char *promptKeywordsKey(const JsonObject *prompt)
{
    return jo_has(prompt, "keywords") || !jo_has(prompt, "keyworks") ? "keywords" : "keyworks";
}

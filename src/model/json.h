#pragma once
// The JSON value tree: the in-memory form of every JSON text the editor handles, above all the
// flow document. Plain procedural interface: opaque records, results 0 (success) and -1 (failure),
// null for "absent". Every function accepts a null record pointer and then returns its failure
// result (ja_wrapping_value excepted, which needs a valid array).
//
// Ownership, once for all functions: a container owns its member values. Replacing a member frees
// the old value, removing one frees it (jo_detach excepted), freeing a value frees everything
// below it. Pointers from getters are borrowed and valid until that member is replaced or removed.
// A setter that fails leaves the tree as it was; a value it created itself is released, a value the
// caller passed in stays with the caller. Only a value without a parent is freed with jv_free.
//
// The first lookup by name in a large object builds the object's name index; lookups in one tree
// may still run on several threads at once (two first lookups agree on one index), but a change
// must never run beside any other access to the tree.

#include <cstddef>
#include <cstdint>

struct JsonValue;
struct JsonObject;
struct JsonArray;

enum : int32_t {
    JV_NULL = 1,
    JV_STRING = 2,
    JV_NUMBER = 3,
    JV_OBJECT = 4,
    JV_ARRAY = 5,
    JV_BOOLEAN = 6,
    JV_INT64 = 7,      // only made by the reader from the L form; written back unchanged
    JV_STRING_REF = 8, // text not owned by the value; treated as a string everywhere
};

// --- values -----------------------------------------------------------------------------------
// New detached object value with an empty object; null when out of memory.
JsonValue *jv_init_object();
// New detached array value with an empty array; null when out of memory.
JsonValue *jv_init_array();
// New string value holding a copy of text; null for a null text or when out of memory.
JsonValue *jv_init_string(const char *text);
// New number value; null for NaN, an infinity, or when out of memory.
JsonValue *jv_init_number(double x);
// Frees v and everything below it; a null v is ignored. v must not have a parent.
void jv_free(JsonValue *v);
// Kind code of v; -1 for a null v.
int32_t jv_kind(const JsonValue *v);
// The object record of an object value; null when v is of another kind.
JsonObject *jv_object(const JsonValue *v);
// The array record of an array value; null when v is of another kind.
JsonArray *jv_array(const JsonValue *v);
// The double of a number value; 0 when v is of another kind.
double jv_number(const JsonValue *v);
// The text of a string value (kinds 2 and 8), borrowed like the value; null when v is null or of
// another kind.
const char *jv_string(const JsonValue *v);
// 1 or 0 for a boolean value; -1 when v is null or of another kind.
int32_t jv_boolean(const JsonValue *v);
// The integer of a kind 7 value; 0 when v is null or of another kind.
int64_t jv_int64(const JsonValue *v);
// New detached copy of v and everything below it (strings of kind 8 become owned strings), laid
// out as the reader lays out what it reads; null for a null v or when out of memory.
JsonValue *jv_copy(const JsonValue *v);

// --- objects by plain member name (a '.' has no meaning here) ----------------------------------
// The member value; null when absent.
JsonValue *jo_get_value(const JsonObject *obj, const char *name);
// The member's text (kinds 2 and 8); null when absent or of another kind.
const char *jo_get_string(const JsonObject *obj, const char *name);
// The member's double; 0 when absent or of another kind.
double jo_get_number(const JsonObject *obj, const char *name);
// 1 or 0; -1 when absent or of another kind.
int32_t jo_get_boolean(const JsonObject *obj, const char *name);
// The member's object record; null when absent or of another kind.
JsonObject *jo_get_object(const JsonObject *obj, const char *name);
// The member's array record; null when absent or of another kind.
JsonArray *jo_get_array(const JsonObject *obj, const char *name);
// 1 when a member of any kind exists, else 0.
int32_t jo_has(const JsonObject *obj, const char *name);
// Number of members; 0 for a null object.
uint32_t jo_count(const JsonObject *obj);
// Name of the member at position i; null when i >= count.
const char *jo_name_at(const JsonObject *obj, uint32_t i);
// Value of the member at position i; null when i >= count.
JsonValue *jo_value_at(const JsonObject *obj, uint32_t i);
// The value that holds obj; null for a null object.
JsonValue *jo_wrapping_value(const JsonObject *obj);
// 0: an existing member of that name is freed and v takes its position, otherwise v is appended;
// -1 when name or v is null or v already has a parent (v then stays with the caller).
int32_t jo_set_value(JsonObject *obj, const char *name, JsonValue *v);
// 0 after setting a new string value holding a copy of text; -1 otherwise.
int32_t jo_set_string(JsonObject *obj, const char *name, const char *text);
// 0 after setting a new number value; -1 otherwise (also for NaN or an infinity).
int32_t jo_set_number(JsonObject *obj, const char *name, double x);
// 0 after setting a new boolean value (1 when b is non-zero); -1 otherwise.
int32_t jo_set_boolean(JsonObject *obj, const char *name, int32_t b);
// 0 after freeing the member; the last member moves into the freed position. -1 when absent.
int32_t jo_remove(JsonObject *obj, const char *name);
// As jo_remove, but the value is not freed: its parent is cleared and the caller owns it again.
int32_t jo_detach(JsonObject *obj, const char *name);

// --- objects by dotted path (a.b.c: every segment before the last names an object member) ------
// The value at the path; null when a segment is missing or one before the last is not an object.
JsonValue *jo_path_get_value(const JsonObject *obj, const char *path);
const char *jo_path_get_string(const JsonObject *obj, const char *path); // null on failure
double jo_path_get_number(const JsonObject *obj, const char *path);      // 0 on failure
int32_t jo_path_get_boolean(const JsonObject *obj, const char *path);    // -1 on failure
JsonObject *jo_path_get_object(const JsonObject *obj, const char *path); // null on failure
JsonArray *jo_path_get_array(const JsonObject *obj, const char *path);   // null on failure
// 1 when the path leads to a value, else 0.
int32_t jo_path_has(const JsonObject *obj, const char *path);
// 0 after setting v at the path, creating missing intermediate objects; -1 when a segment before
// the last exists and is not an object (nothing is overwritten) or on any other failure, leaving
// no trace in the tree and v with the caller.
int32_t jo_path_set_value(JsonObject *obj, const char *path, JsonValue *v);
int32_t jo_path_set_string(JsonObject *obj, const char *path, const char *text); // -1 on failure
int32_t jo_path_set_number(JsonObject *obj, const char *path, double x);         // -1 on failure
int32_t jo_path_set_boolean(JsonObject *obj, const char *path, int32_t b);       // -1 on failure
// 0 after removing and freeing the last segment's member; -1 when the path leads nowhere.
int32_t jo_path_remove(JsonObject *obj, const char *path);

// --- arrays -----------------------------------------------------------------------------------
// Number of items; 0 for a null array.
uint32_t ja_count(const JsonArray *arr);
// The item's object record; null when i >= count or the item is not an object.
JsonObject *ja_get_object(const JsonArray *arr, uint32_t i);
// The item's text (kinds 2 and 8); null when i >= count or of another kind.
const char *ja_get_string(const JsonArray *arr, uint32_t i);
// The item value at position i; null when i >= count.
JsonValue *ja_value_at(const JsonArray *arr, uint32_t i);
// The value that holds arr; arr must be valid.
JsonValue *ja_wrapping_value(const JsonArray *arr);
// 0 after appending v; -1 when v is null or already has a parent (v stays with the caller).
int32_t ja_append_value(JsonArray *arr, JsonValue *v);
// 0 after appending a new string value holding a copy of text; -1 otherwise.
int32_t ja_append_string(JsonArray *arr, const char *text);
// 0 after freeing the item at i; later items move down by one. -1 when i >= count.
int32_t ja_remove_at(JsonArray *arr, uint32_t i);
// 0 after freeing every item (the capacity stays); -1 for a null array.
int32_t ja_clear(JsonArray *arr);

// --- text -------------------------------------------------------------------------------------
// Root value read from the zero-terminated text; null on failure, with everything read freed.
// How many times any value tree has been changed, made or freed so far: every call of a function
// of this header that can change a tree counts one (a call that then fails may count too). An
// unchanged count means no tree changed, so a result worked out from a tree still holds.
uint64_t jv_change_count();

JsonValue *jv_parse(const char *text);
// As jv_parse, over the first len bytes of text (which need not be zero-terminated); a zero byte
// inside the range ends the text there.
JsonValue *jv_parse_n(const char *text, uint64_t len);
// As jv_parse_n; on failure, when error_offset is not null, stores there the byte offset where
// reading stopped (at or just after the first byte that is not valid JSON there).
JsonValue *jv_parse_n_at(const char *text, uint64_t len, uint64_t *error_offset);
// Gives the next bytes of a text to a reader: fills up to capacity bytes at buffer and returns
// how many (at least one), 0 at the end of the text, or a negative number on failure.
typedef int64_t (*JsonSource)(void *context, char *buffer, size_t capacity);
// As jv_parse_n_at over the text source gives, which is read in pieces and never held whole:
// the same tree, the same failure and error offset, whatever the pieces. The source is read to
// its end (what follows the root value or a zero byte is read and ignored). Null when source is
// null or fails (error_offset is then left as it is; the source knows why), or on the failures
// of jv_parse_n_at. size_hint is the text's length or about that (0: not known), which only
// sizes the reader's storage. context is passed through.
JsonValue *jv_parse_source(JsonSource source, void *context, uint64_t size_hint,
                           uint64_t *error_offset);
// Why the calling thread's last failed jv_parse* call failed (read by the loader after a failure,
// as errno is): JV_READ_DUPLICATE_NAME when an object gave one member name twice (the error
// offset is then where the second one starts), JV_READ_SYNTAX for any other text that is no JSON
// value. Not meaningful after a success or a failing source.
enum { JV_READ_SYNTAX = 1, JV_READ_DUPLICATE_NAME = 2 };
int jv_read_failure(void);
// Newly allocated zero-terminated compact text, released with jv_free_text; null on failure.
char *jv_serialize(const JsonValue *v);
// Newly allocated zero-terminated indented text (4 spaces a level, no final line feed), released
// with jv_free_text; null on failure.
char *jv_serialize_pretty(const JsonValue *v);
// As jv_serialize_pretty, also storing the text's length (without the zero) in *len when len is
// not null (0 on failure).
char *jv_serialize_pretty_len(const JsonValue *v, size_t *len);
// Receives the next size bytes of a text being written; nonzero stops the writer.
typedef int32_t (*JsonSink)(void *context, const char *bytes, size_t size);
// Gives the compact text of v (the bytes jv_serialize returns, without the zero) to sink in
// pieces, holding only a small window of it at a time; 0, or -1 when v or sink is null, v cannot
// be written or sink stopped (the pieces already given stay given). context is passed through.
int32_t jv_write(const JsonValue *v, JsonSink sink, void *context);
// As jv_write, with the indented text of jv_serialize_pretty.
int32_t jv_write_pretty(const JsonValue *v, JsonSink sink, void *context);
// Releases text returned by a writer; a null t is ignored.
void jv_free_text(char *t);

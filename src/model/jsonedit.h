#pragma once
// Member positions and a content digest of the JSON value tree, for the edit history: it puts
// members back exactly where they stood and tells changed entries from unchanged ones without
// writing them out. Same conventions as json.h: null records give the failure result.

#include <cstdint>

struct JsonObject;
struct JsonValue;

// Position of the member named name; -1 when absent (or for null arguments).
int64_t jo_index_of(const JsonObject *obj, const char *name);
// Exchanges the members at positions i and j (names and values); 0, or -1 when either position
// is out of range.
int32_t jo_swap_members(JsonObject *obj, uint32_t i, uint32_t j);
// Moves the member at position from to position to, the members between shifting by one; 0, or
// -1 when either position is out of range.
int32_t jo_move_member(JsonObject *obj, uint32_t from, uint32_t to);
// Frees the member at position i, the members after it moving up one; 0, or -1 when i is out of
// range. Unlike jo_remove by name it needs no lookup, so an object that was never searched is
// not indexed for it.
int32_t jo_remove_at_keeping_order(JsonObject *obj, uint32_t i);
// A 64-bit digest of v's content: kinds, member names in order, texts and numbers. Equal content
// gives equal digests whatever the storage (a parsed tree and a built one). 0 for a null v.
uint64_t jv_content_hash(const JsonValue *v);

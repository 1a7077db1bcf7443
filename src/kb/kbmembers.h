#pragma once
// Removing a class from "kb" or a prompt from the pool without disturbing the order of the rest:
// the tree shows them in document order, and the next build must show them as they are now.

struct JsonObject;

// Removes and frees the member name of obj, keeping the order of the members after it; false when
// there is no such member.
bool kbRemoveMemberInOrder(JsonObject *obj, const char *name);

#pragma once
// Helpers for the flow document as a whole, shared by the editor and the command line tool so
// both write exactly the same bytes for the same document.

struct JsonObject;

// Sets the string defaults of a new document's "global" section, in their fixed order.
// Returns 0, or -1 when root is null or a value could not be set.
int applyNewDocumentDefaults(JsonObject *root);

// Brings a document up to date after loading (and for a new document): "version" becomes the
// number 3, "lock" false, and an older object-shaped "classify" becomes the array layout, in its
// position. Returns 0, or -1 when root is null or an update failed.
int updateLoadedDocument(JsonObject *root);

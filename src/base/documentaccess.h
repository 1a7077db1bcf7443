#pragma once
// Where the editor's components find the flow document and the display scale. TalvaneApp
// registers its document here once it is loaded (and clears it when the document goes away);
// tests register a document of their own. Components fetch the root on every use and keep no
// pointer into the document between calls.

struct JsonObject;

// The document's root object; null when there is none (loading failed, or nothing registered).
JsonObject *currentDocumentRoot();
// Registers root (not owned) as the document in use; null clears it.
void setCurrentDocumentRoot(JsonObject *root);
// The primary screen's logical dots per inch divided by 96; 1.0 until registered.
double currentDisplayScale();
void setCurrentDisplayScale(double scale);

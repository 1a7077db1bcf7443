#pragma once
// Where the editor's components find the open script and the display scale. TalvaneApp
// registers its document's owner here once it is loaded; tests and tools may register a bare
// tree of their own instead, which then gets an owner that borrows it. Components fetch the
// document on every use and keep no pointer into it between calls; every write goes through
// the owner (base/scriptdocument.h).

#include <QString>

#include <functional>

struct JsonObject;
class ScriptDocument;

// The open script's owner; null when there is none.
ScriptDocument *currentDocument();
// Registers document (not owned) as the open script's owner; null clears it.
void setCurrentDocument(ScriptDocument *document);
// The document's root object, for reading; null when there is none (loading failed, or nothing
// registered).
JsonObject *currentDocumentRoot();
// Registers root (not owned) as the document in use, under an owner of this module's that
// borrows it (its edits start from nothing, and it counts as saved); null clears it.
void setCurrentDocumentRoot(JsonObject *root);
// The primary screen's logical dots per inch divided by 96; 1.0 until registered.
double currentDisplayScale();
void setCurrentDisplayScale(double scale);
// The folder of the open script's file, where its voice files belong: what the registered source
// says; empty for a script not saved yet, or when no source is registered.
QString currentScriptFolder();
// Registers where currentScriptFolder asks (the application: its session's file, which save-as
// may change); an empty function clears it.
void setScriptFolderSource(std::function<QString()> source);

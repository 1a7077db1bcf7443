#pragma once
// Reading a script file for the subcommands that look at a document without writing it.

#include <string>

struct JsonValue;

// Loads the file at path with the editor's own load; null, with the reason on standard error
// prefixed by "talvane-cli COMMAND: ", when it cannot be read or is no flow document. The caller
// frees the document with jv_free.
JsonValue *loadScriptFile(const char *command, const char *path);

#pragma once
// Reading a script file the way the editor opens it, for the subcommands that compare and merge.

#include <string>

struct JsonValue;

// The document of the file at path, loaded and brought up to date as the editor does; null, with
// the reason in *error ("cannot read F: ..." or "F: not valid JSON"), when that fails. The caller
// frees the document with jv_free.
JsonValue *loadScriptFile(const char *path, std::string *error);

// Writes bytes to the file at path, replacing it; false, with the reason in *error, on failure.
bool writeWholeFile(const char *path, const std::string &bytes, std::string *error);

#pragma once
// The reading of a script file shared by the command line programs: the subcommands of
// talvane-cli that take one, and talvane-export.

struct JsonValue;

// Reads path (a regular file, a pipe, or standard input for "-", of at most kMaxScriptFileBytes)
// and loads it as the editor does; standard input is read once in a process. The
// reader's own report of an unclosed container goes to standard error with the other messages,
// so standard output carries only the command's result. On failure prints "<command>: cannot
// read <path>: <reason>" or "<command>: <path>: <reason>" to standard error and returns null;
// otherwise the caller owns the document (jv_free).
JsonValue *loadDocumentFile(const char *command, const char *path);

#pragma once

#include <QString>

// The subcommands of talvane-cli. Each takes the arguments after its own name (argv[0] is the
// subcommand name) and returns the exit status: 0 success, 1 failure, 2 usage error.

// format FILE [--compact]: writes the document as the editor would save it to standard output.
int cmdFormat(int argc, char **argv);
// import-voice: the voice file conversion of the list editor's file button.
int cmdImportVoice(int argc, char **argv);
// upload: sends a flow document to the voice server.
int cmdUpload(int argc, char **argv);
// history [--profile NAME] [--json], history --profile NAME --diff N FILE: the recorded uploads.
int cmdHistory(int argc, char **argv);
// rollback --profile NAME N: uploads a recorded version again.
int cmdRollback(int argc, char **argv);
// call: asks the voice server to place a test call.
int cmdCall(int argc, char **argv);
// lint FILE [--json]: the script's findings; status 1 when any is an error.
int cmdLint(int argc, char **argv);
// simulate FILE [--path]: an offline run of the branch rules over inputs read from standard input.
int cmdSimulate(int argc, char **argv);
// test SCRIPT [CASES] [--junit FILE] [--coverage]: runs the script's saved conversations.
int cmdTest(int argc, char **argv);

// diff A B [--json] [--positions], diff --textconv FILE: the changes between two scripts.
int cmdDiff(int argc, char **argv);
// merge BASE OURS THEIRS -o OUT: the three-way merge of scripts, also as git's merge driver.
int cmdMerge(int argc, char **argv);

// prompts SCRIPT [--csv | --script]: every voice file the script names, its text and status.
int cmdPrompts(int argc, char **argv);
// import-recordings SCRIPT DIR [--to FOLDER] [--force]: brings a folder of recordings in.
int cmdImportRecordings(int argc, char **argv);

// export FILE OUT.svg|OUT.png [--scale S]: the flow as a picture, drawn by talvane-export.
int cmdExport(int argc, char **argv);

// replace FILE PATTERN REPLACEMENT [--regex] [--ignore-case] [--scope LIST] [-o OUT] [--dry-run]:
// replaces a text across the script's scopes, printing each change; FILE is rewritten unless -o
// names another file. Status 0 when something changed, 1 when nothing matched, 2 on errors.
int cmdReplace(int argc, char **argv);

// The access key of the voice server for upload and call into *key: from TALVANE_KEY, else from
// the editor's settings store. Never an argument, so it does not show in process listings or
// shell histories. Core files are off from the call on, and TALVANE_KEY leaves the environment
// once read. False, with the reason on standard error, when a stored key cannot be read.
bool cliAccessKey(QString *key);

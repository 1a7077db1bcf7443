#pragma once
// Protection of small secrets (the voice server's access key) at rest: an authenticated cipher
// under a 32-byte per-user master key. The master key lives in the desktop's Secret Service when
// one answers, otherwise in a file only the user can read. Nothing here logs or prints a secret.
// On Windows (secret_win.cpp) the user account's data protection seals each secret instead: the
// protected text is "w1:" + Base64, there is no master key or key file, the store is Ready while
// the service answers, and the backend and key-file settings are kept but change nothing.

#include <cstddef>
#include <string>

enum class SecretBackend {
    Automatic, // the Secret Service when a session bus and the service answer, else the key file
    KeyFile,   // always the key file
    Service,   // always the Secret Service; failing when it does not answer
};

// The backend in use: set by setSecretBackend, otherwise from the environment variable
// TALVANE_SECRET_BACKEND ("file" or "service"), otherwise Automatic.
SecretBackend secretBackend();
// Chooses the backend for the rest of the process (tests force the key file with it).
void setSecretBackend(SecretBackend backend);

// Path of the master-key file: set by setSecretKeyFilePath, otherwise
// "$XDG_CONFIG_HOME/vxsoft/Talvane.masterkey" (XDG_CONFIG_HOME defaulting to "$HOME/.config").
std::string secretKeyFilePath();
// Uses path for the master-key file; an empty path restores the default.
void setSecretKeyFilePath(const std::string &path);

enum class SecretStoreState {
    Ready,       // the master key is there and reads
    Empty,       // there is no master key yet; the first protectSecret creates one
    Damaged,     // the master-key file is there but holds no key this user can read
    Unavailable, // the Secret Service, which the backend requires, does not answer
};

// Whether the next call may ask the desktop's Secret Service (which can open its own prompt and
// wait for the user): a backend that uses it, a session bus to reach it by, and, for the
// automatic choice, the service not given up in this run.
bool secretServiceMayBeAsked();
// Whether the automatic choice gave the Secret Service up for the rest of the process: it did
// not answer, or storing the first master key in it failed (its prompt cancelled or unable to
// open). The key file then serves every later call, and the service is not asked again.
bool secretServiceGivenUp();
// True once after the service was given up, so the user can be told once; false afterwards.
bool takeSecretFallbackNotice();
// Forgets that the service was given up, as at the start of a run (tests).
void resetSecretServiceChoice();

// How the master key's store stands; creates nothing.
SecretStoreState secretStoreState();
// Sets a damaged master-key file aside (renamed to its name + ".damaged", or ".damaged.N" when
// that is taken; the path in *setAside when not null) and creates a new master key. 0 on
// success; -1 when the store is not damaged, or the file could not be set aside or the new key
// not created. Texts protected under the old key stay unreadable.
int startNewSecretStore(std::string *setAside);

// The protected text ("v1:" + Base64 of nonce and ciphertext) of plain, creating the master key
// on first use; an empty text when no master key could be read or created.
std::string protectSecret(const std::string &plain);
// 0 with the original bytes in *plain; -1 (plain emptied) when text is not in protected form,
// is damaged, or was protected under another master key, or when plain is null.
int unprotectSecret(const std::string &text, std::string *plain);
// True when text has the protected form's version prefix (its content is not checked).
bool isProtectedSecret(const std::string &text);

// --- the secret in memory ----------------------------------------------------------------------

// Overwrites n bytes at p with zeros in a way the compiler cannot leave out (libsodium's
// sodium_memzero; SecureZeroMemory on Windows). A null p is ignored.
void wipeSecretBytes(void *p, size_t n);
// text's bytes wiped, then text emptied.
void wipeSecret(std::string &text);
// Wipes the 16 KiB of stack below the caller's frame, where the functions it called left their
// locals and spilled registers (copies of a secret they handled among them).
void wipeDeadStack();
// Keeps the process's memory, with the secrets in it, out of core files for the rest of the
// run: the core-file size limit (soft and hard) set to 0 and the process made non-dumpable,
// which also keeps other processes of the user from reading its memory. The programs call it
// before they load an access key. 0 on success, -1 when a step failed (the others are still
// taken). On Windows, which writes no core files, it does nothing and returns 0.
int keepSecretsOutOfDumps();

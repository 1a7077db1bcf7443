#pragma once
// Protection of small secrets (the voice server's access key) at rest: an authenticated cipher
// under a 32-byte per-user master key. The master key lives in the desktop's Secret Service when
// one answers, otherwise in a file only the user can read. Nothing here logs or prints a secret.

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

// The protected text ("v1:" + Base64 of nonce and ciphertext) of plain, creating the master key
// on first use; an empty text when no master key could be read or created.
std::string protectSecret(const std::string &plain);
// 0 with the original bytes in *plain; -1 (plain emptied) when text is not in protected form,
// is damaged, or was protected under another master key, or when plain is null.
int unprotectSecret(const std::string &text, std::string *plain);
// True when text has the protected form's version prefix (its content is not checked).
bool isProtectedSecret(const std::string &text);

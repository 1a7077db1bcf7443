// The secret store on Windows: the user account's data protection (CryptProtectData) seals each
// secret, so there is no master key to keep; the sealed bytes are stored as "w1:" + Base64.
#include "secret/secret.h"

#include "product/identity.h"

// windows.h first: the others build on its types.
#include <windows.h>

#include <wincrypt.h> // brings the data protection functions (dpapi.h) with it

#include <cstring>

namespace {
constexpr const char kPrefix[] = "w1:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// Texts protected on another platform: still not a plain key, but unreadable here.
constexpr const char kOtherPrefix[] = "v1:";

bool g_backendSet = false;
SecretBackend g_backend = SecretBackend::Automatic;
std::string g_keyFilePath;

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const unsigned char *p, size_t n)
{
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        const unsigned v = unsigned(p[i]) << 16 | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0u)
                           | (i + 2 < n ? unsigned(p[i + 2]) : 0u);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < n ? kDigits[v >> 6 & 63] : '=';
        out += i + 2 < n ? kDigits[v & 63] : '=';
    }
    return out;
}

int digitValue(char c)
{
    const char *d = c ? std::strchr(kDigits, c) : nullptr;
    return d ? static_cast<int>(d - kDigits) : -1;
}

// Strict Base64 with padding; false for anything else.
bool fromBase64(const char *text, size_t n, std::string *out)
{
    out->clear();
    if (n % 4 != 0)
        return false;
    for (size_t i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        const int a = digitValue(text[i]), b = digitValue(text[i + 1]);
        const bool pad3 = last && text[i + 2] == '=' && text[i + 3] == '=';
        const bool pad4 = last && !pad3 && text[i + 3] == '=';
        const int c = pad3 ? 0 : digitValue(text[i + 2]);
        const int d = pad3 || pad4 ? 0 : digitValue(text[i + 3]);
        if (a < 0 || b < 0 || c < 0 || d < 0)
            return false;
        const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        *out += static_cast<char>(v >> 16);
        if (!pad3)
            *out += static_cast<char>(v >> 8 & 255);
        if (!pad3 && !pad4)
            *out += static_cast<char>(v & 255);
    }
    return true;
}

// The program's own entropy: another program of the same user cannot unseal the texts with a
// bare CryptUnprotectData.
DATA_BLOB entropy()
{
    DATA_BLOB blob;
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(product::kKeyringSchema));
    blob.cbData = static_cast<DWORD>(std::strlen(product::kKeyringSchema));
    return blob;
}

// Seals plain; false when the service refuses.
bool seal(const std::string &plain, std::string *sealed)
{
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(plain.data()));
    in.cbData = static_cast<DWORD>(plain.size());
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Talvane", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return false;
    sealed->assign(reinterpret_cast<const char *>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}
} // namespace

SecretBackend secretBackend()
{
    return g_backendSet ? g_backend : SecretBackend::Automatic;
}

void setSecretBackend(SecretBackend backend)
{
    g_backend = backend;
    g_backendSet = true;
}

std::string secretKeyFilePath()
{
    return g_keyFilePath;
}

void setSecretKeyFilePath(const std::string &path)
{
    g_keyFilePath = path;
}

// The account's data protection asks the user nothing and is never given up.
bool secretServiceMayBeAsked()
{
    return false;
}

bool secretServiceGivenUp()
{
    return false;
}

bool takeSecretFallbackNotice()
{
    return false;
}

void resetSecretServiceChoice() {}

SecretStoreState secretStoreState()
{
    std::string probe;
    return seal(std::string(), &probe) ? SecretStoreState::Ready : SecretStoreState::Unavailable;
}

int startNewSecretStore(std::string *)
{
    return -1; // the account's data protection has no store of its own that could be damaged
}

bool isProtectedSecret(const std::string &text)
{
    return text.compare(0, kPrefixLength, kPrefix) == 0
           || text.compare(0, sizeof kOtherPrefix - 1, kOtherPrefix) == 0;
}

std::string protectSecret(const std::string &plain)
{
    std::string sealed;
    if (plain.size() > 0x7fffffffu || !seal(plain, &sealed))
        return std::string();
    std::string text =
        kPrefix + toBase64(reinterpret_cast<const unsigned char *>(sealed.data()), sealed.size());
    SecureZeroMemory(&sealed[0], sealed.size());
    return text;
}

int unprotectSecret(const std::string &text, std::string *plain)
{
    if (!plain)
        return -1;
    plain->clear();
    if (text.compare(0, kPrefixLength, kPrefix) != 0)
        return -1;
    std::string sealed;
    if (!fromBase64(text.c_str() + kPrefixLength, text.size() - kPrefixLength, &sealed)
        || sealed.empty())
        return -1;
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE *>(&sealed[0]);
    in.cbData = static_cast<DWORD>(sealed.size());
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return -1;
    plain->assign(reinterpret_cast<const char *>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return 0;
}

// --- the secret in memory ----------------------------------------------------------------------

void wipeSecretBytes(void *p, size_t n)
{
    if (p && n > 0)
        SecureZeroMemory(p, n);
}

void wipeSecret(std::string &text)
{
    wipeSecretBytes(&text[0], text.size());
    text.clear();
}

// A frame of its own as large as the region to wipe, so the zeros land where callees' frames were.
__attribute__((noinline)) void wipeDeadStack()
{
    volatile char pad[16 * 1024];
    SecureZeroMemory(const_cast<char *>(pad), sizeof pad);
}

int keepSecretsOutOfDumps()
{
    // Windows writes no core files; a crash report is the user's own choice in its settings.
    return 0;
}

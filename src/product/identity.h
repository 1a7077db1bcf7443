#pragma once
// The program's names, in one place: the settings identity, the agreement's product names and
// the key store's names all derive from these.

namespace product {

// The settings store's organisation and application ("vxsoft/Talvane.ini").
constexpr const char *kOrganization = "vxsoft";
constexpr const char *kApplication = "Talvane";
constexpr const char *kDomain = "talvane.example.com";
// The product as the user agreement and the window title name it.
constexpr const char *kProductName = "Voxmere话术编辑器";
constexpr const char *kMakerName = "Talvane 项目组";
constexpr const char *kBrand = "Voxmere";
// The desktop keyring's schema for the master key of the key store.
constexpr const char *kKeyringSchema = "org.vxsoft.Talvane.MasterKey";

} // namespace product

#pragma once
// Build configuration of the plug-in files: the vendor texts every descriptor and
// information record carries. Change them here and only here. (NUL-terminated arrays:
// hosts receive pointers to them.)

namespace brovane::build_config {

// Reverse-domain prefix of every CLAP plugin id ("com.brovane.compressor").
inline constexpr char kVendorIdPrefix[] = "com.brovane.";
// The vendor's web site: descriptor url, manual url, support url, VST3 vendor url, and
// the page the editor's and panels' links open.
inline constexpr char kVendorSite[] = "https://brovane.com";
// Host of the built-in packs address ("https://" host "/packs/").
inline constexpr char kPacksHost[] = "brovane.com";
inline constexpr char kVendorName[] = "Brovane";
inline constexpr char kPluginVersion[] = "1.0.0";
// Four-character manufacturer code of the AUv2 information factory.
inline constexpr char kAuManufacturerCode[] = "Brvn";

}  // namespace brovane::build_config

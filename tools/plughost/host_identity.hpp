#pragma once
// Who plughost is to the plug-ins it hosts: the vendor, site and version of its
// clap_host_t records.
namespace brovane::plughost {

inline constexpr char kHostVendor[] = "Brovane";
inline constexpr char kHostUrl[] = "https://brovane.com";
inline constexpr char kHostVersion[] = "1.0.0";

}  // namespace brovane::plughost

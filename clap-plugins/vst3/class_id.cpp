/*
 * Hashes a fixed namespace followed by the CLAP id and shapes the first 16 digest bytes into a
 * class id, so the same id text gives the same class id each time.
 */
#include "clap-plugins/vst3/class_id.hpp"

#include <string>
#include <utility>

#include "clap-plugins/vst3/sha1.hpp"

namespace brovane::vst3bridge {

vst3::Tuid class_id_for(std::string_view clap_id) {
  // 6ba7b810-9dad-11d1-80b4-00c04fd430c8
  static constexpr unsigned char kDnsNamespace[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                                      0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  std::string input(reinterpret_cast<const char*>(kDnsNamespace), sizeof kDnsNamespace);
  input.append(clap_id);
  const auto digest = sha1(input);
  unsigned char uuid[16];
  for (int i = 0; i < 16; ++i) uuid[i] = digest[i];
  // Both stamps must come before the swaps below, since they address bytes in network order: a
  // digest byte 0x3C here becomes 0x5C, and the swap then moves it to index 7.
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x50);  // version 5
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // time_low, time_mid and time_hi in little-endian order.
  std::swap(uuid[0], uuid[3]);
  std::swap(uuid[1], uuid[2]);
  std::swap(uuid[4], uuid[5]);
  std::swap(uuid[6], uuid[7]);
  vst3::Tuid id{};
  for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<char>(uuid[i]);
  return id;
}

}  // namespace brovane::vst3bridge

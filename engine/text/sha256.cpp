/*
 * Hashes a byte string with OpenSSL's one-shot digest call and writes each digest byte as two
 * hexadecimal characters, high half first.
 */
#include "engine/text/sha256.hpp"

#include <openssl/evp.h>

namespace brovane {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // A failed digest gives an empty string.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr) != 1) return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(n) * 2, '0');
  for (unsigned int k = 0; k < n; ++k) {
    out[2 * k] = kHex[digest[k] >> 4];
    out[2 * k + 1] = kHex[digest[k] & 15];
  }
  return out;
}

}  // namespace brovane

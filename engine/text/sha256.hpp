#pragma once
// SHA-256 digests (OpenSSL) as hexadecimal text.
#include <string>
#include <string_view>

namespace brovane {

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace brovane

#pragma once
// The one download routine: an http, https or file address into memory, with progress.
// TLS always verifies the peer and its name against the system's trust store, or against
// the PEM bundle $BROVANE_CA_FILE names; redirects stay on http and https (never from
// https to http) and stop after five.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/or_message.hpp"

namespace brovane::thrumel {

// (bytes received so far, expected total or 0 when not announced); on the calling thread.
using FetchProgress = std::function<void(std::uint64_t, std::uint64_t)>;

struct FetchLimits {
  // A download that passes this many bytes (when not 0) stops with the size message.
  std::uint64_t max_bytes = 0;
  std::chrono::milliseconds response_timeout{600'000};
};

inline constexpr std::uint64_t kFetchMaxBytes = 4ull << 30;
// Memory reserved ahead of the bytes received, whatever the server announces.
inline constexpr std::uint64_t kFetchMaxReserve = 64ull << 20;

OrMessage<std::string> fetch_url(std::string_view address, const FetchProgress& progress, const FetchLimits& limits = {});

// "download size {} does not match the index ({})"
std::string download_size_message(std::uint64_t got, std::uint64_t expected);

}  // namespace brovane::thrumel

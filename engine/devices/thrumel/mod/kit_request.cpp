/*
 * Finds the State's kit folder, reads its manifest through the cache and resolves the settings
 * under the chosen mix, giving no request when the folder or the manifest cannot be had.
 */
#include "engine/devices/thrumel/mod/kit_request.hpp"

#include "engine/devices/thrumel/kit/manifest_cache.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/mod/settings.hpp"

namespace brovane::thrumel {

std::optional<KitRequest> build_kit_request(const State& s, double sample_rate) {
  const auto folder = resolve_state_kit(s);
  if (!folder) return std::nullopt;
  const auto manifest = read_kit_manifest_cached(*folder);
  if (!manifest) return std::nullopt;
  const ThrumelSettings settings = resolve_thrumel_settings(s, **manifest);
  KitRequest r;
  r.folder = *folder;
  r.samples = s.samples;
  r.sample_rate = sample_rate;
  for (const std::string& mic : (*manifest)->mics) {
    const auto it = settings.mics.find(mic);
    // A microphone absent from the settings starts at zeros, so it counts as muted only if the
    // State's own edits lift its mute value above 0.5.
    const MicValues resolved = it != settings.mics.end() ? it->second : MicValues{};
    if (apply_state_mic_edits(resolved, s, mic)[kMicMute] > 0.5) r.muted_mics.push_back(mic);
  }
  return r;
}

}  // namespace brovane::thrumel

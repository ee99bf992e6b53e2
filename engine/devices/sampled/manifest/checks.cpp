/*
 * Collects readable warnings about a manifest without changing or rejecting it.
 * check_instrument_manifest looks at the profile first, then at each articulation and its zones in
 * manifest order, and appends every finding to one list. check_velocity_cover also reads that list
 * to avoid a second remark on the same zone. Layers are expected in order of low velocity, as
 * normalise_manifest leaves them.
 */
#include "engine/devices/sampled/manifest/checks.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/json/writer.hpp"

namespace brovane::sampled {
namespace checks_detail {

std::string quote_text(std::string_view s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string n(unsigned v) { return std::to_string(v); }

// "{id} zone {root}"
std::string zone_head(const Articulation& a, const Zone& z) { return a.id + " zone " + n(z.root); }

void check_velocity_cover(const Articulation& a, const Zone& z, std::vector<std::string>& out) {
  const std::string head = zone_head(a, z);
  // The lowest velocity not yet covered. Layers 1..60 and 61..127 move it to 61, then 128; with
  // 1..60 and 64..127 the second starts at 64 instead of 61 and is reported. Overlaps get the same
  // message.
  unsigned next = 1;
  for (const Layer& l : z.layers) {
    if (l.vel[0] != next || l.vel[1] < next) {
      out.push_back(head + ": velocity layers must cover 1..127 without gaps");
      return;
    }
    next = l.vel[1] + 1u;
  }
  if (next == 128) return;
  const std::string prefix = head + ":";
  // Skips the remark when a warning with this articulation id and root is already listed, such as
  // one about its keys.
  const bool told = std::any_of(out.begin(), out.end(), [&](const std::string& t) { return t.starts_with(prefix); });
  if (!told) out.push_back(head + ": velocity layers stop at " + n(next - 1));
}

}  // namespace checks_detail

std::vector<std::string> check_instrument_manifest(const Manifest& m) {
  using namespace checks_detail;
  std::vector<std::string> out;
  if (!one_of(m.profile, {"generic", "fretted", "keys", "organ"})) {
    out.push_back("unknown profile " + quote_text(m.profile) + " (plays as generic)");
  }
  if (m.profile == "fretted" && (!m.fretted || m.fretted->strings.empty())) {
    out.push_back("fretted profile without strings");
  }
  for (const Articulation& a : m.articulations) {
    if (!one_of(a.kind, {"sustain", "oneshot", "legato", "release", "noise"})) {
      out.push_back(a.id + ": unknown kind " + quote_text(a.kind));
    }
    if (a.for_id && std::none_of(m.articulations.begin(), m.articulations.end(),
                                 [&](const Articulation& b) { return b.id == *a.for_id; })) {
      out.push_back(a.id + ": `for` names missing articulation " + *a.for_id);
    }
    // Noise and release zones may leave velocities uncovered.
    const bool covered = a.kind != "noise" && a.kind != "release";
    for (const Zone& z : a.zones) {
      // The same fallback to the root as in the loader.
      const unsigned lo = z.keys ? (*z.keys)[0] : z.root;
      const unsigned hi = z.keys ? (*z.keys)[1] : z.root;
      if (lo > z.root || hi < z.root) {
        out.push_back(zone_head(a, z) + ": keys " + n(lo) + ".." + n(hi) + " do not contain the root");
      }
      // A zone without layers would otherwise be reported as stopping at 0.
      if (covered && !z.layers.empty()) check_velocity_cover(a, z, out);
      if (z.position && m.fretted) {
        const unsigned s = z.position->string;
        const unsigned f = z.position->fret;
        if (s >= m.fretted->strings.size()) {
          out.push_back(zone_head(a, z) + ": string " + n(s) + " does not exist");
        } else {
          // Open note 40 at fret 5 gives 45, which must equal the zone's root. The remainder keeps
          // the sum within a byte, like the root.
          const unsigned note = (m.fretted->strings[s].open + f) % 256u;
          if (note != z.root) {
            out.push_back(zone_head(a, z) + ": string " + n(s) + " fret " + n(f) + " is note " + n(note));
          }
        }
      }
    }
  }
  return out;
}

}  // namespace brovane::sampled

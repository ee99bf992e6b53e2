/*
 * Writes the project's current kit, with its pad, sample and mix edits, into the "user" folder as
 * a kit of its own. The save reads the source manifest, lays the edits over it, and writes the
 * samples and then kit.json to a staging folder, which is swapped into place at the end. Samples
 * named .flac and already at the saved rate are copied; others are resampled, trimmed at the front
 * and encoded. A shared set of ids keeps two saves of one kit apart, and the public entry turns
 * exceptions into messages.
 */
#include "engine/devices/thrumel/library/kit_save.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/flac_writer.hpp"
#include "engine/assets/resample.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"
#include "platform/files.hpp"

namespace brovane::thrumel {
namespace kit_save_detail {

namespace fs = std::filesystem;
using PathOr = OrMessage<fs::path>;

constexpr std::uint32_t kSavedRate = 48000;
constexpr float kOnsetLevel = 0.003f;
// 48 samples at 48000 per second: 1 ms kept ahead of the onset, so the attack isn't cut into.
constexpr std::size_t kPreOnset = 48;

// One save per kit id at a time.
struct Saving {
  std::mutex mutex;
  std::set<std::string> ids;
};

Saving& saving() {
  static Saving& s = *new Saving;
  return s;
}

// Holds an id for the length of one save and gives it back on each way out, early returns and
// exceptions included.
class SavingId {
 public:
  explicit SavingId(std::string id) : id_(std::move(id)) {
    std::lock_guard lock(saving().mutex);
    held_ = saving().ids.insert(id_).second;
  }
  ~SavingId() {
    // A holder that was refused must not erase the id, since it belongs to the save still running.
    if (!held_) return;
    std::lock_guard lock(saving().mutex);
    saving().ids.erase(id_);
  }
  SavingId(const SavingId&) = delete;
  SavingId& operator=(const SavingId&) = delete;
  bool held() const { return held_; }

 private:
  std::string id_;
  bool held_ = false;
};

// The pad's kit settings with the project's edits over them: an edit replaces every kit
// key that names the same control.
ValueMap merged_settings(const ValueMap& kit, const ValueMap* edits) {
  ValueMap out = kit;
  if (!edits) return out;
  for (const auto& edit : *edits) {
    // A named reference, not a structured binding: the lambda below captures it.
    const std::string& key = edit.first;
    const auto& value = edit.second;
    const auto control = pad_setting_index(key);
    // Two keys match when they are equal or name the same control. The `control &&` guard matters:
    // pad_setting_index can give none, and two keys without a control would otherwise compare
    // equal, so one would drop the other.
    std::erase_if(out, [&](const auto& kv) { return kv.first == key || (control && pad_setting_index(kv.first) == control); });
    out.insert_or_assign(key, value);
  }
  return out;
}

NestedValueMap merged_mix(const NestedValueMap& kit, const NestedValueMap& edits) {
  NestedValueMap out = kit;
  for (const auto& [mic, values] : edits) {
    for (const auto& [key, value] : values) out[mic].insert_or_assign(key, value);
  }
  return out;
}

// The first sample index where any channel passes the onset level, if any.
std::optional<std::size_t> onset_of(const std::vector<std::vector<float>>& channels) {
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  for (std::size_t i = 0; i < frames; ++i) {
    for (const auto& ch : channels) {
      if (i < ch.size() && std::fabs(ch[i]) > kOnsetLevel) return i;
    }
  }
  return std::nullopt;
}

bool is_flac_name(const fs::path& p) { return equals_ascii_nocase(p.extension().string(), ".flac"); }

// "samples/{note}-{pad}-v{layer}-{letter}-{mic}.flac", made distinct with "-2", "-3" ...
std::string sample_name(const PadDef& pad, std::size_t layer, std::size_t rr, const std::string& mic,
                        const std::set<std::string>& taken) {
  // Note 36, pad "kick", layer 0, rr 1 and mic "close" give "samples/36-kick-v1-b-close". The
  // letter wraps after 26 and two mics can share a slug, so the loop below settles clashes.
  const std::string stem = "samples/" + std::to_string(pad.note) + "-" + slugify(pad.name) + "-v" +
                           std::to_string(layer + 1) + "-" + static_cast<char>('a' + rr % 26) + "-" + slugify(mic);
  std::string name = stem + ".flac";
  for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + ".flac";
  return name;
}

std::optional<std::string> write_sample(const fs::path& source, const fs::path& target) {
  // Decoded even when it will only be copied, so a file that doesn't decode stops the save instead
  // of landing in the new kit.
  OrMessage<DecodedAudio> decoded = decode_audio_file(source.string());
  if (!decoded) return decoded.message();
  DecodedAudio& audio = decoded.value();
  std::error_code ec;
  if (is_flac_name(source) && std::fabs(audio.sample_rate - kSavedRate) <= 0.5) {
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy " + source.string() + ": " + ec.message();
    return std::nullopt;
  }
  std::vector<std::vector<float>> channels = resample_channels(audio.channels, audio.sample_rate, kSavedRate);
  // An onset at sample 4800 removes the first 4752 and ends up at 48. The cut is the same for each
  // channel, which keeps them aligned; silence and onsets before 48 are left as they are.
  if (const auto onset = onset_of(channels); onset && *onset >= kPreOnset) {
    for (auto& ch : channels) ch.erase(ch.begin(), ch.begin() + static_cast<std::ptrdiff_t>(*onset - kPreOnset));
  }
  return encode_flac(target.string(), channels, kSavedRate);
}

PathOr save(const fs::path& kits_dir, const State& project, std::string_view name_text,
            std::optional<std::string_view> category) {
  const std::optional<fs::path> source = resolve_state_kit(project);
  if (!source) return PathOr::failure("this Thrumel has no kit to save");
  json::Result<Manifest> read = read_kit_manifest(*source);
  if (!read) return PathOr::failure(read.error_text());
  const Manifest kit = edit_kit_pads(*read, project.samples);
  const std::string id = slugify(name_text);
  if (id.empty()) return PathOr::failure("give the kit a name");
  SavingId hold(id);
  if (!hold.held()) return PathOr::failure(id + " is being saved already");

  const fs::path user = kits_dir / "user";
  const fs::path folder = user / id;
  // Beside the final folder, with a leading dot so that KitWalk skips the half-written kit.
  // Building apart also lets a kit be saved over itself: its files are all read before the swap.
  const fs::path staging = user / (".saving-" + id);
  recover_swap(folder);
  std::error_code ec;
  // Files left by a save that stopped halfway must not end up in this one. A failed removal isn't
  // reported by itself, hence the cleared code.
  fs::remove_all(staging, ec);
  ec.clear();
  fs::create_directories(staging / "samples", ec);
  if (ec) return PathOr::failure("cannot create " + staging.string() + ": " + ec.message());

  Manifest out;
  out.format = 1;
  out.id = id;
  out.name = std::string(trim_unicode_whitespace(name_text));
  out.category = category ? to_lower_full(*category) : kit.category;
  out.tags = kit.tags;
  out.about = kit.about.empty() ? "Made from " + kit.name : "Made from " + kit.name + ". " + kit.about;
  out.license = kit.license;
  out.credit = kit.credit;
  out.source = kit.source;
  out.mics = kit.mics;
  out.level_db = kit.level_db;
  out.mixes = kit.mixes;
  out.mix = merged_mix(kit.mix, project.mics);

  std::map<fs::path, std::string> saved;  // source file to its saved name
  std::set<std::string> taken;
  for (const PadDef& pad : kit.pads) {
    PadDef p = pad;
    const auto edits = project.pads.find(pad.note);
    p.settings = merged_settings(pad.settings, edits == project.pads.end() ? nullptr : &edits->second);
    for (std::size_t li = 0; li < p.layers.size(); ++li) {
      for (std::size_t ri = 0; ri < p.layers[li].rr.size(); ++ri) {
        RrDef& rr = p.layers[li].rr[ri];
        std::map<std::string, std::string> files;
        for (const auto& [mic, file] : rr.files) {
          json::Result<fs::path> from = resolve_kit_file(*source, file);
          if (!from) return PathOr::failure(from.error_text());
          // A source file used by several pads or layers is written once, and each use gets the
          // same saved name.
          auto it = saved.find(*from);
          if (it == saved.end()) {
            std::string name = sample_name(pad, li, ri, mic, taken);
            if (auto fault = write_sample(*from, staging / name)) return PathOr::failure(*fault);
            taken.insert(name);
            it = saved.emplace(*from, std::move(name)).first;
          }
          files.emplace(mic, it->second);
        }
        rr.files = std::move(files);
      }
    }
    out.pads.push_back(std::move(p));
  }
  for (const char* licence : {"LICENSE.txt", "LICENSE", "LICENCE.txt"}) {
    std::error_code lec;
    if (fs::is_regular_file(*source / licence, lec)) fs::copy_file(*source / licence, staging / licence, lec);
  }
  // Written after the samples, so a staging folder with kit.json has all the samples it names.
  if (const auto fault = platform::replace_file(staging / "kit.json", write_kit_json(out))) {
    return PathOr::failure(fault->reason);
  }
  if (const auto why = swap_into_place(staging, folder)) return PathOr::failure("cannot move the kit into place: " + *why);
  return PathOr::success(folder);
}

}  // namespace kit_save_detail

std::string write_kit_json(const Manifest& m) { return serialize_manifest(m); }

OrMessage<std::filesystem::path> save_thrumel_kit(const std::filesystem::path& kits_dir, const State& project,
                                                  std::string_view name, std::optional<std::string_view> category) {
  // bad_alloc is itself a std::exception, so it has to be caught first to get its own text.
  try {
    return kit_save_detail::save(kits_dir, project, name, category);
  } catch (const std::bad_alloc&) {
    return OrMessage<std::filesystem::path>::failure("out of memory while saving the kit");
  } catch (const std::exception& e) {
    return OrMessage<std::filesystem::path>::failure(e.what());
  }
}

}  // namespace brovane::thrumel

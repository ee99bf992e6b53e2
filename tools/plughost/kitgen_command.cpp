// plughost kitgen OUT: the drum machine's factory kits, rendered by the basic drum kit
// through its plug-in file (and its room mic through the reverb's): one kit per kit
// character, every pad of the twelve drum roles in three velocity layers of two round
// robins, each a real hit of the synthesis written as 24-bit FLAC. OUT/kits/{id} holds
// each kit folder, OUT/packs/{id}.zip each pack and OUT/packs/index.json their index.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/flac_writer.hpp"
#include "engine/json/writer.hpp"
#include "engine/text/sha256.hpp"
#include "tools/plughost/clap_events.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/host.hpp"
#include "tools/plughost/plugin_file.hpp"

namespace brovane::plughost {
namespace kitgen_detail {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Channels = std::vector<std::vector<float>>;

constexpr const char* kUsage = "usage: plughost kitgen OUT --drums drums.clap --reverb reverb.clap\n";
constexpr double kRate = 48000.0;
// Frames per process call. It is also the largest block promised at activation, so the two have to
// change together.
constexpr std::uint32_t kBlock = 256;
// Four seconds at 48 kHz, or 192000 frames, for each channel of one hit.
constexpr std::size_t kMaxHitFrames = 4 * 48000;
// The linear level of -90 dB: 10^(-90/20) is about 3.16e-5.
constexpr float kSilent = 3.1622776e-5f;  // -90 dBFS

// The key only picks out the hats in render_kit; the name is shown on the pad and, as a slug,
// becomes part of the sample names; the note is both the key played and the pad's note.
struct Role {
  const char* key;
  const char* name;
  int note;
};
// The basic drum kit's twelve roles on their notes.
constexpr std::array<Role, 12> kRoles = {{{"kick", "Kick", 36},        {"snare", "Snare", 38},
                                          {"clap", "Clap", 39},        {"rim", "Rim", 37},
                                          {"hat", "Closed Hat", 42},   {"open_hat", "Open Hat", 46},
                                          {"tom_low", "Low Tom", 41},  {"tom_mid", "Mid Tom", 45},
                                          {"tom_high", "High Tom", 48}, {"crash", "Crash", 49},
                                          {"ride", "Ride", 51},        {"perc", "Perc", 56}}};

// A layer answers velocities low to high, both included, and its samples are rendered at the
// single velocity given last.
struct Layer {
  int low, high, velocity;
};
// The ranges meet without gap or overlap from 1 to 127, and each rendered velocity lies inside its
// own range: 80 stands for 51 to 100.
constexpr std::array<Layer, 3> kLayers = {{{1, 50, 40}, {51, 100, 80}, {101, 127, 120}}};
constexpr int kRoundRobins = 2;

struct Character {
  const char* word;  // the kit character's name
  const char* about;
};
// The position in this table is the value sent to the drum plug-in's "kit" parameter, so the order
// must match that parameter. Entry 0 is also the one kit that gets a room microphone.
constexpr std::array<Character, 4> kCharacters = {{
    {"Studio", "a balanced, punchy kit: tight kick, crisp snare and clean metallic hats"},
    {"Deep", "a low, long kick and darker, rounder drums with room to breathe"},
    {"Electro", "hard, bright drums: a clicky kick, a snappy snare and sharp cymbals"},
    {"Dusty", "short, dark drums with soft transients, like an old drum machine"},
}};

// Written unchanged into each kit folder as LICENSE.txt, and so packed with it.
constexpr const char* kLicence =
    "Brovane factory kit\n\n"
    "Every sample of this kit was synthesized by Brovane's own drum kit synthesis; no\n"
    "recording of anyone else went into it. You may use the samples, changed or not, in\n"
    "your own music and productions, commercial or not, without credit. You may not sell\n"
    "or give away the samples themselves as a sample library.\n";

// Lowercases ASCII letters, keeps digits and turns each run of other bytes into one dash, with
// none at either end: "Closed Hat" gives "closed-hat". Text without a letter or digit gives an
// empty string.
std::string slug(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (alnum) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// One plug-in instance, activated at 48 kHz, fed block by block.
class Player {
 public:
  // Failure shows in two ways: a null pointer when the file cannot be opened, or a player whose
  // ok() is false when the plug-in cannot be created or started. The caller checks both, and error
  // holds the message in either case.
  static std::unique_ptr<Player> open(const std::string& path, std::string& error) {
    auto file = PluginFile::open(path);
    if (auto* e = std::get_if<std::string>(&file)) {
      error = *e;
      return nullptr;
    }
    return std::unique_ptr<Player>(new Player(std::move(std::get<PluginFile>(file)), path, error));
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool ok() const { return plugin_ != nullptr; }
  std::uint32_t latency() const { return latency_; }

  // Queues the change for the next process call, in the parameter's plain units. A name that
  // matches no parameter queues nothing.
  void set(const char* name, double value) {
    const auto info = find_param(*plugin_, name);
    if (!info) return;
    const clap_event_param_value_t e = param_value_event(info->id, value);
    pending_.add(e);
  }
  // The note's start and end are queued together and reach the plug-in in the same block, so what
  // is recorded afterwards is the drum ringing out by itself. Velocity is scaled to 0..1, so 80
  // becomes about 0.63.
  void note_on(int key, int velocity) {
    pending_.add(note_event(CLAP_EVENT_NOTE_ON, 0, key, velocity / 127.0));
    pending_.add(note_event(CLAP_EVENT_NOTE_OFF, 0, key, 0.0));
  }
  // One block: `in` (two channels of kBlock, or none) to two channels of kBlock.
  bool process(const float* in_l, const float* in_r, float* out_l, float* out_r) {
    // CLAP's audio buffer holds non-const sample pointers for inputs and outputs alike, hence the
    // cast.
    float* in_ptrs[2] = {const_cast<float*>(in_l), const_cast<float*>(in_r)};
    float* out_ptrs[2] = {out_l, out_r};
    clap_audio_buffer_t input{in_ptrs, nullptr, 2, 0, 0};
    clap_audio_buffer_t output{out_ptrs, nullptr, 2, 0, 0};
    clap_process_t p{};
    p.steady_time = static_cast<std::int64_t>(time_);
    p.frames_count = kBlock;
    // A null left input means there is no input at all: the drums are run with zero input buffers,
    // the reverb with one stereo buffer.
    p.audio_inputs = in_l ? &input : nullptr;
    p.audio_inputs_count = in_l ? 1 : 0;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = &pending_.list;
    p.out_events = &kDiscardOutput;
    const bool done = plugin_->get()->process(plugin_->get(), &p) != CLAP_PROCESS_ERROR;
    // Cleared only after the call, because the plug-in reads the queued events through the list
    // during it; left in place they would be played again in the next block.
    pending_.events.clear();
    // Keeps the steady time rising by one block per call over the whole life of the instance,
    // across hits.
    time_ += kBlock;
    plugin_->serve_main_thread(*host_);
    return done;
  }

 private:
  Player(PluginFile file, const std::string& path, std::string& error)
      : file_(std::make_unique<PluginFile>(std::move(file))), host_(std::make_unique<HostRecord>()) {
    auto created = HostedPlugin::create(*file_, *host_);
    if (auto* e = std::get_if<std::string>(&created)) {
      error = *e;
      return;
    }
    plugin_ = std::make_unique<HostedPlugin>(std::move(std::get<HostedPlugin>(created)));
    // Offline mode is chosen before activation, so the plug-in already knows it when it prepares
    // to process. The extension is optional.
    if (const auto* render = plugin_->extension<clap_plugin_render_t>(CLAP_EXT_RENDER)) {
      render->set(plugin_->get(), CLAP_RENDER_OFFLINE);
    }
    if (!plugin_->activate(kRate, 1, kBlock) || !plugin_->start_processing()) {
      error = path + " could not start processing";
      // Dropping the instance is what makes ok() return false.
      plugin_.reset();
      return;
    }
    plugin_->serve_main_thread(*host_);
    // Read once the plug-in is active and kept for render_kit, which skips this many frames of the
    // reverb's output. It stays 0 without the extension.
    if (const auto* l = plugin_->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY)) latency_ = l->get(plugin_->get());
  }

  // The order of these members matters: they are destroyed in reverse, so the plug-in goes first,
  // then the host record it points to, then the file its code came from. The file and the record
  // are held by pointer, so their addresses do not change.
  std::unique_ptr<PluginFile> file_;
  std::unique_ptr<HostRecord> host_;
  std::unique_ptr<HostedPlugin> plugin_;
  EventList pending_;
  std::uint64_t time_ = 0;
  std::uint32_t latency_ = 0;
};

// The sound until it stays under -90 dBFS for a block (at most four seconds), cut after
// its last sample above that level. `in` feeds an effect, `skip` drops its latency.
Channels run_until_silent(Player& p, const Channels* in, std::uint32_t skip) {
  Channels out(2);
  std::vector<float> l(kBlock), r(kBlock), zl(kBlock, 0.0f), zr(kBlock, 0.0f);
  // Counts the kept frames up to and including the last loud one, so it serves directly as the
  // final length.
  std::size_t last_loud = 0;
  bool heard = false;
  // The limit grows by the skipped frames, so dropping the latency does not shorten the longest
  // possible hit.
  for (std::size_t at = 0; at < kMaxHitFrames + skip; at += kBlock) {
    const float* il = nullptr;
    const float* ir = nullptr;
    if (in) {
      for (std::size_t i = 0; i < kBlock; ++i) {
        // Past the end of the input the effect is fed zeros, which lets its tail ring out.
        zl[i] = at + i < (*in)[0].size() ? (*in)[0][at + i] : 0.0f;
        zr[i] = at + i < (*in)[1].size() ? (*in)[1][at + i] : 0.0f;
      }
      il = zl.data();
      ir = zr.data();
    }
    if (!p.process(il, ir, l.data(), r.data())) break;
    bool loud = false;
    for (std::size_t i = 0; i < kBlock; ++i) {
      // With a skip of 300 the whole first block and 44 frames of the second are dropped.
      if (at + i < skip) continue;
      out[0].push_back(l[i]);
      out[1].push_back(r[i]);
      if (std::fabs(l[i]) > kSilent || std::fabs(r[i]) > kSilent) {
        loud = true;
        last_loud = out[0].size();
      }
    }
    heard = heard || loud;
    // A quiet stretch inside the input must not end the run while there is still sound to feed.
    const bool input_left = in && at + kBlock < (*in)[0].size();
    // Silence counts only after something was heard, so a slow start does not end the run. A sound
    // that never passes the level runs to the limit and comes back empty.
    if (heard && !loud && !input_left) break;
  }
  // Whole blocks can overshoot the limit: a skip of 300 gives up to 752 blocks, or 192212 kept
  // frames, which are cut to 192000 here.
  for (auto& ch : out) ch.resize(std::min(ch.size(), std::min(last_loud, kMaxHitFrames)));
  return out;
}

struct ZipFile {
  std::string name;
  std::string data;
};

// Zip stores its numbers with the low byte first. put32 builds on this, low half first, so
// 0x04034b50 comes out as the bytes 50 4b 03 04.
void put16(std::string& o, std::uint32_t v) {
  o += static_cast<char>(v & 0xff);
  o += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& o, std::uint32_t v) {
  put16(o, v & 0xffff);
  put16(o, v >> 16);
}

// A zip archive of stored entries (the samples are compressed already).
std::string make_zip(const std::vector<ZipFile>& files) {
  // The archive grows in two strings: out takes each local header and its data, central collects
  // the directory entries, which must follow all the files and are appended at the end.
  std::string out, central;
  for (const ZipFile& f : files) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(f.data.data()), static_cast<uInt>(f.data.size())));
    const auto size = static_cast<std::uint32_t>(f.data.size());
    // Taken before the header is appended, so it is the offset at which this file's local header
    // starts; the directory entry stores it below.
    const auto local = static_cast<std::uint32_t>(out.size());
    // Both headers share the run of fields from the needed version to the name, so one loop writes
    // them, and c adds what only the directory entry has.
    for (std::string* h : {&out, &central}) {
      const bool c = h == &central;
      put32(*h, c ? 0x02014b50u : 0x04034b50u);
      // Made by: 3 in the high byte means Unix, which gives the file mode below its meaning; 20
      // means zip version 2.0.
      if (c) put16(*h, 3u << 8 | 20);
      put16(*h, 20);
      put16(*h, 0x0800);  // names are UTF-8
      // Method 0, stored without compression, which is why the same size is written twice below.
      put16(*h, 0);
      put32(*h, 0x00210000u);  // 1980-01-01, so the same kit gives the same bytes
      put32(*h, crc);
      put32(*h, size);
      put32(*h, size);
      put16(*h, static_cast<std::uint32_t>(f.name.size()));
      put16(*h, 0);
      if (c) {
        // Comment length, disk number and internal attributes, all zero.
        put16(*h, 0);
        put16(*h, 0);
        put16(*h, 0);
        // The upper half of the external attributes is the Unix mode, in octal: a regular file
        // with permissions 644.
        put32(*h, 0100644u << 16);
        put32(*h, local);
      }
      *h += f.name;
    }
    out += f.data;
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  out += central;
  // The end record: its signature, two 16-bit disk numbers written as one zero, the entry count
  // for this disk and in total, then the size and offset of the directory. This is plain zip, not
  // zip64, so counts have 16 bits and sizes and offsets 32.
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, static_cast<std::uint32_t>(files.size()));
  put16(out, static_cast<std::uint32_t>(files.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, directory);
  put16(out, 0);
  return out;
}

std::optional<std::string> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first. An error there is not looked at by itself, since the file then
// fails to open and the result is false. The flush comes before the state is tested, so a failure
// to write buffered bytes counts too.
bool write_bytes(const fs::path& p, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string pretty(const Json& j) {
  json::Writer w(json::Style::pretty);
  w.value(j);
  return w.take() + "\n";
}

// Renders one kit into OUT/kits/{id}; its index entry, or a message.
std::variant<Json, std::string> render_kit(std::size_t k, const fs::path& out_dir, const std::string& drums_path,
                                           const std::string& reverb_path) {
  const Character& c = kCharacters[k];
  const std::string name = std::string("Synth ") + c.word;
  const std::string id = slug(name);
  // Only the first kit opens the reverb and gets a second file per hit.
  const bool room = k == 0;
  std::string error;
  auto drums = Player::open(drums_path, error);
  if (!drums || !drums->ok()) return drums_path + ": " + error;
  // Queued now and delivered with the first hit's block, so it applies to that hit and stays set
  // for the rest of the kit.
  drums->set("kit", static_cast<double>(k));
  std::unique_ptr<Player> reverb;
  if (room) {
    reverb = Player::open(reverb_path, error);
    if (!reverb || !reverb->ok()) return reverb_path + ": " + error;
    // A small, dark room heard fully wet: the room microphone.
    reverb->set("algo", 3);
    reverb->set("size", 0.35);
    reverb->set("decay_s", 0.7);
    reverb->set("predelay_ms", 6);
    reverb->set("damping", 0.55);
    reverb->set("low_cut", 120);
    // Fully wet because the dry sound already has its own close file, and the two are mixed at
    // playback.
    reverb->set("mix", 1.0);
  }
  const fs::path folder = out_dir / "kits" / id;
  std::error_code ec;
  // Clears an earlier run's output: the pack takes every regular file in this folder, so a
  // leftover sample would end up in it.
  fs::remove_all(folder, ec);
  Json pads = Json::array();
  for (const Role& role : kRoles) {
    Json layers = Json::array();
    for (std::size_t li = 0; li < kLayers.size(); ++li) {
      Json rrs = Json::array();
      for (int rr = 0; rr < kRoundRobins; ++rr) {
        // Hits follow one another on one instance: the noise runs on, so no two are equal.
        drums->note_on(role.note, kLayers[li].velocity);
        const Channels close = run_until_silent(*drums, nullptr, 0);
        // The note, the name, the layer counted from 1 and the round robin as a letter: the second
        // hit of the closed hat's middle layer is "samples/42-closed-hat-v2-b". The same stem
        // names the file on disk and, relative to the kit folder, in kit.json.
        const std::string stem = "samples/" + std::to_string(role.note) + "-" + slug(role.name) + "-v" +
                                 std::to_string(li + 1) + "-" + static_cast<char>('a' + rr);
        Json files = Json::object();
        files["close"] = stem + "-close.flac";
        if (auto fault = encode_flac((folder / (stem + "-close.flac")).string(), close, 48000)) return *fault;
        if (room) {
          // The reverb hears the close hit just rendered, and skipping its latency keeps the room
          // file lined up with the close one.
          const Channels wet = run_until_silent(*reverb, &close, reverb->latency());
          files["room"] = stem + "-room.flac";
          if (auto fault = encode_flac((folder / (stem + "-room.flac")).string(), wet, 48000)) return *fault;
        }
        rrs.push_back(Json{{"files", files}});
      }
      layers.push_back(Json{{"vel", {kLayers[li].low, kLayers[li].high}}, {"rr", rrs}});
    }
    Json pad{{"note", role.note}, {"name", role.name}};
    // The closed and open hat get the same group and choke number; the other pads have neither
    // key.
    if (std::string_view(role.key) == "hat" || std::string_view(role.key) == "open_hat") {
      pad["group"] = "hats";
      pad["choke"] = 1;
    }
    pad["layers"] = layers;
    pads.push_back(pad);
  }
  const std::string about = std::string("The ") + c.word + " character of Brovane's basic drum kit, " + c.about +
                            ". Every hit was rendered by the kit's own synthesis at 48 kHz, three velocities" +
                            " and two round robins per pad" + (room ? ", with a room microphone from Brovane's reverb." : ".");
  const std::string credit = "Synthesized by Brovane (plughost kitgen)";
  const std::string licence = "Brovane factory kit licence (LICENSE.txt)";
  Json tags = Json::array({slug(c.word), "synthesized", "drum-machine"});
  Json kit{{"format", 1},        {"id", id},          {"name", name},     {"category", "electronic"},
           {"tags", tags},       {"about", about},    {"license", licence}, {"credit", credit},
           {"source", "Brovane drum kit synthesis"}};
  kit["mics"] = room ? Json::array({"close", "room"}) : Json::array({"close"});
  kit["level_db"] = 0.0;
  kit["pads"] = pads;
  // The default mix and the named mixes refer to the room microphone, so they are written only for
  // the kit that has one.
  if (room) {
    kit["mix"] = Json{{"room", {{"level_db", -9.0}}}};
    kit["mixes"] = Json::array(
        {Json{{"name", "Tight"}, {"about", "the close microphone alone"}, {"mics", {{"room", {{"mute", 1.0}}}}}},
         Json{{"name", "Roomy"},
              {"about", "the room microphone up, the close one down"},
              {"mics", {{"close", {{"level_db", -3.0}}}, {"room", {{"level_db", -2.0}}}}}}});
  }
  // Both files have to be in the folder before it is walked below, or they would be absent from
  // the pack.
  if (!write_bytes(folder / "kit.json", pretty(kit)) || !write_bytes(folder / "LICENSE.txt", kLicence)) {
    return "cannot write " + folder.string();
  }
  // The pack: the kit folder's files at the archive's root, in name order.
  std::vector<ZipFile> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    auto bytes = read_bytes(e.path());
    if (!bytes) return "cannot read " + e.path().string();
    files.push_back({fs::relative(e.path(), folder).generic_string(), std::move(*bytes)});
  }
  // A directory is walked in no fixed order; sorting gives the archive a stable order, so equal
  // files give equal bytes and the same checksum.
  std::sort(files.begin(), files.end(), [](const ZipFile& a, const ZipFile& b) { return a.name < b.name; });
  const std::string zip = make_zip(files);
  if (!write_bytes(out_dir / "packs" / (id + ".zip"), zip)) return "cannot write the pack of " + id;
  // The index entry repeats the kit's descriptive fields; the size and SHA-256 are those of the
  // finished zip, not of the folder.
  return Json{{"id", id},         {"name", name},   {"category", "electronic"}, {"tags", tags},
              {"about", about},   {"license", licence}, {"credit", credit},        {"bytes", zip.size()},
              {"sha256", sha256_hex(zip)}};
}

}  // namespace kitgen_detail

// Arguments may come in any order: the two options take the next argument as their path, and the
// first other one that does not start with "--" is the output folder. Returns 2 for wrong usage, 1
// when a kit or the index fails and 0 when everything was written.
int run_kitgen(std::span<const std::string> args) {
  using namespace kitgen_detail;
  std::string out, drums, reverb;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option given last, without a path after it, fails this test and is reported below as
    // unknown.
    if ((args[i] == "--drums" || args[i] == "--reverb") && i + 1 < args.size()) {
      (args[i] == "--drums" ? drums : reverb) = args[i + 1];
      ++i;
    } else if (out.empty() && !args[i].starts_with("--")) {
      out = args[i];
    } else {
      std::cerr << "plughost kitgen: unknown argument " << args[i] << "\n" << kUsage;
      return 2;
    }
  }
  if (out.empty() || drums.empty() || reverb.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  Json index = Json::array();
  for (std::size_t k = 0; k < kCharacters.size(); ++k) {
    auto entry = render_kit(k, out, drums, reverb);
    if (auto* e = std::get_if<std::string>(&entry)) {
      std::cerr << "plughost kitgen: " << *e << "\n";
      // The first kit that fails ends the run before the index is written; kits finished earlier
      // stay on disk.
      return 1;
    }
    index.push_back(std::move(std::get<Json>(entry)));
  }
  // Written last, so the entries in it describe packs that are already in the same folder.
  if (!write_bytes(fs::path(out) / "packs" / "index.json", pretty(index))) {
    std::cerr << "plughost kitgen: cannot write the pack index\n";
    return 1;
  }
  std::cout << "kitgen: " << index.size() << " kits in " << out << "\n";
  return 0;
}

}  // namespace brovane::plughost

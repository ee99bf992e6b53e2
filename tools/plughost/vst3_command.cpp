// plughost vst3 info|render|state|validate BUNDLE.vst3: what a VST3 host sees of a bundle,
// a render through it, its saved state, and a validation battery.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "tools/plughost/audio_file.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/note_spans.hpp"
#include "tools/plughost/read_number.hpp"
#include "tools/plughost/rt_watch.hpp"
#include "tools/plughost/vst3_session.hpp"

namespace brovane::plughost {
namespace {

using nlohmann::ordered_json;
using vst3::host::narrow;

constexpr const char* kUsage =
    "usage: plughost vst3 info BUNDLE.vst3\n"
    "       plughost vst3 render BUNDLE.vst3 --in in.wav [--sidechain sc.wav] [--key-bus off] --out out.wav\n"
    "                            [--param [FRAME:]id=value ...] [--note KEY:VELOCITY:ON:OFF ...] [--block N]\n"
    "       plughost vst3 state save BUNDLE.vst3 OUT.state [--param id=value ...]\n"
    "       plughost vst3 state load BUNDLE.vst3 IN.state\n"
    "       plughost vst3 validate BUNDLE.vst3\n";

// Prints the reason itself and returns null, so callers only have to return exit code 1. A session
// that is returned has its instance already created.
std::unique_ptr<Vst3Session> open_session(const std::string& bundle) {
  auto s = Vst3Session::open(bundle);
  if (auto* error = std::get_if<std::string>(&s)) {
    std::cerr << "plughost: " << *error << "\n";
    return nullptr;
  }
  auto session = std::move(std::get<std::unique_ptr<Vst3Session>>(s));
  if (!session->create()) {
    std::cerr << "plughost: the factory made no instance of its first class\n";
    return nullptr;
  }
  return session;
}

// Lists each parameter with its present value, not only its default. All values are in VST3's
// normalised range, and the text is the controller's own wording for the present value.
ordered_json params_json(Vst3Session& s) {
  ordered_json list = ordered_json::array();
  for (vst3::int32 i = 0; i < s.controller->getParameterCount(); ++i) {
    vst3::ParameterInfo info{};
    // A parameter whose info cannot be read is left out, so the list can be shorter than the
    // controller's count.
    if (s.controller->getParameterInfo(i, info) != vst3::kResultOk) continue;
    // Zeroed first, so a failed conversion gives an empty text instead of stale characters.
    vst3::String128 text{};
    s.controller->getParamStringByValue(info.id, s.controller->getParamNormalized(info.id), text);
    list.push_back({{"id", info.id},
                    {"title", narrow(info.title)},
                    {"units", narrow(info.units)},
                    {"step_count", info.stepCount},
                    {"default", info.defaultNormalizedValue},
                    {"flags", info.flags},
                    {"value", s.controller->getParamNormalized(info.id)},
                    {"text", narrow(text)}});
  }
  return list;
}

// Walks audio before event buses and inputs before outputs, so the position in the list is not the
// bus index within its own kind.
ordered_json buses_json(Vst3Session& s) {
  ordered_json out = ordered_json::array();
  for (vst3::MediaType type : {vst3::kAudio, vst3::kEvent})
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput})
      for (vst3::int32 i = 0; i < s.component->getBusCount(type, dir); ++i) {
        vst3::BusInfo bus{};
        if (s.component->getBusInfo(type, dir, i, bus) != vst3::kResultOk) continue;
        out.push_back({{"media", type == vst3::kAudio ? "audio" : "event"},
                       {"direction", dir == vst3::kInput ? "input" : "output"},
                       {"name", narrow(bus.name)},
                       {"channels", bus.channelCount},
                       {"type", bus.busType == vst3::kMain ? "main" : "aux"},
                       {"default_active", (bus.flags & vst3::kDefaultActive) != 0}});
      }
  return out;
}

int run_info_vst3(const std::string& bundle) {
  auto s = open_session(bundle);
  if (!s) return 1;
  // Zeroed, so the strings print as empty if the factory gives no info.
  vst3::PFactoryInfo f{};
  s->factory()->getFactoryInfo(&f);
  ordered_json classes = ordered_json::array();
  for (vst3::int32 i = 0; i < s->factory()->countClasses(); ++i) {
    vst3::PClassInfo c{};
    if (s->factory()->getClassInfo(i, &c) != vst3::kResultOk) continue;
    ordered_json entry = {{"cid", vst3::host::id_hex(c.cid)},
                          {"category", c.category},
                          {"name", c.name},
                          {"cardinality", c.cardinality}};
    // The session holds one class_info, which is matched with the first class; the other classes
    // get only the basic fields.
    if (i == 0) {
      entry["sub_categories"] = s->class_info.subCategories;
      entry["vendor"] = s->class_info.vendor;
      entry["version"] = s->class_info.version;
      entry["sdk_version"] = s->class_info.sdkVersion;
    }
    classes.push_back(entry);
  }
  ordered_json out = {{"library", bundle},
                      {"factory", {{"vendor", f.vendor}, {"url", f.url}, {"email", f.email}, {"flags", f.flags}}},
                      {"classes", classes},
                      {"buses", buses_json(*s)},
                      {"parameters", params_json(*s)},
                      {"latency", s->processor->getLatencySamples()},
                      {"tail", s->processor->getTailSamples()}};
  std::cout << out.dump(2) << "\n";
  return 0;
}

// Lets a mono file feed both sides: asking for channel 1 of a one-channel file returns channel 0.
// A file without channels makes at() throw.
std::vector<float> channel_or_first(const Audio& a, std::size_t c) {
  return a.channels.size() > c ? a.channels[c] : a.channels.at(0);
}

// Reads all options and files before the bundle is opened, then feeds the input through the
// plug-in block by block and writes a stereo file of the same length. Returns 2 for arguments it
// cannot use and 1 when a file or the plug-in fails.
int run_render_vst3(std::span<const std::string> args) {
  std::string bundle = args.empty() ? "" : args[0];
  std::string in_path, key_path, out_path;
  std::vector<std::string> params;
  std::vector<NoteSpan> notes;
  int block = 512;
  bool key_bus = true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option given last without its value matches no branch below and ends in the usage text.
    const bool has_value = i + 1 < args.size();
    if (a == "--in" && has_value) in_path = args[++i];
    else if (a == "--sidechain" && has_value) key_path = args[++i];
    else if (a == "--out" && has_value) out_path = args[++i];
    else if (a == "--param" && has_value) params.push_back(args[++i]);
    else if (a == "--key-bus" && has_value) key_bus = args[++i] != "off";
    else if (a == "--note" && has_value) {
      const auto note = read_note(args[++i]);
      if (!note) {
        // args[i] is already the note text here, because read_note was passed args[++i].
        std::cerr << "plughost: " << kNoteSyntax << args[i] << "\n";
        return 2;
      }
      notes.push_back(*note);
    }
    else if (a == "--block" && has_value) {
      const auto n = read_number<int>(args[++i]);
      if (!n || *n < 1 || *n > 8192) {
        std::cerr << "plughost: --block takes 1 .. 8192\n";
        return 2;
      }
      block = *n;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (bundle.empty() || in_path.empty() || out_path.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  auto read = read_audio(in_path);
  if (auto* e = std::get_if<std::string>(&read)) {
    std::cerr << "plughost: " << *e << "\n";
    return 1;
  }
  const Audio in = std::get<Audio>(read);
  Audio key;
  if (!key_path.empty()) {
    auto k = read_audio(key_path);
    if (auto* e = std::get_if<std::string>(&k)) {
      std::cerr << "plughost: " << *e << "\n";
      return 1;
    }
    key = std::get<Audio>(k);
  }
  // Has to come before the parameters are parsed, since parse_vst3_point takes the session.
  auto s = open_session(bundle);
  if (!s) return 1;
  std::vector<Vst3Point> points;
  for (const std::string& p : params) {
    std::string error;
    auto point = parse_vst3_point(*s, p, error);
    if (!point) {
      std::cerr << "plughost: " << error << "\n";
      return 2;
    }
    points.push_back(*point);
  }
  // Checked before activation, so notes that have nowhere to go are an error and not a silent
  // render without them.
  if (!notes.empty() && s->component->getBusCount(vst3::kEvent, vst3::kInput) < 1) {
    std::cerr << "plughost: " << bundle << " has no event input\n";
    return 1;
  }
  // The key bus is made active only if a sidechain file was given and --key-bus is not off.
  if (!s->activate(in.rate, block, key_bus && !key_path.empty())) {
    std::cerr << "plughost: the plug-in did not activate\n";
    return 1;
  }
  const std::size_t frames = in.frames();
  std::vector<float> l = channel_or_first(in, 0), r = channel_or_first(in, 1);
  // The key signal is fitted to the input's length: a shorter one is followed by silence and a
  // longer one is cut, so the pointers taken per block stay inside the buffers.
  std::vector<float> kl(frames, 0.0f), kr(frames, 0.0f);
  if (!key.channels.empty()) {
    auto a = channel_or_first(key, 0), b = channel_or_first(key, 1);
    std::copy_n(a.begin(), std::min(a.size(), frames), kl.begin());
    std::copy_n(b.begin(), std::min(b.size(), frames), kr.begin());
  }
  Audio out;
  out.rate = in.rate;
  // Output frame n is what the plug-in wrote for input frame n. Latency is reported at the end but
  // not removed, and no tail is rendered past the input.
  out.channels.assign(2, std::vector<float>(frames, 0.0f));
  const std::vector<NoteEdge> edges = note_edges(notes, in.rate);
  std::size_t next_edge = 0;
  for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block)) {
    // The last block takes what is left: 1000 frames in blocks of 512 run as 512 and 488.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - at));
    // The list belongs to the session, so last block's notes would be sent again without this.
    s->events_in.clear();
    // Sends each edge once, in the block that contains it, and relies on edges being in frame
    // order. Edges at or past the end of the input are never sent.
    for (; next_edge < edges.size() && edges[next_edge].frame < at + static_cast<std::size_t>(n); ++next_edge) {
      const NoteEdge& k = edges[next_edge];
      vst3::Event e{};
      // Offsets count from the start of the block: an edge at frame 1100 in the block that starts
      // at 1024 gets 76.
      e.sampleOffset = static_cast<vst3::int32>(k.frame - at);
      if (k.on()) {
        e.type = vst3::kNoteOnEvent;
        // Velocity goes from the 0..127 scale to VST3's 0..1, so 127 becomes 1.0 and 64 about
        // 0.504. The closing -1 means no note id, so the note off below is paired by channel and
        // pitch.
        e.noteOn = {0, static_cast<vst3::int16>(k.key), 0.0f, static_cast<float>(k.velocity / 127.0), 0, -1};
      } else {
        e.type = vst3::kNoteOffEvent;
        e.noteOff = {0, static_cast<vst3::int16>(k.key), 0.0f, -1, 0.0f};
      }
      s->events_in.addEvent(e);
    }
    std::vector<const float*> ins = {l.data() + at, r.data() + at};
    std::vector<const float*> keys;
    // Depends on the file alone: with --key-bus off the key buffers are still handed over although
    // the bus was not activated.
    if (!key_path.empty()) keys = {kl.data() + at, kr.data() + at};
    std::vector<float*> outs = {out.channels[0].data() + at, out.channels[1].data() + at};
    // Every block gets the full list of points together with its own start frame.
    if (s->run_block(ins, keys, outs, n, static_cast<std::int64_t>(at), points) != vst3::kResultOk) {
      std::cerr << "plughost: process failed at frame " << at << "\n";
      return 1;
    }
    // The timers get their turn between blocks because nothing else in this loop runs them.
    s->run_loop.fire_timers();
  }
  s->deactivate();
  // write_wav returns an empty string on success and the error text otherwise.
  if (const std::string e = write_wav(out_path, out); !e.empty()) {
    std::cerr << "plughost: " << e << "\n";
    return 1;
  }
  const Levels li = measure(in), lo = measure(out);
  ordered_json report = {{"frames", frames},
                         {"input", {{"peak_dbfs", li.peak_dbfs}, {"rms_dbfs", li.rms_dbfs}}},
                         {"output", {{"peak_dbfs", lo.peak_dbfs}, {"rms_dbfs", lo.rms_dbfs}}},
                         {"latency", s->processor->getLatencySamples()}};
  std::cout << report.dump(2) << "\n";
  return 0;
}

// Here args[0] is save or load, args[1] the bundle and args[2] the state file. Saving sets the
// parameters, then reads the component's state; loading gives the file to the component and then
// to the controller, and prints the resulting parameters.
int run_state_vst3(std::span<const std::string> args) {
  if (args.size() < 3 || (args[0] != "save" && args[0] != "load")) {
    std::cerr << kUsage;
    return 2;
  }
  auto s = open_session(args[1]);
  if (!s) return 1;
  if (args[0] == "save") {
    std::vector<Vst3Point> points;
    // Starts after the file name and steps over option and value together.
    for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
      if (args[i] != "--param") {
        std::cerr << kUsage;
        return 2;
      }
      std::string error;
      auto p = parse_vst3_point(*s, args[i + 1], error);
      if (!p) {
        std::cerr << "plughost: " << error << "\n";
        return 2;
      }
      // The values are set on the controller but the state is read from the component, so they
      // reach the file only if the plug-in shares them between the two.
      s->controller->setParamNormalized(p->id, p->normalized);
    }
    vst3::host::MemoryStream stream;
    if (s->component->getState(&stream) != vst3::kResultOk) {
      std::cerr << "plughost: getState failed\n";
      return 1;
    }
    // Opened only after getState has succeeded, because opening cuts an existing file to nothing.
    std::ofstream file(args[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(stream.bytes().data()), static_cast<std::streamsize>(stream.bytes().size()));
    if (!file) {
      std::cerr << "plughost: cannot write " << args[2] << "\n";
      return 1;
    }
    std::cout << ordered_json{{"bytes", stream.bytes().size()}}.dump(2) << "\n";
    return 0;
  }
  std::ifstream file(args[2], std::ios::binary);
  if (!file) {
    std::cerr << "plughost: cannot read " << args[2] << "\n";
    return 1;
  }
  // The extra parentheses keep the compiler from reading this as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  vst3::host::MemoryStream stream(bytes);
  if (s->component->setState(&stream) != vst3::kResultOk) {
    std::cerr << "plughost: the plug-in refused the state\n";
    return 1;
  }
  // setState has read the stream forward, so the controller would otherwise start where the
  // component stopped.
  stream.rewind();
  // VST3 hosts pass the component's state on to the controller this way, so that the values
  // printed below come from the loaded state.
  s->controller->setComponentState(&stream);
  std::cout << ordered_json{{"parameters", params_json(*s)}}.dump(2) << "\n";
  return 0;
}

// ---- validate ----

struct Check {
  const char* name;
  // Text that starts with kSkip counts as a skip, and other text is the reason for a failure.
  // Checks that need an instance call create() themselves.
  std::function<std::string(Vst3Session&)> run;  // empty: pass
};

// A device that refuses activation (no processor yet) skips the processing checks.
constexpr const char* kSkip = "skip: ";
// Begins with kSkip, so run_validate_vst3 counts it neither as passed nor as failed.
const std::string kRefused = std::string(kSkip) + "the plug-in does not activate";

// Runs blocks of many sizes through one activation and checks that each succeeds and fills the
// output. With watch set, it also fails on any allocation, free or lock during a block.
std::string check_process_blocks(Vst3Session& s, bool watch) {
  if (!s.create()) return "no instance";
  if (!s.activate(48000.0, 4096, true)) return kRefused;
  // All buffers hold the activated maximum of 4096 frames, the largest size tried below.
  std::vector<float> l(4096, 0.25f), r(4096, -0.25f), kl(4096, 0.5f), kr(4096, 0.5f), ol(4096), orr(4096);
  const std::vector<const float*> ins = {l.data(), r.data()}, keys = {kl.data(), kr.data()};
  const std::vector<float*> outs = {ol.data(), orr.data()};
  const std::vector<Vst3Point> none;
  // A note effect without audio buses has no output to check.
  const bool audio_out = s.component->getBusCount(vst3::kAudio, vst3::kOutput) > 0;
  // Mixes odd sizes, sizes on both sides of 256, the full maximum and an empty block. The 3 at the
  // end shows that processing still works after the empty one.
  for (int frames : {1, 2, 7, 16, 64, 255, 256, 1000, 4096, 0, 3}) {
    // NaN marks samples as untouched. Any left in the first frames samples means the plug-in did
    // not write them; a NaN or infinity it wrote itself is reported the same way.
    std::fill(ol.begin(), ol.end(), NAN);
    std::fill(orr.begin(), orr.end(), NAN);
    vst3::tresult result;
    RtCounts counts;
    {
      // The watch covers run_block alone, so the strings built for messages are not counted.
      // Anything run_block allocates on the host's side would be.
      RtWatch w;
      result = s.run_block(ins, keys, outs, frames, 0, none);
      counts = w.counts();
    }
    if (result != vst3::kResultOk) return "process failed at " + std::to_string(frames) + " frames";
    if (watch && !counts.clean())
      return std::to_string(frames) + " frames: " + std::to_string(counts.allocations) + " allocations, " +
             std::to_string(counts.frees) + " frees, " + std::to_string(counts.locks) + " locks" +
             (counts.first_lock ? std::string(" (") + counts.first_lock + ")" : "");
    // Looks only at the frames asked for, since the rest of the buffer still holds NaN. An empty
    // block has nothing to look at.
    for (int i = 0; audio_out && i < frames; ++i)
      if (!std::isfinite(ol[static_cast<std::size_t>(i)]) || !std::isfinite(orr[static_cast<std::size_t>(i)]))
        return "output not written at " + std::to_string(frames) + " frames";
  }
  // The early returns above skip this; run_validate_vst3 destroys the instance after every check
  // either way.
  s.deactivate();
  return "";
}

const Check kChecks[] = {
    {"factory-info",
     [](Vst3Session& s) -> std::string {
       vst3::PFactoryInfo f{};
       if (s.factory()->getFactoryInfo(&f) != vst3::kResultOk) return "getFactoryInfo failed";
       if (!*f.vendor) return "no vendor";
       return "";
     }},
    {"class-info",
     [](Vst3Session& s) -> std::string {
       if (s.factory()->countClasses() < 1) return "no class";
       if (std::strcmp(s.class_info.category, "Audio Module Class") != 0) return "category " + std::string(s.class_info.category);
       if (!*s.class_info.subCategories) return "no sub-categories";
       return "";
     }},
    {"foreign-class-id",
     [](Vst3Session& s) -> std::string {
       char cid[16];
       std::memcpy(cid, s.class_info.cid, 16);
       // The XOR always changes the first byte, so the id can never equal that of the class it was
       // copied from.
       cid[0] = static_cast<char>(cid[0] ^ 0x55);
       // Starts as a pointer that is not null, so a factory that refuses but forgets to clear the
       // result is caught as well.
       void* obj = reinterpret_cast<void*>(1);
       const vst3::tresult r = s.factory()->createInstance(cid, vst3::IComponent::iid.bytes, &obj);
       if (r == vst3::kResultOk || obj) return "an object for a foreign class id";
       return "";
     }},
    {"interfaces",
     [](Vst3Session& s) -> std::string {
       if (!s.create()) return "no instance";
       for (const vst3::Tuid* id : {&vst3::IComponent::iid, &vst3::IAudioProcessor::iid, &vst3::IEditController::iid}) {
         void* face = nullptr;
         if (s.component->queryInterface(id->bytes, &face) != vst3::kResultOk || !face) return "an interface is missing";
         // A successful queryInterface adds a reference; without this release the instance would
         // outlive its session's destroy.
         static_cast<vst3::FUnknown*>(face)->release();
       }
       // IPlugFrame is implemented by hosts, so a component should not offer it. The pointer again
       // starts as not null, to check that a refusal clears it.
       void* none = reinterpret_cast<void*>(1);
       if (s.component->queryInterface(vst3::IPlugFrame::iid.bytes, &none) != vst3::kNoInterface || none)
         return "answers an interface it does not have";
       return "";
     }},
    {"buses",
     [](Vst3Session& s) -> std::string {
       if (!s.create()) return "no instance";
       // Either kind of output will do, so a note effect with only an event output passes.
       if (s.component->getBusCount(vst3::kAudio, vst3::kOutput) < 1 &&
           s.component->getBusCount(vst3::kEvent, vst3::kOutput) < 1)
         return "no output bus";
       for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput})
         for (vst3::int32 i = 0; i < s.component->getBusCount(vst3::kAudio, dir); ++i) {
           vst3::BusInfo bus{};
           if (s.component->getBusInfo(vst3::kAudio, dir, i, bus) != vst3::kResultOk) return "getBusInfo failed";
           // Compares two truths: bus 0 must be main and every later bus must not be. An aux bus
           // at 0 fails, and so does a second main bus at 1.
           if ((bus.busType == vst3::kMain) != (i == 0)) return "main buses must come first";
         }
       return "";
     }},
    {"parameters",
     [](Vst3Session& s) -> std::string {
       if (!s.create()) return "no instance";
       for (vst3::int32 i = 0; i < s.controller->getParameterCount(); ++i) {
         vst3::ParameterInfo info{};
         if (s.controller->getParameterInfo(i, info) != vst3::kResultOk) return "getParameterInfo failed";
         // VST3 keeps parameter ids with the top bit set for the host's own use, so a plug-in's
         // ids must stay below 0x80000000.
         if (info.id & 0x80000000u) return "an id in the hosts' half";
         if (info.defaultNormalizedValue < 0.0 || info.defaultNormalizedValue > 1.0) return "default outside 0..1";
         vst3::String128 text{};
         if (s.controller->getParamStringByValue(info.id, info.defaultNormalizedValue, text) != vst3::kResultOk)
           return "no text for " + narrow(info.title);
         // Outside 0..1, so a controller that reports success without writing a value is at least
         // 1 away from any default and fails for a stepped parameter.
         vst3::ParamValue back = -1;
         // Only stepped parameters have to read back exactly, because the text of a continuous one
         // may be rounded. With a step count of 4 the steps lie 0.25 apart, far more than the
         // tolerance. A controller that cannot parse its text is not failed.
         if (s.controller->getParamValueByString(info.id, text, back) == vst3::kResultOk && info.stepCount > 0 &&
             std::fabs(back - info.defaultNormalizedValue) > 1e-9)
           return "the text of " + narrow(info.title) + " reads back as another step";
       }
       return "";
     }},
    {"state-round-trip",
     [](Vst3Session& s) -> std::string {
       if (!s.create()) return "no instance";
       vst3::host::MemoryStream a;
       if (s.component->getState(&a) != vst3::kResultOk) return "getState failed";
       // The bytes go into a newly created instance, so a match cannot come from values the first
       // one still held.
       if (!s.create()) return "no second instance";
       vst3::host::MemoryStream in(a.bytes());
       // Makes the stream hand out at most 17 bytes per read, so a plug-in that expects everything
       // from a single read fails here.
       in.read_piece = 17;
       if (s.component->setState(&in) != vst3::kResultOk) return "setState refused its own bytes";
       vst3::host::MemoryStream b;
       s.component->getState(&b);
       if (a.bytes() != b.bytes()) return "the bytes differ after a round trip";
       vst3::host::MemoryStream empty;
       // The instance has just loaded a good state, and must still refuse one with no bytes.
       if (s.component->setState(&empty) == vst3::kResultOk) return "an empty state was accepted";
       vst3::host::MemoryStream short_write;
       short_write.write_limit = 3;
       // A plug-in whose state is empty writes nothing and so cannot notice the limit; it is let
       // through.
       if (!a.bytes().empty() && s.component->getState(&short_write) == vst3::kResultOk)
         return "a short write reported success";
       return "";
     }},
    {"process-blocks", [](Vst3Session& s) { return check_process_blocks(s, false); }},
    {"process-realtime",
     [](Vst3Session& s) -> std::string {
       // Where malloc is not counted a pass would claim more than was measured, so the check is
       // skipped.
       if (!rt_watch_counts_malloc()) return std::string(kSkip) + "allocations are not counted in this build";
       return check_process_blocks(s, true);
     }},
    {"latency-tail",
     [](Vst3Session& s) -> std::string {
       if (!s.create()) return "no instance";
       // Both getters are called while the plug-in is active, but their values are not judged; the
       // check only shows that the calls return.
       if (!s.activate(48000.0, 512, false)) return kRefused;
       (void)s.processor->getLatencySamples();
       (void)s.processor->getTailSamples();
       s.deactivate();
       return "";
     }},
    {"release-destroys",
     [](Vst3Session& s) -> std::string {
       if (!s.create()) return "no instance";
       vst3::FUnknown* extra = nullptr;
       s.component->queryInterface(vst3::FUnknown::iid.bytes, reinterpret_cast<void**>(&extra));
       if (!extra) return "no FUnknown";
       // release() returns the references that remain. The session still holds its own, so 0 would
       // mean the object is gone while s.component still points to it.
       const vst3::uint32 left = extra->release();
       if (left == 0) return "released too early";
       s.destroy();
       return "";
     }},
};

// Runs every check on one open session, in table order. A failure does not stop the rest, and the
// exit code is 0 only when none failed.
int run_validate_vst3(const std::string& bundle) {
  auto opened = Vst3Session::open(bundle);
  if (auto* error = std::get_if<std::string>(&opened)) {
    // Goes to standard output in the same form as the results below, so a bundle that does not
    // load still gives a result line and a total.
    std::cout << "load: fail: " << *error << "\n0 passed, 1 failed\n";
    return 1;
  }
  auto& s = *std::get<std::unique_ptr<Vst3Session>>(opened);
  int passed = 0, failed = 0;
  for (const Check& c : kChecks) {
    const std::string why = c.run(s);
    // Run after passes, skips and failures alike, so an instance that a check left active or half
    // used does not reach the next one.
    s.destroy();
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    if (why.rfind(kSkip, 0) == 0) {
      std::cout << c.name << ": " << why << "\n";
    } else if (why.empty()) {
      ++passed;
      std::cout << c.name << ": pass\n";
    } else {
      ++failed;
      std::cout << c.name << ": fail: " << why << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  // Skipped checks do not count against the bundle, so a plug-in that refuses to activate can
  // still return 0.
  return failed == 0 ? 0 : 1;
}

}  // namespace

int run_vst3(std::span<const std::string> args) {
  // Ensures that args[0] and args[1] exist for every branch below.
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& what = args[0];
  if (what == "info") return run_info_vst3(args[1]);
  // Drops the word render, so the bundle becomes args[0] in run_render_vst3; for state, the same
  // step leaves save or load in front.
  if (what == "render") return run_render_vst3(args.subspan(1));
  if (what == "state") return run_state_vst3(args.subspan(1));
  if (what == "validate") return run_validate_vst3(args[1]);
  std::cerr << kUsage;
  return 2;
}

}  // namespace brovane::plughost

// plughost render: a WAV file (and a sidechain) through a plug-in exactly as a host runs
// it: create, init, offline render mode, activate, start processing, process blocks with
// parameter events and a playing transport, serve main-thread callbacks, stop, deactivate,
// destroy. Writes the output WAV and reports levels.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/plughost/audio_file.hpp"
#include "tools/plughost/clap_events.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/read_number.hpp"
#include "tools/plughost/host.hpp"
#include "tools/plughost/note_spans.hpp"
#include "tools/plughost/plugin_file.hpp"

namespace brovane::plughost {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: plughost render FILE.clap (--in in.wav | --seconds LENGTH) [--sidechain sc.wav] --out out.wav\n"
    "                       [--param id=value ...] [--note KEY:VELOCITY:ON:OFF ...] [--rate 48000]\n"
    "                       [--block 512] [--report json|text] [--tempo 120] [--play 1|0]\n"
    "                       [--position SECONDS] [--loop START:END]\n"
    "  --note plays MIDI key KEY (0..127) at VELOCITY (1..127) from ON to OFF seconds on the\n"
    "  first note port (an instrument's, or an effect's that listens to notes beside --in);\n"
    "  --seconds renders that long from silence (an instrument needs no --in).\n"
    "  The transport plays (--play 0 stops it) at --tempo from --position seconds; with --loop\n"
    "  the song position goes back to START on reaching END. A note effect (no audio output)\n"
    "  writes its output events to --out as JSON: [{\"frame\": F, \"bytes\": [status, data1, data2]}].\n";

// What the command line asked for. `rate` stays empty when not given, so that the input file's own
// rate can be used, and `seconds` being set means there is no input file.
struct Options {
  std::string plugin_path, in_path, sidechain_path, out_path;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<NoteSpan> notes;
  std::optional<double> seconds;
  std::optional<int> rate;
  std::uint32_t block = 512;
  bool text_report = false;
  double tempo = 120.0;
  bool playing = true;
  double position = 0.0;
  std::optional<std::pair<double, double>> loop;
};

// Returns the options, or a message that run_render prints above the usage. Repeating --param or
// --note adds to the list, while for the other options the last value given wins.
std::variant<Options, std::string> parse(std::span<const std::string> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Taking the value also moves `i` on, so the loop does not read it again as an argument of its
    // own.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--in" || a == "--sidechain" || a == "--out" || a == "--param" || a == "--rate" ||
        a == "--block" || a == "--report" || a == "--note" || a == "--seconds" || a == "--tempo" ||
        a == "--play" || a == "--position" || a == "--loop") {
      const auto v = value();
      if (!v) return a + " needs a value";
      if (a == "--in") o.in_path = *v;
      if (a == "--sidechain") o.sidechain_path = *v;
      if (a == "--out") o.out_path = *v;
      if (a == "--param") {
        // Split at the first equals sign, so the value may hold more of them: mode=a=b gives id
        // mode and text a=b. An empty id is refused, an empty value is passed on as text.
        const auto eq = v->find('=');
        if (eq == std::string::npos || eq == 0) return "--param takes id=value, not " + *v;
        o.params.emplace_back(v->substr(0, eq), v->substr(eq + 1));
      }
      if (a == "--note") {
        auto note = read_note(*v);
        if (!note) return kNoteSyntax + *v;
        o.notes.push_back(*note);
      }
      if (a == "--seconds") {
        o.seconds = read_number<double>(*v);
        // Written as a negated range test because from_chars also reads nan, for which every
        // comparison is false. A plain test for values outside the range would let it through. The
        // other decimal options are checked the same way.
        if (!o.seconds || !(*o.seconds > 0.0 && *o.seconds <= 3600.0)) return "--seconds takes a length up to 3600, not " + *v;
      }
      if (a == "--rate") {
        o.rate = read_number<int>(*v);
        if (!o.rate || *o.rate <= 0) return "--rate takes a positive whole number, not " + *v;
      }
      if (a == "--block") {
        const auto b = read_number<std::uint32_t>(*v);
        if (!b || *b == 0 || *b > 65536) return "--block takes 1 to 65536 frames, not " + *v;
        o.block = *b;
      }
      if (a == "--tempo") {
        const auto t = read_number<double>(*v);
        if (!t || !(*t > 0.0 && *t <= 1e6)) return "--tempo takes beats per minute above 0, not " + *v;
        o.tempo = *t;
      }
      if (a == "--play") {
        if (*v != "0" && *v != "1") return "--play takes 1 or 0, not " + *v;
        o.playing = *v == "1";
      }
      if (a == "--position") {
        const auto t = read_number<double>(*v);
        if (!t || !(*t >= 0.0 && *t <= 1e6)) return "--position takes seconds from 0, not " + *v;
        o.position = *t;
      }
      if (a == "--loop") {
        const auto colon = v->find(':');
        // Without a colon both ends stay empty and fail the test below. 2:6 gives start 2 and end
        // 6. END must lie above START, as the loop's length is later used as a divisor.
        const auto start = colon == std::string::npos ? std::nullopt : read_number<double>(v->substr(0, colon));
        const auto end = colon == std::string::npos ? std::nullopt : read_number<double>(v->substr(colon + 1));
        if (!start || !end || !(*start >= 0.0 && *end > *start && *end <= 1e6)) {
          return "--loop takes START:END seconds with START < END, not " + *v;
        }
        o.loop = std::pair{*start, *end};
      }
      if (a == "--report") {
        if (*v != "json" && *v != "text") return "--report takes json or text";
        o.text_report = *v == "text";
      }
    } else if (a.starts_with("--")) {
      return "unknown option " + a;
    } else if (o.plugin_path.empty()) {
      o.plugin_path = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  if (o.plugin_path.empty() || o.out_path.empty()) return "FILE.clap and --out are needed";
  // Exactly one of the two must be given: the sides are equal both when neither is there and when
  // both are.
  if (o.in_path.empty() == !o.seconds.has_value()) return "either --in or --seconds is needed";
  return o;
}

// Stereo copies of a file's channels, `frames` long (shorter files padded with silence).
std::vector<std::vector<float>> stereo(const Audio& a, std::size_t frames) {
  std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));
  for (std::size_t c = 0; c < 2; ++c) {
    // A mono file feeds both sides: for c = 1 the index is min(1, 0) = 0. Channels after the
    // second are not used. The audio must have at least one channel.
    const auto& src = a.channels[std::min(c, a.channels.size() - 1)];
    std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(std::min(frames, src.size())),
              out[c].begin());
  }
  return out;
}

// A note effect's output: each MIDI event at its frame of the render.
struct EventCollector {
  // Set by the render loop before each process call, since event times count from the start of the
  // block. With blocks of 512, an event at time 10 of the second block is recorded at frame 522.
  std::size_t block_start = 0;
  Json events = Json::array();
  // The list carries a pointer to this very object, so a collector must stay where it was made; a
  // copy's list would still fill the first one. Events other than MIDI are accepted but not
  // recorded.
  clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t* h) {
                              auto& self = *static_cast<EventCollector*>(l->ctx);
                              if (h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->type == CLAP_EVENT_MIDI) {
                                const auto* m = reinterpret_cast<const clap_event_midi_t*>(h);
                                self.events.push_back(Json{{"frame", self.block_start + h->time},
                                                           {"bytes", {m->data[0], m->data[1], m->data[2]}}});
                              }
                              return true;
                            }};
};

std::string fixed1(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  // to_chars writes no closing zero, so the string ends where it says it stopped.
  return std::string(buf, r.ptr);
}

// Two decimals for the JSON report: -12.346 becomes -1234.6, then -1235, then -12.35.
double rounded(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

// Returns 0 on success, 1 when a file or the plug-in fails, and 2 for a bad command line.
// Everything about the input that can be checked without the plug-in is checked before it is
// loaded.
int run_render(std::span<const std::string> args) {
  auto parsed = parse(args);
  if (auto* err = std::get_if<std::string>(&parsed)) {
    std::cerr << "plughost render: " << *err << "\n" << kUsage;
    return 2;
  }
  const Options& o = std::get<Options>(parsed);

  Audio input;
  if (o.seconds) {
    input.rate = o.rate.value_or(48000);
    // Silence stands in for the input file, so the rest of the render need not tell them apart:
    // 0.5 seconds at 48000 Hz are 24000 frames in each of two channels.
    input.channels.assign(2, std::vector<float>(static_cast<std::size_t>(std::llround(*o.seconds * input.rate)), 0.0f));
  } else {
    auto in_read = read_audio(o.in_path);
    if (auto* err = std::get_if<std::string>(&in_read)) {
      std::cerr << "plughost: " << *err << "\n";
      return 1;
    }
    input = std::move(std::get<Audio>(in_read));
  }
  // Without --rate the input's rate is used. With --seconds both come from the same option, so the
  // test below can only fail for a file.
  const int rate = o.rate.value_or(input.rate);
  if (rate != input.rate) {
    std::cerr << "plughost: " << o.in_path << " is " << input.rate << " Hz; rendering at " << rate
              << " Hz would need resampling\n";
    return 1;
  }
  std::optional<Audio> sidechain;
  if (!o.sidechain_path.empty()) {
    auto sc = read_audio(o.sidechain_path);
    if (auto* err = std::get_if<std::string>(&sc)) {
      std::cerr << "plughost: " << *err << "\n";
      return 1;
    }
    sidechain = std::move(std::get<Audio>(sc));
    if (sidechain->rate != rate) {
      std::cerr << "plughost: " << o.sidechain_path << " is " << sidechain->rate << " Hz, not " << rate << "\n";
      return 1;
    }
  }

  auto opened = PluginFile::open(o.plugin_path);
  if (auto* err = std::get_if<std::string>(&opened)) {
    std::cerr << "plughost: " << *err << "\n";
    return 1;
  }
  const PluginFile& file = std::get<PluginFile>(opened);
  // The order of declaration matters here: locals are destroyed in reverse, so the hosted plug-in
  // goes first, then the host record it was created with, and the library last.
  HostRecord host;
  auto created = HostedPlugin::create(file, host);
  if (auto* err = std::get_if<std::string>(&created)) {
    std::cerr << "plughost: " << *err << "\n";
    return 1;
  }
  HostedPlugin& plugin = std::get<HostedPlugin>(created);

  const auto* ports = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  // The second argument of count picks the direction, true for inputs and false for outputs. A
  // plug-in without the extension counts as having no audio ports.
  const std::uint32_t input_ports = ports ? ports->count(plugin.get(), true) : 0;
  const std::uint32_t output_ports = ports ? ports->count(plugin.get(), false) : 0;
  const auto* note_ports = plugin.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
  // No audio output but at least one note output. This decides further down where events go and
  // what is written to --out.
  const bool note_effect = output_ports == 0 && note_ports && note_ports->count(plugin.get(), false) > 0;
  if (output_ports == 0 && !note_effect) {
    std::cerr << "plughost: " << o.plugin_path << " has no audio output to render\n";
    return 1;
  }
  if (!o.notes.empty() && (!note_ports || note_ports->count(plugin.get(), true) == 0)) {
    std::cerr << "plughost: " << o.plugin_path << " has no note input\n";
    return 1;
  }
  // The second audio input port is the one fed with the sidechain.
  if (sidechain && input_ports < 2) {
    std::cerr << "plughost: " << o.plugin_path << " has no sidechain input\n";
    return 1;
  }

  // Parameter values, found and converted the way a host's text entry does.
  const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  // The values are only gathered here and reach the plug-in as events in the first block.
  EventList first_events;
  Json applied = Json::array();
  for (const auto& [name, text] : o.params) {
    const auto info = params ? find_param(plugin, name) : std::nullopt;
    if (!info) {
      std::cerr << "plughost: " << o.plugin_path << " has no parameter " << name << "\n";
      return 1;
    }
    double value = 0.0;
    if (!params->text_to_value(plugin.get(), info->id, text.c_str(), &value)) {
      std::cerr << "plughost: " << name << " cannot be " << text << "\n";
      return 1;
    }
    const clap_event_param_value_t e = param_value_event(info->id, value);
    first_events.add(e);
    // Zeroed so that it reads as an empty string if the plug-in writes nothing. The text shows how
    // the plug-in itself displays the value, which may differ from what was typed.
    char shown[256] = {};
    params->value_to_text(plugin.get(), info->id, value, shown, sizeof shown);
    applied.push_back(Json{{"id", info->id}, {"name", info->name}, {"value", value}, {"text", shown}});
  }

  // The extension is optional, and a plug-in without it is rendered all the same. The mode is set
  // before activation so that the plug-in can prepare for it.
  if (const auto* render = plugin.extension<clap_plugin_render_t>(CLAP_EXT_RENDER)) {
    render->set(plugin.get(), CLAP_RENDER_OFFLINE);
  }
  // The smallest block is given as 1 frame because the last block holds whatever is left over.
  if (!plugin.activate(rate, 1, o.block)) {
    std::cerr << "plughost: " << o.plugin_path << " could not be activated at " << rate << " Hz\n";
    return 1;
  }
  plugin.serve_main_thread(host);
  const auto* latency_ext = plugin.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  // Read after activation, since CLAP ties a plug-in's latency to its active state. Without the
  // extension it is taken as 0.
  const std::uint32_t latency = latency_ext ? latency_ext->get(plugin.get()) : 0;
  if (!plugin.start_processing()) {
    std::cerr << "plughost: " << o.plugin_path << " would not start processing\n";
    return 1;
  }

  // The rendered length covers the latency, which is cut from the front afterwards.
  const std::size_t frames = input.frames();
  // With 48000 input frames and a latency of 256, 48256 frames are processed. The 256 frames of
  // silence added to the input push the delayed end of the signal out.
  const std::size_t total = frames + latency;
  std::vector<std::vector<float>> main_in = stereo(input, total);
  // Without a sidechain file the second port gets silence, so a plug-in that has one still
  // receives valid buffers.
  std::vector<std::vector<float>> side_in =
      sidechain ? stereo(*sidechain, total) : std::vector<std::vector<float>>(2, std::vector<float>(total));
  std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0f));

  clap_audio_port_info_t out_info{};
  // The channel count comes from the first output port and is at least 1, because the copy below
  // uses out_channels - 1 as an index. It is 2 when there is no port or its info can't be read.
  const std::uint32_t out_channels = output_ports > 0 && ports->get(plugin.get(), 0, false, &out_info)
                                         ? std::max<std::uint32_t>(out_info.channel_count, 1)
                                         : 2;
  EventCollector collected;
  std::vector<std::vector<float>> out_block(out_channels, std::vector<float>(o.block));
  std::vector<float*> out_ptrs(out_channels);

  // Sorted by frame, which lets the loop walk the list once with `next_note` and never look back.
  const std::vector<NoteEdge> notes = note_edges(o.notes, rate);

  EventList block_events;
  std::size_t next_note = 0;
  for (std::size_t at = 0; at < total; at += o.block) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(o.block, total - at));
    block_events.events.clear();
    // Parameter values go in ahead of the notes, so a note at frame 0 comes after them in the
    // list.
    if (at == 0) block_events.events = first_events.events;
    // Takes the edges that fall before the end of this block and turns their frames into offsets
    // within it. With blocks of 512, an edge at frame 1000 goes into the second block at 1000 -
    // 512 = 488. Edges at or after `total` are not sent.
    for (; next_note < notes.size() && notes[next_note].frame < at + n; ++next_note) {
      const NoteEdge& k = notes[next_note];
      block_events.add(note_event(k.on() ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF,
                                  static_cast<std::uint32_t>(k.frame - at), k.key, k.velocity / 127.0));
    }
    // The inputs are read in place from the full-length copies, moved on by `at`, while the output
    // goes through a block buffer that is used again each time.
    float* in_ptrs[2][2] = {{main_in[0].data() + at, main_in[1].data() + at},
                            {side_in[0].data() + at, side_in[1].data() + at}};
    clap_audio_buffer_t inputs[2] = {{in_ptrs[0], nullptr, 2, 0, 0}, {in_ptrs[1], nullptr, 2, 0, 0}};
    for (std::uint32_t c = 0; c < out_channels; ++c) out_ptrs[c] = out_block[c].data();
    clap_audio_buffer_t output{out_ptrs.data(), nullptr, out_channels, 0, 0};

    // Worked out afresh from `at` for each block, so rounding errors don't add up over a long
    // render.
    double seconds = o.position + static_cast<double>(at) / rate;
    if (o.loop && seconds >= o.loop->second) {
      const double span = o.loop->second - o.loop->first;
      // Time past END is folded back by the loop's length. With --loop 2:6, a block at 7.5 seconds
      // gives 2 + fmod(1.5, 4) = 3.5. The position is only set at block starts, so the jump shows
      // in the first block that begins at or after END.
      seconds = o.loop->first + std::fmod(seconds - o.loop->second, span);
    }
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                      CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                      (o.playing ? CLAP_TRANSPORT_IS_PLAYING : 0u);
    transport.tempo = o.tempo;
    transport.song_pos_seconds = std::llround(seconds * static_cast<double>(CLAP_SECTIME_FACTOR));
    // Both positions are fixed-point integers, scaled by CLAP's factors. The tempo is constant
    // from the song's start, so 3.5 seconds at 120 are 3.5 * 120 / 60 = 7 beats.
    transport.song_pos_beats = std::llround(seconds * o.tempo / 60.0 * static_cast<double>(CLAP_BEATTIME_FACTOR));
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    clap_process_t p{};
    // Counts processed frames from 0 and, unlike the song position, does not jump with the loop.
    p.steady_time = static_cast<std::int64_t>(at);
    p.frames_count = n;
    p.transport = &transport;
    // Without ports the pointer is null and the count 0, so that the two agree.
    p.audio_inputs = input_ports ? inputs : nullptr;
    p.audio_inputs_count = std::min<std::uint32_t>(input_ports, 2);
    p.audio_outputs = output_ports ? &output : nullptr;
    p.audio_outputs_count = output_ports ? 1 : 0;
    p.in_events = &block_events.list;
    collected.block_start = at;
    p.out_events = note_effect ? &collected.list : &kDiscardOutput;
    // Only an error ends the render. Other statuses, such as a plug-in asking to sleep, are
    // ignored and the next block is processed as usual.
    if (plugin->process(plugin.get(), &p) == CLAP_PROCESS_ERROR) {
      std::cerr << "plughost: " << o.plugin_path << " failed to process at frame " << at << "\n";
      return 1;
    }
    for (std::size_t c = 0; c < 2; ++c) {
      // A mono output is copied to both sides, and channels after the second are left out. Only
      // the first `n` frames are taken, since a short last block leaves older samples behind them.
      const auto& src = out_block[std::min<std::size_t>(c, out_channels - 1)];
      std::copy(src.begin(), src.begin() + n, out[c].begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Callbacks are served between process calls, on the same thread, so they don't overlap with
    // processing.
    plugin.serve_main_thread(host);
  }
  // The reverse of the start: CLAP requires processing to stop before the plug-in is deactivated.
  plugin.stop_processing();
  plugin.deactivate();

  // A note effect ends here with its events as the output. Their frames count from the first
  // processed frame, and no latency is taken off.
  if (note_effect) {
    std::ofstream events_file(o.out_path);
    events_file << collected.events.dump() << "\n";
    if (!events_file) {
      std::cerr << "plughost: cannot write " << o.out_path << "\n";
      return 1;
    }
    if (o.text_report) {
      std::cout << collected.events.size() << " events\n";
      return 0;
    }
    Json report;
    report["file"] = o.plugin_path;
    report["rate"] = rate;
    report["block"] = o.block;
    report["frames"] = frames;
    report["params"] = std::move(applied);
    report["notes"] = o.notes.size();
    report["events"] = collected.events.size();
    std::cout << report.dump(2) << "\n";
    return 0;
  }

  Audio result;
  result.rate = rate;
  for (auto& ch : out) {
    // Cutting the first `latency` frames leaves `frames` of them, as long as the input and in step
    // with it.
    ch.erase(ch.begin(), ch.begin() + latency);
    result.channels.push_back(std::move(ch));
  }
  if (const std::string err = write_wav(o.out_path, result); !err.empty()) {
    std::cerr << "plughost: " << err << "\n";
    return 1;
  }

  // Measured after the cut, because the gain reduction compares input and output window by window
  // and needs them aligned in time.
  const Levels in_levels = measure(input), out_levels = measure(result);
  const Reduction gr = gain_reduction(input, result);
  if (o.text_report) {
    std::cout << "in  peak " << fixed1(in_levels.peak_dbfs) << " dBFS, loudness (rms) "
              << fixed1(in_levels.rms_dbfs) << " dBFS\nout peak " << fixed1(out_levels.peak_dbfs)
              << " dBFS, loudness (rms) " << fixed1(out_levels.rms_dbfs)
              << " dBFS\ngain reduction (out against in, 10 ms windows, make-up and mix included): max "
              << fixed1(gr.max_db) << " dB, mean " << fixed1(gr.mean_db) << " dB\n";
    return 0;
  }
  Json report;
  report["file"] = o.plugin_path;
  report["rate"] = rate;
  report["block"] = o.block;
  report["frames"] = frames;
  report["latency"] = latency;
  report["params"] = std::move(applied);
  report["notes"] = o.notes.size();
  report["input"] = {{"peak_dbfs", rounded(in_levels.peak_dbfs)}, {"rms_dbfs", rounded(in_levels.rms_dbfs)}};
  if (sidechain) {
    const Levels sc = measure(*sidechain);
    report["sidechain"] = {{"peak_dbfs", rounded(sc.peak_dbfs)}, {"rms_dbfs", rounded(sc.rms_dbfs)}};
  } else {
    report["sidechain"] = nullptr;
  }
  report["output"] = {{"peak_dbfs", rounded(out_levels.peak_dbfs)}, {"rms_dbfs", rounded(out_levels.rms_dbfs)}};
  report["gain_reduction_db"] = {{"max", rounded(gr.max_db)}, {"mean", rounded(gr.mean_db)}};
  // Names and value texts come from the plug-in and may not be valid UTF-8, on which a plain dump
  // would throw. Bad bytes are replaced instead, so the report still comes out.
  std::cout << report.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace brovane::plughost

// What the validation checks share: sessions, block runs and parameter helpers.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/plughost/host_identity.hpp"
#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {

// The opened file moves into the session, which then supplies it to every plug-in that instance
// makes; a string in the result is the reason opening failed.
std::variant<std::unique_ptr<Session>, std::string> Session::open(const std::string& path) {
  auto opened = PluginFile::open(path);
  if (auto* err = std::get_if<std::string>(&opened)) return *err;
  return std::unique_ptr<Session>(new Session(std::move(std::get<PluginFile>(opened))));
}

// The plug-in runs its audio calls on the session's audio thread, so the session has to outlive
// it.
std::variant<std::unique_ptr<CheckedPlugin>, std::string> Session::instance() {
  return CheckedPlugin::create(file_, audio_);
}

// A failure keeps its own reason, while a pass or a skip turns into a failure if the plug-in broke
// a host or locale rule along the way.
Outcome with_problem_of(CheckedPlugin& plugin, Outcome out) {
  if (out.verdict == Verdict::Fail) return out;
  if (const auto p = plugin.problem()) return Outcome::fail(*p);
  return out;
}

// Needs an activated plug-in, and returns the first fault or nothing. A return on a fault leaves
// processing started; deactivate or the plug-in's destructor stops it later.
std::optional<std::string> run_plan(CheckedPlugin& plugin, Rng& rng, const BlockPlan& plan,
                                    std::vector<float>* output) {
  const PortLayout layout = plugin.ports();
  AudioBuffers buffers(layout, plan.capacity, plan.in_place);
  OutputEvents out;
  InputEvents events;
  if (!plugin.start_processing()) return std::string("start_processing failed");
  for (std::uint32_t b = 0; b < plan.blocks; ++b) {
    // A plan may vary the block length, but never beyond the capacity the buffers were made for.
    const std::uint32_t frames = std::min(plan.frames_of ? plan.frames_of(b) : plan.capacity, plan.capacity);
    const clap_event_transport_t* transport = nullptr;
    events.clear();
    if (plan.prepare) plan.prepare(b, frames, events, transport);
    // The input is filled anew for every block, because an in-place call overwrites it with
    // output.
    buffers.fill(plan.signal, rng, frames);
    out.clear();
    // The steady time advances by the full capacity even after a shorter block, so it never runs
    // behind the frames played: with a capacity of 512, block 3 starts at 1536.
    const clap_process_t p = buffers.record(frames, transport, events.clap(), out.clap(),
                                            static_cast<std::int64_t>(b) * plan.capacity);
    const clap_process_status status = plugin.process(p);
    const std::string where = " (block " + std::to_string(b) + " of " + std::to_string(frames) + " frames, " +
                              signal_name(plan.signal) + ")";
    if (status == CLAP_PROCESS_ERROR) return "process returned CLAP_PROCESS_ERROR" + where;
    if (auto fault = buffers.check(frames)) return *fault + where;
    if (auto fault = out.check(frames)) return *fault + where;
    // Each block is appended channel after channel, so two channels of 4 frames add 8 floats and a
    // channel is not contiguous across blocks.
    if (output) {
      const std::vector<float> block = buffers.output(frames);
      output->insert(output->end(), block.begin(), block.end());
    }
    plugin.serve_main_thread();
  }
  plugin.stop_processing();
  return std::nullopt;
}

// Every block has the same length. The events in first are copied into block 0 only, and the
// pointer has to stay valid until the run ends.
std::optional<std::string> run_blocks(CheckedPlugin& plugin, Rng& rng, Signal signal, std::uint32_t frames,
                                      std::uint32_t blocks, const InputEvents* first, std::vector<float>* output) {
  BlockPlan plan;
  plan.capacity = frames;
  plan.blocks = blocks;
  plan.signal = signal;
  if (first) {
    plan.prepare = [first](std::uint32_t b, std::uint32_t, InputEvents& events, const clap_event_transport_t*&) {
      if (b != 0) return;
      for (std::uint32_t i = 0; i < first->clap()->size(first->clap()); ++i) {
        const clap_event_header_t* h = first->clap()->get(first->clap(), i);
        events.add_raw(h, h->size);
      }
    };
  }
  return run_plan(plugin, rng, plan, output);
}

// Returns nothing on success and the text for a failed or skipped check otherwise.
std::optional<std::string> activate_or_reason(CheckedPlugin& plugin, double rate, std::uint32_t max_frames) {
  if (plugin.activate(rate, 1, max_frames)) return std::nullopt;
  return "activation at " + number_text(rate) + " Hz for 1 to " + std::to_string(max_frames) + " frames was refused";
}

double random_value(const clap_param_info_t& info, Rng& rng) {
  double v = rng.range(info.min_value, info.max_value);
  // Rounding can step outside a range with fractional limits: at a maximum of 3.5, the value 3.5
  // rounds to 4 and is clamped back.
  if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::clamp(std::round(v), info.min_value, info.max_value);
  return v;
}

void random_values(const std::vector<clap_param_info_t>& infos, Rng& rng, InputEvents& events) {
  for (const auto& info : infos) events.param(0, info.id, random_value(info, rng));
}

// A value that can't be read becomes NaN instead of being left out, so the result stays index for
// index with infos.
std::vector<double> values_of(CheckedPlugin& plugin, const std::vector<clap_param_info_t>& infos) {
  std::vector<double> out;
  out.reserve(infos.size());
  for (const auto& info : infos) out.push_back(plugin.value(info.id).value_or(std::nan("")));
  return out;
}

// to_chars ignores the locale and writes the shortest text that reads back as the same double, so
// 0.1 stays "0.1" whatever a plug-in does to the locale. That text fits easily in 64 characters.
std::string number_text(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Vendor and URL both have to match the host's own; a missing descriptor or field counts as
// another vendor.
bool from_host_vendor(const CheckedPlugin& plugin) {
  const clap_plugin_descriptor_t* d = plugin.raw()->desc;
  return d && d->vendor && d->url && std::string_view(d->vendor) == kHostVendor &&
         std::string_view(d->url) == kHostUrl;
}

// Compares by position up to the shortest list. Two NaNs count as equal, so a parameter unreadable
// both times is no difference.
std::optional<std::string> first_value_difference(const std::vector<clap_param_info_t>& infos,
                                                  const std::vector<double>& expected,
                                                  const std::vector<double>& got) {
  for (std::size_t i = 0; i < infos.size() && i < expected.size() && i < got.size(); ++i) {
    const bool same = expected[i] == got[i] || (std::isnan(expected[i]) && std::isnan(got[i]));
    if (!same) {
      return "parameter " + bounded_text(infos[i].name, sizeof infos[i].name) + " (" + std::to_string(infos[i].id) +
             ") is " + number_text(got[i]) + ", expected " + number_text(expected[i]);
    }
  }
  return std::nullopt;
}

}  // namespace brovane::plughost::validate

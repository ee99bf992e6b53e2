// Everything a host learns about each of the 45 devices without activating it
// (descriptor, extensions offered, ports, tail, every parameter with its value texts
// at min, default and max, the saved state at defaults), compared line by line with
// the committed picture in host_view.golden. BROVANE_GOLDEN=1 rewrites the picture.
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/desc.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "tests/state/state_support.hpp"
#include "tests/support/plugin_harness.hpp"
#include "tests/support/temp_settings.hpp"

#ifndef BROVANE_HOST_VIEW_GOLDEN
#error "BROVANE_HOST_VIEW_GOLDEN names the committed host view picture"
#endif

namespace brovane {
namespace {

using testing::Instance;
using testing::TestHost;
using testing::TextSink;

std::string num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void describe_descriptor(std::ostream& out, const clap_plugin_descriptor_t& d) {
  out << "descriptor id=" << d.id << " name=" << d.name << " vendor=" << d.vendor
      << " url=" << d.url << " manual=" << d.manual_url << " support=" << d.support_url
      << " version=" << d.version << "\n  description=" << d.description << "\n  features=";
  for (const char* const* f = d.features; f && *f; ++f) out << *f << ";";
  out << "\n";
}

void describe_ports(std::ostream& out, const Instance& inst) {
  // An extension that isn't offered writes no lines here, so losing one changes the picture in
  // this part as well as in the extensions line.
  if (const auto* ports = inst.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS)) {
    // Inputs come before outputs, and port indices start again at 0 for each direction. The order
    // is part of the picture.
    for (bool input : {true, false}) {
      const std::uint32_t n = ports->count(inst.get(), input);
      for (std::uint32_t i = 0; i < n; ++i) {
        clap_audio_port_info_t info{};
        ports->get(inst.get(), i, input, &info);
        out << (input ? "audio in " : "audio out ") << info.id << " " << info.name << " flags="
            << info.flags << " channels=" << info.channel_count << " type=" << info.port_type
            << " pair=" << info.in_place_pair << "\n";
      }
    }
  }
  if (const auto* notes = inst.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS)) {
    for (bool input : {true, false}) {
      const std::uint32_t n = notes->count(inst.get(), input);
      for (std::uint32_t i = 0; i < n; ++i) {
        clap_note_port_info_t info{};
        notes->get(inst.get(), i, input, &info);
        out << (input ? "notes in " : "notes out ") << info.id << " " << info.name
            << " dialects=" << info.supported_dialects << " preferred=" << info.preferred_dialect
            << "\n";
      }
    }
  }
  if (const auto* tail = inst.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL)) {
    out << "tail " << tail->get(inst.get()) << "\n";
  }
}

void describe_params(std::ostream& out, const Instance& inst) {
  const auto* params = inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (!params) return;
  const std::uint32_t n = params->count(inst.get());
  out << "params " << n << "\n";
  for (std::uint32_t i = 0; i < n; ++i) {
    // The result of get_info isn't looked at. Zeroing the record means that a call which leaves it
    // untouched prints id 0 and empty names, not whatever was on the stack.
    clap_param_info_t info{};
    params->get_info(inst.get(), i, &info);
    out << "  " << info.id << " " << info.name << " [" << info.module << "] flags=" << info.flags
        << " " << num(info.min_value) << ".." << num(info.max_value) << " default "
        << num(info.default_value) << " :";
    // Where the default equals an end of the range, the same text simply appears twice.
    for (double v : {info.min_value, info.default_value, info.max_value}) {
      char text[256] = {};
      // value_to_text wants the parameter's id, while get_info above wants its position in the
      // list; the two numbers are not interchangeable. The zeroed buffer prints as '' if nothing
      // is written.
      params->value_to_text(inst.get(), info.id, v, text, sizeof text);
      out << " '" << text << "'";
    }
    out << "\n";
  }
}

std::string host_view() {
  std::ostringstream out;
  // The extensions line follows this order, so moving an entry changes the picture. The size must
  // match the entries: with fewer names than 12, the rest would be null pointers passed to
  // get_extension.
  constexpr std::array<const char*, 12> kExtensions = {
      CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS,        CLAP_EXT_STATE,
      CLAP_EXT_LATENCY,     CLAP_EXT_TAIL,       CLAP_EXT_RENDER,        CLAP_EXT_GUI,
      CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_THREAD_CHECK, CLAP_EXT_LOG};
  const auto rows = plugin_table();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A fresh host and instance for each row, so nothing carries over between devices. The host is
    // declared first because locals are destroyed in reverse order, and the instance must go while
    // its host still exists.
    TestHost host;
    Instance inst(rows[r].id, host.clap());
    out << "== " << rows[r].id << "\n";
    // Descriptors stand in table order, so the row number picks the right one.
    describe_descriptor(out, descriptor_list()[r]);
    out << "extensions";
    for (const char* ext : kExtensions) {
      if (inst->get_extension(inst.get(), ext)) out << " " << ext;
    }
    out << "\n";
    describe_ports(out, inst);
    describe_params(out, inst);
    if (const auto* state = inst.extension<clap_plugin_state_t>(CLAP_EXT_STATE)) {
      TextSink sink(1u << 30);
      state->save(inst.get(), sink.clap());
      out << "state " << sink.text() << "\n";
    }
  }
  return out.str();
}

// getline drops the newline, and a final newline adds no empty line, so texts with and without one
// give the same lines. A carriage return stays in its line and would show up as a difference.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HostView, EveryDeviceAsAHostSeesItMatchesThePicture) {
  // The drum machine's default state names the kits installed: none, here.
  const std::filesystem::path kits = brovane::testing::make_temp_dir("host-view-kits");
  // Must be set before host_view creates the drum machine, or the kits on the developer's machine
  // would end up in the picture.
  const brovane::testing::ScopedEnv kits_env("BROVANE_KITS_DIR", kits.string());
  const std::string now = host_view();
  // Removed as soon as the view is taken, because the skip and the assertions below leave the test
  // early and would leave the directory behind.
  std::filesystem::remove_all(kits);
  // Only the exact value "1" rewrites the picture; unset or "0" compares as usual.
  if (const char* g = std::getenv("BROVANE_GOLDEN"); g && std::string(g) == "1") {
    // Binary mode keeps the newlines as they are on every platform. The unnamed stream is closed
    // at the end of this statement, so the file is complete before the skip is reported.
    std::ofstream(BROVANE_HOST_VIEW_GOLDEN, std::ios::binary) << now;
    // Leaves the test as skipped, so a rewriting run can't be taken for a passed comparison.
    GTEST_SKIP() << "wrote " << BROVANE_HOST_VIEW_GOLDEN;
  }
  std::ifstream in(BROVANE_HOST_VIEW_GOLDEN, std::ios::binary);
  ASSERT_TRUE(in) << "no picture at " << BROVANE_HOST_VIEW_GOLDEN;
  std::stringstream kept;
  kept << in.rdbuf();
  const auto want = lines_of(kept.str());
  const auto got = lines_of(now);
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    // Stops at the first difference, because one inserted line shifts all that follow and would
    // flood the log. The number counts from 1, as editors do.
    ASSERT_EQ(got[i], want[i]) << "first difference at line " << i + 1;
  }
  // Reached only when the shared part is equal. It catches a view that merely adds or lacks lines
  // at the end.
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace
}  // namespace brovane

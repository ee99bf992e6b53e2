// What a host learns about a device: audio and note ports, tail, latency and the
// parameters extension; the compressor through its built plug-in file, the other
// kinds of device in process.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/extensions.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/plugin_harness.hpp"

#ifndef BROVANE_COMPRESSOR_CLAP
#error "BROVANE_COMPRESSOR_CLAP names the built compressor.clap"
#endif

namespace brovane {
namespace {

using testing::ClapFile;
using testing::Instance;
using testing::TestHost;

// Extension calls are checked from two sides: the compressor is loaded from its plug-in file and
// asked through the C interface, and other devices are created in process. FilePlugin owns one
// plug-in from the file together with the host it talks to; its pointer can be null, so the tests
// assert it before use. The two expect_ helpers hold the common checks: they compare the reported
// ports with the expected ones, then ask for one index past the end, which must be refused.
struct FilePlugin {
  FilePlugin() : plugin(ClapFile::get(BROVANE_COMPRESSOR_CLAP).create(host.clap())) {}
  // The body runs before the members are destroyed, so the host still exists while the plug-in is
  // taken down.
  ~FilePlugin() {
    if (plugin) plugin->destroy(plugin);
  }
  template <class Ext>
  const Ext* ext(const char* id) const {
    // get_extension returns an untyped pointer, so Ext must be the struct that belongs to id; the
    // compiler cannot check the match.
    return static_cast<const Ext*>(plugin->get_extension(plugin, id));
  }
  // Must stay ahead of plugin: members are initialised in declaration order, and creating the
  // plug-in needs host.clap().
  TestHost host;
  const clap_plugin_t* plugin;
};

// in_place_pair is the id of the port on the other side that may share this port's buffer, or
// CLAP_INVALID_ID if there is none.
struct PortExpect {
  const char* name;
  clap_id id;
  std::uint32_t flags;
  clap_id in_place_pair;
};

// Returns void because the ASSERT macros leave with a bare return. A failure there ends this
// helper, not the calling test.
void expect_audio_ports(const clap_plugin_audio_ports_t* ports, const clap_plugin_t* plugin,
                        bool is_input, const std::vector<PortExpect>& expected) {
  ASSERT_NE(ports, nullptr);
  ASSERT_EQ(ports->count(plugin, is_input), expected.size());
  std::uint32_t i = 0;
  for (const PortExpect& e : expected) {
    SCOPED_TRACE(e.name);
    clap_audio_port_info_t info{};
    ASSERT_TRUE(ports->get(plugin, i++, is_input, &info));
    EXPECT_STREQ(info.name, e.name);
    EXPECT_EQ(info.id, e.id);
    EXPECT_EQ(info.flags, e.flags);
    EXPECT_EQ(info.in_place_pair, e.in_place_pair);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, "stereo");
  }
  clap_audio_port_info_t info{};
  // After the loop i equals the port count, so this asks one past the end; for an empty list that
  // is index 0.
  EXPECT_FALSE(ports->get(plugin, i, is_input, &info));
  EXPECT_FALSE(ports->get(plugin, 0, is_input, nullptr));
}

TEST(CompressorFile, PortsTailAndLatencyAsAHostSeesThem) {
  FilePlugin f;
  ASSERT_NE(f.plugin, nullptr) << ClapFile::get(BROVANE_COMPRESSOR_CLAP).error();
  const auto* ports = f.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  expect_audio_ports(ports, f.plugin, true,
                     {{"Input", 0, CLAP_AUDIO_PORT_IS_MAIN, 0}, {"Sidechain", 1, 0, CLAP_INVALID_ID}});
  expect_audio_ports(ports, f.plugin, false, {{"Output", 0, CLAP_AUDIO_PORT_IS_MAIN, 0}});
  EXPECT_EQ(f.plugin->get_extension(f.plugin, CLAP_EXT_NOTE_PORTS), nullptr);
  const auto* tail = f.ext<clap_plugin_tail_t>(CLAP_EXT_TAIL);
  ASSERT_NE(tail, nullptr);
  // The value is INT32_MAX, and CLAP takes a tail of that length or more as infinite.
  EXPECT_EQ(tail->get(f.plugin), 2147483647u);
  const auto* latency = f.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  ASSERT_NE(latency, nullptr);
  ASSERT_TRUE(f.plugin->activate(f.plugin, 48000.0, 32, 512));
  EXPECT_EQ(latency->get(f.plugin), 0u);
  f.plugin->deactivate(f.plugin);
  EXPECT_NE(f.plugin->get_extension(f.plugin, CLAP_EXT_GUI), nullptr);
}

TEST(CompressorFile, ParametersExtension) {
  FilePlugin f;
  ASSERT_NE(f.plugin, nullptr);
  const auto* params = f.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->count(f.plugin), 11u);

  clap_param_info_t info{};
  ASSERT_TRUE(params->get_info(f.plugin, 0, &info));
  // Hosts store automation against the id, so it has to stay the same between builds. The calls
  // below address the parameter by this number, not by its index.
  EXPECT_EQ(info.id, 1483401699u);
  EXPECT_STREQ(info.name, "Threshold");
  EXPECT_STREQ(info.module, "");
  // 32 is CLAP_PARAM_IS_AUTOMATABLE; the switch at index 10 has 33, which adds
  // CLAP_PARAM_IS_STEPPED.
  EXPECT_EQ(info.flags, 32u);
  EXPECT_EQ(info.cookie, nullptr);
  EXPECT_EQ(info.min_value, -60.0);
  EXPECT_EQ(info.max_value, 0.0);
  EXPECT_EQ(info.default_value, -18.0);
  ASSERT_TRUE(params->get_info(f.plugin, 10, &info));
  EXPECT_EQ(info.id, 9333635u);
  EXPECT_STREQ(info.name, "External Sidechain");
  EXPECT_EQ(info.flags, 33u);
  EXPECT_FALSE(params->get_info(f.plugin, 11, &info));
  EXPECT_FALSE(params->get_info(f.plugin, 0, nullptr));

  double v = 0.0;
  EXPECT_TRUE(params->get_value(f.plugin, 1483401699u, &v));
  EXPECT_EQ(v, -18.0);
  EXPECT_FALSE(params->get_value(f.plugin, 12345u, &v));
  EXPECT_FALSE(params->get_value(f.plugin, 1483401699u, nullptr));

  char text[64];
  ASSERT_TRUE(params->value_to_text(f.plugin, 1483401699u, -18.0, text, sizeof text));
  EXPECT_STREQ(text, "-18.0 dB");
  // The size includes the terminator: 4 leaves room for the three characters -18, and 1 for the
  // terminator alone, which must overwrite the x. Size 0 cannot hold even that, so the call fails.
  ASSERT_TRUE(params->value_to_text(f.plugin, 1483401699u, -18.0, text, 4));
  EXPECT_STREQ(text, "-18");
  text[0] = 'x';
  ASSERT_TRUE(params->value_to_text(f.plugin, 1483401699u, -18.0, text, 1));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(params->value_to_text(f.plugin, 1483401699u, -18.0, text, 0));
  EXPECT_FALSE(params->value_to_text(f.plugin, 7u, -18.0, text, sizeof text));

  v = 0.0;
  EXPECT_TRUE(params->text_to_value(f.plugin, 1483401699u, "-6 dB", &v));
  EXPECT_EQ(v, -6.0);
  // 99 lies outside the range of -60 to 0, so it cannot be mistaken for a parsed value. The second
  // text starts with 0xFF, a byte that never occurs in UTF-8, and is refused although -6 follows.
  v = 99.0;
  EXPECT_FALSE(params->text_to_value(f.plugin, 1483401699u, "loud", &v));
  EXPECT_FALSE(params->text_to_value(f.plugin, 1483401699u, "\xff-6", &v));
  EXPECT_FALSE(params->text_to_value(f.plugin, 1483401699u, nullptr, &v));
  EXPECT_EQ(v, 99.0);  // nothing written on failure
}

void expect_note_port(const clap_plugin_note_ports_t* ports, const clap_plugin_t* plugin,
                      bool is_input, const char* name, std::uint32_t supported,
                      std::uint32_t preferred) {
  ASSERT_NE(ports, nullptr);
  ASSERT_EQ(ports->count(plugin, is_input), 1u);
  clap_note_port_info_t info{};
  ASSERT_TRUE(ports->get(plugin, 0, is_input, &info));
  EXPECT_EQ(info.id, 0u);
  EXPECT_STREQ(info.name, name);
  EXPECT_EQ(info.supported_dialects, supported);
  EXPECT_EQ(info.preferred_dialect, preferred);
  EXPECT_FALSE(ports->get(plugin, 1, is_input, &info));
}

// A bit mask: the port accepts notes in either dialect, while the preferred dialect names just
// one.
constexpr std::uint32_t kClapAndMidi = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;

TEST(DevicePorts, InstrumentListeningEffectsNoteEffectAndPlainEffect) {
  TestHost host;
  {
    SCOPED_TRACE("synth");
    Instance inst("synth", host.clap());
    const auto* audio = inst.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    // The extension exists but reports no inputs. With no input buffer to share, the output below
    // has an invalid pair.
    expect_audio_ports(audio, inst.get(), true, {});
    expect_audio_ports(audio, inst.get(), false,
                       {{"Output", 0, CLAP_AUDIO_PORT_IS_MAIN, CLAP_INVALID_ID}});
    const auto* notes = inst.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    expect_note_port(notes, inst.get(), true, "Notes", kClapAndMidi, CLAP_NOTE_DIALECT_CLAP);
    EXPECT_EQ(notes->count(inst.get(), false), 0u);
    EXPECT_EQ(inst.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL)->get(inst.get()), 2147483647u);
  }
  // Effects that listen to the track's notes keep their audio ports in place.
  struct NoteEffect {
    const char* device;
    std::vector<PortExpect> inputs;
  };
  const NoteEffect listening[] = {
      {"vocoder", {{"Input", 0, CLAP_AUDIO_PORT_IS_MAIN, 0}, {"Carrier", 1, 0, CLAP_INVALID_ID}}},
      {"tune", {{"Input", 0, CLAP_AUDIO_PORT_IS_MAIN, 0}}},
  };
  for (const NoteEffect& e : listening) {
    SCOPED_TRACE(e.device);
    Instance inst(e.device, host.clap());
    const auto* audio = inst.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    expect_audio_ports(audio, inst.get(), true, e.inputs);
    expect_audio_ports(audio, inst.get(), false, {{"Output", 0, CLAP_AUDIO_PORT_IS_MAIN, 0}});
    const auto* notes = inst.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    expect_note_port(notes, inst.get(), true, "Notes", kClapAndMidi, CLAP_NOTE_DIALECT_CLAP);
    EXPECT_EQ(notes->count(inst.get(), false), 0u);
  }
  {
    SCOPED_TRACE("tamrisk");
    Instance inst("tamrisk", host.clap());
    // With no audio on either side the extension itself is absent, unlike the synth's, which is
    // there and counts 0 inputs.
    EXPECT_EQ(inst->get_extension(inst.get(), CLAP_EXT_AUDIO_PORTS), nullptr);
    const auto* notes = inst.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    expect_note_port(notes, inst.get(), true, "Notes", kClapAndMidi, CLAP_NOTE_DIALECT_CLAP);
    expect_note_port(notes, inst.get(), false, "Chords", CLAP_NOTE_DIALECT_MIDI,
                     CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(inst.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL)->get(inst.get()), 0u);
  }
  {
    SCOPED_TRACE("eq");
    Instance inst("eq", host.clap());
    const auto* audio = inst.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    expect_audio_ports(audio, inst.get(), true, {{"Input", 0, CLAP_AUDIO_PORT_IS_MAIN, 0}});
    // A choice row of a device with many parameters: enum flags and its band's module.
    const auto* params = inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    clap_param_info_t info{};
    // get_info takes a position in the parameter list, not the parameter's id, hence index_of.
    ASSERT_TRUE(params->get_info(inst.get(), inst.index_of("b1_type"), &info));
    // 65569 = 65536 + 32 + 1: CLAP_PARAM_IS_ENUM, CLAP_PARAM_IS_AUTOMATABLE and
    // CLAP_PARAM_IS_STEPPED.
    EXPECT_EQ(info.flags, 65569u);
    EXPECT_STREQ(info.module, "b1");
  }
}

}  // namespace
}  // namespace brovane

// The processor factory builds only the processors that exist: every other device id,
// and any text that names no device, answers none (nothing is faked).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/processor.hpp"

namespace brovane {
namespace {

// Devices whose processors are built; add an id here when its processor lands.
const std::set<std::string_view> kBuilt = {
    "compressor", "gate", "deesser", "limiter", "synth", "click", "drums", "multiband",
    "transient", "buscomp", "clipper", "phaser", "flanger", "tremolo", "saturator", "bassenh",
    "tubeeq", "retro", "imager", "chorus", "fet", "opto", "delay", "reverb", "amp", "tune", "eq", "resonance", "halftime", "rider", "voice", "vocoder", "glorn", "zarv", "dolvek", "tamrisk", "thrumel", "sampled", "snib",
    "ott", "pump", "gater", "shimmer", "shifter", "autowah", "distortion"};

TEST(ProcessorRegistry, OnlyBuiltDevicesGetAProcessor) {
  auto check = [](const BuiltinSpec* spec) {
    std::unique_ptr<Processor> p = create_builtin_processor(spec->id);
    if (kBuilt.contains(spec->id)) {
      ASSERT_NE(p, nullptr) << spec->id;
      EXPECT_NE(p->meter_tap(), nullptr) << spec->id;
    } else {
      EXPECT_EQ(p, nullptr) << spec->id << " has no processor yet";
    }
  };
  for (const BuiltinSpec* spec : builtin_spec_table()) check(spec);
  for (const BuiltinSpec* spec : builtin_specs_kept_apart()) check(spec);
}

// The factory matches ids exactly; the older glorn id only in lower case.
TEST(ProcessorRegistry, IdsMatchExactly) {
  for (std::string_view id : {"", " compressor", "COMPRESSOR", "Quorbin", "QUORBIN", "compressor "}) {
    EXPECT_EQ(create_builtin_processor(id), nullptr) << id;
  }
  EXPECT_EQ(create_builtin_processor("quorbin") != nullptr, kBuilt.contains("glorn"));
}

// A device table line names a described device once: a mistyped or repeated id would
// leave a device without its row or hide a later line.
TEST(DeviceTable, EachLineNamesOneDescribedDevice) {
  std::set<std::string_view> seen;
  for (const DeviceEntry& entry : device_table()) {
    ASSERT_NE(entry.spec, nullptr) << entry.id;
    EXPECT_EQ(entry.spec->id, entry.id);
    EXPECT_TRUE(seen.insert(entry.id).second) << entry.id << " twice";
    EXPECT_EQ(entry.spec->instrument, entry.traits.kind == DeviceKind::Instrument) << entry.id;
  }
}

}  // namespace
}  // namespace brovane

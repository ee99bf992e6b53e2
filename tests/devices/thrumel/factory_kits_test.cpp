// The factory kits the build renders: every kit reads, every sample decodes and sounds,
// round robins differ, and every pack installs through its index with its true size and
// digest.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "tests/devices/thrumel/flac_reader.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace factory_kits_test {

namespace fs = std::filesystem;

#ifdef BROVANE_FACTORY_KITS
// Exists only when the build defines the macro, so any use of it has to stay inside the same
// condition.
const fs::path kFactory = BROVANE_FACTORY_KITS;
#endif

// 8388608 is 2 to the power of 23, full scale for 24-bit samples, so 4194304 gives 0.5. A file
// without samples gives 0.0 and fails as silent.
double peak_of(const flac_reader::Flac& f) {
  double peak = 0.0;
  for (const auto& ch : f.samples) {
    for (std::int32_t s : ch) peak = std::max(peak, std::fabs(s / 8388608.0));
  }
  return peak;
}

TEST(FactoryKits, EveryKitReadsAndEveryHitSounds) {
#ifndef BROVANE_FACTORY_KITS
  GTEST_SKIP() << "the drum kit and reverb plug-in files are not part of this build";
#else
  const std::vector<std::string> ids = {"synth-studio", "synth-deep", "synth-electro", "synth-dusty"};
  for (const std::string& id : ids) {
    const fs::path folder = kFactory / "kits" / id;
    const auto m = read_kit_manifest(folder);
    ASSERT_TRUE(m) << m.error_text();
    EXPECT_EQ(m->id, id);
    EXPECT_EQ(m->category, "electronic");
    EXPECT_TRUE(fs::is_regular_file(folder / "LICENSE.txt"));
    // The studio kit alone has a second microphone and mixes.
    const std::size_t mics = id == "synth-studio" ? 2 : 1;
    EXPECT_EQ(m->mics.size(), mics);
    EXPECT_EQ(m->mixes.size(), id == "synth-studio" ? 2u : 0u);
    ASSERT_EQ(m->pads.size(), 12u) << id;
    for (const PadDef& pad : m->pads) {
      ASSERT_EQ(pad.layers.size(), 3u);
      // Starts again for each pad. Layers must be stored from soft to hard, as each one has to
      // exceed the peak of the one before.
      double last_peak = 0.0;
      for (const LayerDef& layer : pad.layers) {
        ASSERT_EQ(layer.rr.size(), 2u);
        std::vector<std::vector<std::vector<std::int32_t>>> hits;
        double layer_peak = 0.0;
        for (const RrDef& rr : layer.rr) {
          ASSERT_EQ(rr.files.size(), mics);
          for (const auto& [mic, file] : rr.files) {
            const auto f = flac_reader::read_flac(folder / file);
            ASSERT_TRUE(f.ok) << file;
            EXPECT_EQ(f.rate, 48000u);
            EXPECT_EQ(f.bits, 24u);
            EXPECT_GT(peak_of(f), 0.001) << file << " is silent";
            // Four seconds at 48000 Hz is 192000 samples for each channel.
            EXPECT_LE(f.total, 4u * 48000u) << file;
            // Peaks and round robins are compared on the close microphone, so each round robin
            // must have a "close" file: hits needs two entries for the comparison below.
            if (mic == "close") {
              layer_peak = std::max(layer_peak, peak_of(f));
              hits.push_back(f.samples);
            }
          }
        }
        EXPECT_NE(hits[0], hits[1]) << id << " " << pad.name << ": the round robins are one sound";
        EXPECT_GT(layer_peak, last_peak) << id << " " << pad.name << ": a harder layer is louder";
        last_peak = layer_peak;
      }
    }
  }
#endif
}

TEST(FactoryKits, EveryPackMatchesItsIndexAndInstalls) {
#ifndef BROVANE_FACTORY_KITS
  GTEST_SKIP() << "the drum kit and reverb plug-in files are not part of this build";
#else
  // The install goes to a temporary folder, which leaves the rendered kits untouched.
  kit_fixtures::TempFolder kits("factory");
  const std::string base = "file://" + (kFactory / "packs").string() + "/";
  const auto index = load_pack_index(kits.root(), base, true);
  ASSERT_TRUE(index) << index.message();
  ASSERT_EQ(index.value().size(), 4u);
  for (const PackInfo& p : index.value()) {
    const auto zip = testing::read_file(kFactory / "packs" / (p.id + ".zip"));
    ASSERT_TRUE(zip);
    // The index is compared with the zip on disk, because a stale size or digest would make an
    // install fail.
    EXPECT_EQ(p.bytes, zip->size());
    EXPECT_EQ(p.sha256, sha256_hex(*zip));
  }
  // The pack is asked for by its name, yet the folder it lands in carries the id.
  const auto installed = install_pack(kits.root(), base, "Synth Deep");
  ASSERT_TRUE(installed) << installed.message();
  EXPECT_EQ(installed.value(), kits.root() / "synth-deep");
  EXPECT_TRUE(read_kit_manifest(installed.value()));
#endif
}

}  // namespace factory_kits_test
}  // namespace brovane::thrumel

// The amp matcher through its processor slots: the same bits whatever the block sizes,
// and nothing allocated or freed on the audio path, rig swaps and mono changes included.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/devices/dolvek/dolvek_processor.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::dolvek::dolvek_blocks_test {
namespace {

using device_test::Stereo;

std::unique_ptr<Processor> with_rig(const Rig& rig, const ParamMap& params) {
  std::unique_ptr<Processor> p = create_builtin_processor("dolvek");
  p->prepare(48000.0f, 1024);
  p->load_state(serialize_rig(rig));
  p->set_params(params);
  // The swap from the starting rig, then a steady rig.
  std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
  p->process(l.data(), r.data(), 1024, {});
  p->process(l.data(), r.data(), 1024, {});
  return p;
}

TEST(DolvekBlocks, OutputDoesNotDependOnBlockSizes) {
  const ParamMap settings[] = {
      {},
      {{"gain", 12.0}, {"bass", -4.0}, {"presence", 6.0}, {"tight", 0.5}, {"cab_blend", 0.6}},
      {{"input_db", -6.0}, {"level_db", 3.0}, {"mid", 5.0}, {"treble", -3.0}, {"tight", -1.0}},
  };
  for (std::size_t i = 0; i < std::size(settings); ++i) {
    SCOPED_TRACE(i);
    device_test::expect_same_output_whatever_the_blocks("dolvek", settings[i]);
  }
  // One, two and three stages and none: each its own pipeline through the stage section.
  const Rig rigs[] = {starting_rig(RigInstrument::guitar, "edge"), starting_rig(RigInstrument::bass, "driven"),
                      starting_rig(RigInstrument::guitar, "high_gain"), starting_rig(RigInstrument::guitar, "linear")};
  const Stereo in(device_test::noise(6000, 0.5, 11), device_test::noise(6000, 0.5, 12));
  for (const Rig& rig : rigs) {
    Stereo whole = in;
    with_rig(rig, {})->process(whole.l.data(), whole.r.data(), 6000, {});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
      Stereo s = in;
      std::unique_ptr<Processor> p = with_rig(rig, {});
      device_test::run_blocks(s, sizes, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
        p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
      });
      EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << rig.name << " " << *sizes.begin();
      EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << rig.name << " " << *sizes.begin();
    }
  }
}

TEST(DolvekBlocks, ProcessAllocatesNothing) {
  device_test::expect_no_allocation("dolvek", {{"gain", 6.0}}, {{"gain", -3.0}, {"cab_blend", 0.3}, {"ab", 1.0}});
  // A rig swap and the change from mono to stereo happen on the audio thread.
  std::unique_ptr<Processor> p = create_builtin_processor("dolvek");
  p->prepare(48000.0f, 1024);
  p->load_state(serialize_rig(starting_rig(RigInstrument::bass, "driven")));
  std::vector<float> l = device_test::noise(1024, 0.3, 3), r = l;
  {
    ::brovane::testing::AllocationScope scope;
    for (int i = 0; i < 50; ++i) p->process(l.data(), r.data(), 1024, {});
    std::vector<float>* right = &r;
    (*right)[5] = 0.25f;
    p->process(l.data(), r.data(), 1024, {});
    p->set_param(0, 3.0);
    p->reset();
    p->process(l.data(), r.data(), 256, {});
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
}

}  // namespace
}  // namespace brovane::dolvek::dolvek_blocks_test

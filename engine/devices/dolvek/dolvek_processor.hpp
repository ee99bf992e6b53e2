#pragma once
// The registry's amp matcher: the processor slots around one Dolvek record, with its
// state text (the rig JSON) and single parameter changes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/devices/dolvek/dolvek.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct DolvekDevice {
  using Record = dolvek::Dolvek;
  static void prepare(dolvek::Dolvek& d, float rate) { dolvek::dolvek_prepare(d, rate); }
  static void set_params(dolvek::Dolvek& d, const ParamMap& params) { dolvek::dolvek_set_params(d, params); }
  static void process(dolvek::Dolvek& d, std::span<float> l, std::span<float> r, const ProcessContext& context) {
    dolvek::dolvek_process(d, l, r, context);
  }
  static void reset(dolvek::Dolvek& d) { dolvek::dolvek_reset(d); }
};

class DolvekProcessor final : public RecordProcessor<DolvekDevice> {
 public:
  void load_state(std::optional<std::string_view> state) override { dolvek::dolvek_load_state(mutable_record(), state); }
  bool set_param(std::uint64_t index, double value) override {
    dolvek::dolvek_set_param(mutable_record(), index, value);
    return true;
  }
  // A RetiredRigMessage takes the retired runtime back to its sender.
  bool message(ProcessorMessage& value) override {
    auto* box = dynamic_cast<dolvek::RetiredRigMessage*>(&value);
    if (box == nullptr) return false;
    dolvek::dolvek_take_retired(mutable_record(), box->runtime);
    return true;
  }
  bool holds_for_message() const override { return record().retired.has_value(); }
  // Only a model behind rate converters delays the signal.
  std::uint32_t latency() const override {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(dolvek::dolvek_latency(record()), UINT32_MAX));
  }

  const dolvek::Dolvek& dolvek() const { return record(); }
};

}  // namespace brovane

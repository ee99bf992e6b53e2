#pragma once
// The processor slots around one device record whose free functions do the work:
// Device names the record type and supplies prepare, set_params, process and reset as
// static functions; the record keeps its meter writer in `meter`. The other slots are
// the interface defaults (no state text, set_param and message decline, latency 0); a
// device that needs one more slot derives from the shell and adds it.
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"

namespace brovane {

template <class Device>
class RecordProcessor : public Processor {
 public:
  using Record = typename Device::Record;

  void prepare(float sample_rate, std::uint32_t) override { Device::prepare(record_, sample_rate); }
  void set_params(const ParamMap& params) override { Device::set_params(record_, params); }
  void process(float* left, float* right, std::uint32_t frames,
               const ProcessContext& context) override {
    Device::process(record_, std::span<float>(left, frames), std::span<float>(right, frames),
                    context);
  }
  void reset() override { Device::reset(record_); }
  std::shared_ptr<MeterTap> meter_tap() override { return record_.meter.tap; }

  const Record& record() const { return record_; }

 protected:
  // For the slots a derived shell adds.
  Record& mutable_record() { return record_; }

 private:
  Record record_;
};

}  // namespace brovane

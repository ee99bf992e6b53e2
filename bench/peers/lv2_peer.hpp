#pragma once
// One LV2 plug-in run as a benchmark peer through lilv: instantiated at a rate, its
// control inputs set by symbol (the rest at their defaults), every other port given a
// buffer, and its audio run block by block. Nothing of the plug-in is read beyond what a
// host needs to run it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brovane::peers {

struct PeerControls {
  std::map<std::string, float> values;  // by port symbol
};

class Lv2Peer {
 public:
  ~Lv2Peer();
  Lv2Peer(const Lv2Peer&) = delete;
  Lv2Peer& operator=(const Lv2Peer&) = delete;

  // The plug-in of `uri` ready to run blocks of up to `max_block` frames, or null with
  // `error` set (not installed, a control it lacks, a feature we do not give).
  static std::unique_ptr<Lv2Peer> open(const std::string& uri, const PeerControls& controls, double rate,
                                       std::size_t max_block, std::string& error);

  // The audio inputs and outputs, in port order.
  std::size_t inputs() const { return in_.size(); }
  std::size_t outputs() const { return out_.size(); }
  float* input(std::size_t k) { return in_[k].data(); }
  const float* output(std::size_t k) const { return out_[k].data(); }

  // Runs `frames` frames of the inputs into the outputs.
  void run(std::size_t frames);

 private:
  Lv2Peer() = default;
  void reset_atoms();
  struct World;
  std::unique_ptr<World> world_;
  void* instance_ = nullptr;
  bool active_ = false;
  std::vector<std::vector<float>> in_, out_;
  std::vector<float> controls_;
  std::vector<std::vector<std::uint64_t>> atoms_;  // atom ports' buffers (8-byte aligned)
  std::vector<bool> atom_out_;
};

}  // namespace brovane::peers

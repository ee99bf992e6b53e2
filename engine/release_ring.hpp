#pragma once
// A fixed ring of shared references that the audio thread lets go of, to be dropped off
// it: the audio thread never drops what may be the last reference to something big. The
// audio side pushes (no lock, no allocation); any other thread drains under the ring's
// mutex. Built with its places; never grows.
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/spsc_ring.hpp"

namespace brovane {

template <class T>
class ReleaseRing {
 public:
  explicit ReleaseRing(std::size_t places = 16) {
    auto halves = new_ring<std::shared_ptr<T>>(places);
    in_ = std::move(halves.first);
    out_ = std::move(halves.second);
  }
  ReleaseRing(const ReleaseRing&) = delete;
  ReleaseRing& operator=(const ReleaseRing&) = delete;

  // Audio side: whether a push would take the reference now.
  bool has_room() { return in_.has_room(); }
  // Audio side: moves the reference in; answers false (the reference left with the
  // caller) when the ring is full.
  bool push(std::shared_ptr<T>& ref) {
    if (!ref) return true;
    std::optional<std::shared_ptr<T>> back = in_.push(std::move(ref));
    if (back) {
      ref = std::move(*back);
      return false;
    }
    return true;
  }

  // Off the audio thread: drops every reference waiting; answers how many.
  std::size_t drain() {
    std::lock_guard held(drain_mutex_);
    std::size_t n = 0;
    while (std::optional<std::shared_ptr<T>> r = out_.pop()) {
      r->reset();
      ++n;
    }
    return n;
  }

 private:
  RingProducer<std::shared_ptr<T>> in_;
  RingConsumer<std::shared_ptr<T>> out_;
  std::mutex drain_mutex_;
};

}  // namespace brovane

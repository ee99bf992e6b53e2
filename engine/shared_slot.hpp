#pragma once
// A shared pointer that one thread replaces and another reads without locks or waiting.
// (GCC 12's std::atomic<std::shared_ptr> takes a lock inside.)
//
// The value lives in a box the slot points to. A reader marks itself reading, loads the
// box and copies its pointer; a writer exchanges the box and frees the old one only once
// no read that could have seen it is still running. Reads never wait; writes wait out
// reads already running, a few instructions each. Reads and writes are all sequentially
// consistent, so a reader that loaded the old box was counted before the writer looked.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace brovane {

template <class T>
class SharedSlot {
 public:
  SharedSlot() = default;
  explicit SharedSlot(std::shared_ptr<T> value) : box_(new Box{std::move(value)}) {}
  ~SharedSlot() { delete box_.load(); }
  SharedSlot(const SharedSlot&) = delete;
  SharedSlot& operator=(const SharedSlot&) = delete;

  // A new reference to the value of the moment (empty when there is none). Never locks,
  // never waits, never allocates; the caller's copy is its own to release.
  std::shared_ptr<T> load() const noexcept {
    readers_.fetch_add(1);
    const Box* b = box_.load();
    std::shared_ptr<T> out = b ? b->value : std::shared_ptr<T>();
    readers_.fetch_sub(1);
    return out;
  }

  // Whether the slot's value is `p`, without taking a reference.
  bool holds(const T* p) const noexcept {
    readers_.fetch_add(1);
    const Box* b = box_.load();
    const bool same = (b ? b->value.get() : nullptr) == p;
    readers_.fetch_sub(1);
    return same;
  }

  // Puts `value` in and answers what the slot held before. Not for the audio thread: it
  // allocates and may wait for a running read to end.
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    Box* fresh = value ? new Box{std::move(value)} : nullptr;
    Box* old = box_.exchange(fresh);
    while (readers_.load() != 0) std::this_thread::yield();
    std::shared_ptr<T> out;
    if (old) {
      out = std::move(old->value);
      delete old;
    }
    return out;
  }

  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }

 private:
  struct Box {
    std::shared_ptr<T> value;
  };
  std::atomic<Box*> box_{nullptr};
  mutable std::atomic<std::uint32_t> readers_{0};
};

}  // namespace brovane

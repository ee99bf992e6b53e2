#pragma once
// A bounded single-producer single-consumer ring of plain values with its storage made
// up front: push and pop never allocate, lock or wait; push fails when full.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace brovane::vst3bridge {

template <class T>
class FixedRing {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit FixedRing(std::size_t capacity) : capacity_(capacity), slots_(new T[capacity]) {}

  bool push(const T& value) noexcept {
    const std::uint64_t h = head_.load(std::memory_order_relaxed);
    if (h - tail_.load(std::memory_order_acquire) >= capacity_) return false;
    slots_[h % capacity_] = value;
    head_.store(h + 1, std::memory_order_release);
    return true;
  }

  std::optional<T> pop() noexcept {
    const std::uint64_t t = tail_.load(std::memory_order_relaxed);
    if (t == head_.load(std::memory_order_acquire)) return std::nullopt;
    T value = slots_[t % capacity_];
    tail_.store(t + 1, std::memory_order_release);
    return value;
  }

 private:
  const std::size_t capacity_;
  std::unique_ptr<T[]> slots_;
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
};

}  // namespace brovane::vst3bridge

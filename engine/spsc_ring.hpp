#pragma once
// Bounded single-producer single-consumer rings: how processors, messages, editor events
// and the chord tool's auditions travel between threads. Neither side blocks, locks or
// allocates after creation.
//
// Positions run over 0 .. 2 x capacity - 1, so a full ring (head - tail = capacity)
// and an empty one (head = tail) differ and every slot is usable.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace brovane {

template <class T>
class RingProducer;
template <class T>
class RingConsumer;

// The shared record of one ring, owned jointly by its two halves.
template <class T>
class SpscRing {
 public:
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t capacity() const { return capacity_; }

 private:
  friend class RingProducer<T>;
  friend class RingConsumer<T>;
  template <class U>
  friend std::pair<RingProducer<U>, RingConsumer<U>> new_ring(std::size_t capacity);

  struct alignas(T) Slot {
    unsigned char bytes[sizeof(T)];
  };

  explicit SpscRing(std::size_t capacity)
      : capacity_(capacity), slots_(new Slot[capacity]) {}

  ~SpscRing() {
    // Both halves are gone: what is still in the ring is dropped here.
    std::uint64_t t = tail_.load(std::memory_order_relaxed);
    const std::uint64_t h = head_.load(std::memory_order_relaxed);
    while (t != h) {
      item(t)->~T();
      t = next(t);
    }
    delete[] slots_;
  }

  T* item(std::uint64_t position) {
    const std::uint64_t index = position < capacity_ ? position : position - capacity_;
    return std::launder(reinterpret_cast<T*>(slots_[index].bytes));
  }
  std::uint64_t next(std::uint64_t position) const {
    return position + 1 == 2 * capacity_ ? 0 : position + 1;
  }
  std::uint64_t used(std::uint64_t head, std::uint64_t tail) const {
    return head >= tail ? head - tail : head + 2 * capacity_ - tail;
  }

  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  alignas(128) std::atomic<std::uint64_t> tail_{0};  // written by the consumer only
  alignas(128) std::atomic<std::uint64_t> head_{0};  // written by the producer only
  alignas(128) std::atomic<int> refs_{2};
  const std::size_t capacity_;
  Slot* slots_;
};

// The producer half: the one thread that pushes.
template <class T>
class RingProducer {
 public:
  RingProducer() = default;
  RingProducer(RingProducer&& o) noexcept
      : ring_(std::exchange(o.ring_, nullptr)), head_(o.head_), cached_tail_(o.cached_tail_) {}
  RingProducer& operator=(RingProducer&& o) noexcept {
    if (this != &o) {
      reset();
      ring_ = std::exchange(o.ring_, nullptr);
      head_ = o.head_;
      cached_tail_ = o.cached_tail_;
    }
    return *this;
  }
  RingProducer(const RingProducer&) = delete;
  RingProducer& operator=(const RingProducer&) = delete;
  ~RingProducer() { reset(); }

  // Moves the item into the ring. When the ring is full the item comes back unchanged.
  [[nodiscard]] std::optional<T> push(T item) {
    if (!ring_) return std::optional<T>(std::move(item));
    if (ring_->used(head_, cached_tail_) == ring_->capacity_) {
      cached_tail_ = ring_->tail_.load(std::memory_order_acquire);
      if (ring_->used(head_, cached_tail_) == ring_->capacity_) {
        return std::optional<T>(std::move(item));
      }
    }
    ::new (static_cast<void*>(ring_->item(head_))) T(std::move(item));
    head_ = ring_->next(head_);
    ring_->head_.store(head_, std::memory_order_release);
    return std::nullopt;
  }

  // Whether a push would succeed now (the consumer may make room at any time).
  bool has_room() {
    if (!ring_) return false;
    if (ring_->used(head_, cached_tail_) < ring_->capacity_) return true;
    cached_tail_ = ring_->tail_.load(std::memory_order_acquire);
    return ring_->used(head_, cached_tail_) < ring_->capacity_;
  }

  // How many pushes would succeed now, at least (the consumer may make more room).
  std::size_t free_space() {
    if (!ring_) return 0;
    cached_tail_ = ring_->tail_.load(std::memory_order_acquire);
    return ring_->capacity_ - static_cast<std::size_t>(ring_->used(head_, cached_tail_));
  }

  std::size_t capacity() const { return ring_ ? ring_->capacity_ : 0; }
  explicit operator bool() const { return ring_ != nullptr; }

  // Drops this half; the ring is freed once the other half is gone too.
  void reset() {
    if (ring_) std::exchange(ring_, nullptr)->release();
  }

 private:
  template <class U>
  friend std::pair<RingProducer<U>, RingConsumer<U>> new_ring(std::size_t capacity);
  explicit RingProducer(SpscRing<T>* ring) : ring_(ring) {}

  SpscRing<T>* ring_ = nullptr;
  std::uint64_t head_ = 0;
  std::uint64_t cached_tail_ = 0;
};

// The consumer half: the one thread that pops.
template <class T>
class RingConsumer {
 public:
  RingConsumer() = default;
  RingConsumer(RingConsumer&& o) noexcept
      : ring_(std::exchange(o.ring_, nullptr)), tail_(o.tail_), cached_head_(o.cached_head_) {}
  RingConsumer& operator=(RingConsumer&& o) noexcept {
    if (this != &o) {
      reset();
      ring_ = std::exchange(o.ring_, nullptr);
      tail_ = o.tail_;
      cached_head_ = o.cached_head_;
    }
    return *this;
  }
  RingConsumer(const RingConsumer&) = delete;
  RingConsumer& operator=(const RingConsumer&) = delete;
  ~RingConsumer() { reset(); }

  // The oldest item, or none when the ring is empty.
  std::optional<T> pop() {
    if (!ring_) return std::nullopt;
    if (tail_ == cached_head_) {
      cached_head_ = ring_->head_.load(std::memory_order_acquire);
      if (tail_ == cached_head_) return std::nullopt;
    }
    T* slot = ring_->item(tail_);
    std::optional<T> out(std::move(*slot));
    slot->~T();
    tail_ = ring_->next(tail_);
    ring_->tail_.store(tail_, std::memory_order_release);
    return out;
  }

  std::size_t capacity() const { return ring_ ? ring_->capacity_ : 0; }
  explicit operator bool() const { return ring_ != nullptr; }

  // Drops this half; the ring is freed once the other half is gone too.
  void reset() {
    if (ring_) std::exchange(ring_, nullptr)->release();
  }

 private:
  template <class U>
  friend std::pair<RingProducer<U>, RingConsumer<U>> new_ring(std::size_t capacity);
  explicit RingConsumer(SpscRing<T>* ring) : ring_(ring) {}

  SpscRing<T>* ring_ = nullptr;
  std::uint64_t tail_ = 0;
  std::uint64_t cached_head_ = 0;
};

// A new ring of `capacity` items (at least 1) and its two halves, positions at 0.
template <class T>
std::pair<RingProducer<T>, RingConsumer<T>> new_ring(std::size_t capacity) {
  static_assert(std::is_nothrow_move_constructible_v<T>,
                "ring items move without throwing: the audio thread pushes and pops them");
  auto* ring = new SpscRing<T>(capacity == 0 ? 1 : capacity);
  return {RingProducer<T>(ring), RingConsumer<T>(ring)};
}

}  // namespace brovane

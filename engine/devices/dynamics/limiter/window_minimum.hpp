#pragma once
// Minimum of the newest `length` values of a stream, by block-wise minima: the stream
// is cut into blocks of `length`; the window is the tail of the block before (its
// suffix minima, computed once when that block completes) and the head of the current
// block (a running minimum). Two comparisons per value, whatever the length.
// Values are at most 1, which also stands for "no value yet".
#include <algorithm>
#include <cstddef>
#include <vector>

namespace brovane {

struct WindowMinimum {
  std::vector<float> current;  // the current block so far
  std::vector<float> suffix;   // suffix minima of the block before; one more entry, 1
  std::size_t pos = 0;
  float head = 1.0f;           // minimum of current[0 .. pos)

  std::size_t length() const { return current.size(); }

  // Sizes for a window of `length` >= 1 values (allocates) and clears it.
  void resize(std::size_t length) {
    current.assign(length, 1.0f);
    suffix.assign(length + 1, 1.0f);
    clear();
  }

  void clear() {
    std::fill(current.begin(), current.end(), 1.0f);
    std::fill(suffix.begin(), suffix.end(), 1.0f);
    pos = 0;
    head = 1.0f;
  }

  // Adds v and answers the minimum of the newest length() values.
  [[gnu::always_inline]] float push(float v) {
    current[pos] = v;
    head = v < head ? v : head;
    const float tail = suffix[pos + 1];
    const float m = tail < head ? tail : head;
    if (++pos == current.size()) [[unlikely]] {
      complete_block();
    }
    return m;
  }

 private:
  void complete_block() {
    float s = 1.0f;
    for (std::size_t i = current.size(); i-- > 0;) {
      s = current[i] < s ? current[i] : s;
      suffix[i] = s;
    }
    pos = 0;
    head = 1.0f;
  }
};

}  // namespace brovane

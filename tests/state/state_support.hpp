#pragma once
// Host streams for state tests (pieces of any size, read errors, streams that claim more
// than they were asked for, long generated texts) and a picture of what a state load may
// change in an instance.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clap-plugins/instance.hpp"
#include "platform/clap/clap.h"

namespace brovane::testing {

// Serves `text` in pieces of at most `piece` bytes (and never more than asked), followed
// by a filler byte repeated until `total` bytes were served (when total > text size).
class TextStream {
 public:
  explicit TextStream(std::string text, std::size_t piece = 1u << 30)
      : text_(std::move(text)), piece_(piece), total_(text_.size()) {}
  TextStream(const TextStream&) = delete;  // the stream record points at its object
  TextStream& operator=(const TextStream&) = delete;

  TextStream& padded_to(std::uint64_t total, char filler = ' ') {
    total_ = std::max<std::uint64_t>(total, text_.size());
    filler_ = filler;
    return *this;
  }
  // The read that would serve byte `at` or later returns -1 instead.
  TextStream& error_at(std::uint64_t at) {
    error_at_ = at;
    return *this;
  }
  // Every read reports one byte more than it was asked for.
  TextStream& over_reporting() {
    over_report_ = true;
    return *this;
  }

  const clap_istream_t* clap() const { return &stream_; }
  std::uint64_t served() const { return at_; }
  int reads() const { return reads_; }
  std::uint64_t largest_request() const { return largest_request_; }

 private:
  static std::int64_t CLAP_ABI read(const clap_istream_t* s, void* buffer, std::uint64_t size) {
    auto& self = *static_cast<TextStream*>(s->ctx);
    self.reads_++;
    self.largest_request_ = std::max(self.largest_request_, size);
    if (self.error_at_ && self.at_ >= *self.error_at_) return -1;
    const std::uint64_t n = std::min<std::uint64_t>({size, self.piece_, self.total_ - self.at_});
    auto* out = static_cast<char*>(buffer);
    for (std::uint64_t i = 0; i < n;) {
      const std::uint64_t at = self.at_ + i;
      if (at < self.text_.size()) {
        const std::uint64_t k = std::min<std::uint64_t>(n - i, self.text_.size() - at);
        std::memcpy(out + i, self.text_.data() + at, k);
        i += k;
      } else {
        std::memset(out + i, self.filler_, n - i);
        i = n;
      }
    }
    self.at_ += n;
    if (self.over_report_ && n > 0) return static_cast<std::int64_t>(size + 1);
    return static_cast<std::int64_t>(n);
  }

  std::string text_;
  std::uint64_t piece_;
  std::uint64_t total_;
  char filler_ = ' ';
  std::optional<std::uint64_t> error_at_;
  bool over_report_ = false;
  std::uint64_t at_ = 0;
  int reads_ = 0;
  std::uint64_t largest_request_ = 0;
  clap_istream_t stream_{this, &TextStream::read};
};

// Collects what a save writes, taking at most `piece` bytes per call; a write after
// `refuse_after` bytes were taken returns 0, and an over-reporting sink claims one byte
// more than it was given.
class TextSink {
 public:
  explicit TextSink(std::size_t piece = 1u << 30) : piece_(piece) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;
  TextSink& refusing_after(std::size_t bytes) {
    refuse_after_ = bytes;
    return *this;
  }
  TextSink& over_reporting() {
    over_report_ = true;
    return *this;
  }
  const clap_ostream_t* clap() const { return &stream_; }
  const std::string& text() const { return text_; }
  int writes() const { return writes_; }

 private:
  static std::int64_t CLAP_ABI write(const clap_ostream_t* s, const void* buffer, std::uint64_t size) {
    auto& self = *static_cast<TextSink*>(s->ctx);
    self.writes_++;
    if (self.refuse_after_ && self.text_.size() >= *self.refuse_after_) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(size, self.piece_);
    self.text_.append(static_cast<const char*>(buffer), n);
    return static_cast<std::int64_t>(self.over_report_ ? size + 1 : n);
  }

  std::size_t piece_;
  std::optional<std::size_t> refuse_after_;
  bool over_report_ = false;
  std::string text_;
  int writes_ = 0;
  clap_ostream_t stream_{this, &TextSink::write};
};

// What a load changes: the values, the pending state, the generation and the rebuild
// request.
struct LoadPicture {
  std::vector<double> values;
  std::optional<std::string> pending_state;
  std::uint64_t generation = 0;
  bool rebuild_pending = false;

  static LoadPicture of(const PluginInstance& inst) {
    LoadPicture p;
    for (std::size_t i = 0; i < inst.params.params.size(); ++i) p.values.push_back(inst.shared->value(i));
    p.pending_state = inst.pending_state;
    p.generation = inst.state_generation;
    p.rebuild_pending = inst.rebuild_pending;
    return p;
  }
  // Bitwise comparison of the values, so that a NaN written in counts as a change.
  bool operator==(const LoadPicture& o) const {
    return values.size() == o.values.size() &&
           std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0 &&
           pending_state == o.pending_state && generation == o.generation && rebuild_pending == o.rebuild_pending;
  }
};

}  // namespace brovane::testing

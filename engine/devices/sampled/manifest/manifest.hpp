#pragma once
// instrument.json: the records of one sampled instrument's manifest and their reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/record.hpp"

namespace brovane::sampled {

using NotePair = std::array<std::uint8_t, 2>;

struct Art {
  std::string hero;
  std::string thumb;  // file relative to the instrument folder
  std::string backdrop;
  std::string accent;
  std::vector<std::string> palette;
  std::string credit;
  std::string about;
  bool operator==(const Art&) const = default;
};

struct StringDef {
  std::string name;
  std::uint8_t open = 0;  // MIDI note of the open string
  bool operator==(const StringDef&) const = default;
};

struct Fretted {
  std::vector<StringDef> strings;
  std::uint8_t frets = 24;
  bool operator==(const Fretted&) const = default;
};

struct Position {
  std::uint8_t string = 0;
  std::uint8_t fret = 0;
  bool operator==(const Position&) const = default;
};

// Output name to file text, in name order. A sample names one or a few outputs: their
// names and files lie back to back in one run of bytes, each after its length, held in
// place while they fit (most samples' do), so reading a sample's files allocates nothing.
class OutputFiles {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OutputFiles::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return entry_; }
    pointer operator->() const { return &entry_; }
    const_iterator& operator++() {
      at_ = next_;
      decode();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    friend class OutputFiles;
    const_iterator(const OutputFiles* files, std::size_t at) : files_(files), at_(at) { decode(); }
    void decode();

    const OutputFiles* files_ = nullptr;
    std::size_t at_ = 0;    // where the entry starts in the bytes
    std::size_t next_ = 0;  // where the next one starts
    value_type entry_;
  };

  OutputFiles() = default;
  OutputFiles(const OutputFiles& o) { *this = o; }
  OutputFiles(OutputFiles&& o) noexcept { *this = std::move(o); }
  OutputFiles& operator=(const OutputFiles& o);
  OutputFiles& operator=(OutputFiles&& o) noexcept;

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    size_ = 0;
    count_ = 0;
  }

  const_iterator find(std::string_view name) const;
  // The file of `name`; std::out_of_range when the sample has none.
  std::string_view at(std::string_view name) const;
  // The file of `name` becomes `file` (in the name's place when it had one).
  void insert_or_assign(std::string_view name, std::string_view file);

  bool operator==(const OutputFiles& o) const;

 private:
  static constexpr std::size_t kInline = 96;
  const char* bytes() const { return heap_ ? heap_.get() : inline_; }
  char* bytes() { return heap_ ? heap_.get() : inline_; }
  // Room for n more bytes at `at`, those after it moved up; returns where they go.
  char* open_gap(std::size_t at, std::size_t n);

  std::unique_ptr<char[]> heap_;  // the bytes when they outgrew inline_
  std::size_t capacity_ = kInline;
  std::size_t size_ = 0;
  std::size_t count_ = 0;
  char inline_[kInline];
};

// One round robin: a recording on each output, in frames of its file.
struct Sample {
  OutputFiles files;
  float gain_db = 0.0f;
  float tune_cents = 0.0f;
  std::optional<std::array<std::uint64_t, 2>> loop_frames;
  std::optional<float> peak_db;
  std::optional<std::uint8_t> heard_vel;
  std::optional<std::uint8_t> root;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> end;
  bool operator==(const Sample&) const = default;
};

struct Layer {
  NotePair vel{};  // lowest, highest velocity
  std::vector<Sample> rr;
  bool operator==(const Layer&) const = default;
};

struct Zone {
  std::uint8_t root = 0;
  std::optional<NotePair> keys;
  std::optional<Position> position;
  std::optional<std::string> pedal;
  std::optional<std::uint8_t> from;
  std::vector<Layer> layers;
  bool operator==(const Zone&) const = default;
};

struct Articulation {
  std::string id;
  std::string name;
  std::string kind;
  std::string mode = "switch";
  std::optional<std::uint8_t> keyswitch;
  std::optional<std::string> for_id;  // "for"
  std::optional<std::string> on;
  std::optional<std::string> via;
  std::vector<Zone> zones;
  bool operator==(const Articulation&) const = default;
};

struct Manifest {
  std::uint32_t format = 1;
  std::string id;
  std::string name;
  std::string profile = "generic";
  std::string family;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> outputs = default_outputs();
  NotePair range{0, 127};
  float level_db = 0.0f;
  std::optional<Fretted> fretted;
  std::vector<Articulation> articulations;
  std::map<std::string, double> play;
  std::map<std::string, std::string> made;
  std::optional<Art> art;
  bool operator==(const Manifest&) const = default;

  // The drum machine's default microphone list: the one output "main".
  static std::vector<std::string> default_outputs();
};

// Read and written as an object of output names to file texts; a name given twice keeps
// its last file.
struct OutputFilesShape {
  using value_type = OutputFiles;
  bool read(json::Cursor& c, OutputFiles& out) const;
  void write(json::Writer& w, const OutputFiles& v) const;
};
inline OutputFilesShape json_shape(std::type_identity<OutputFiles>) { return {}; }

const json::Record<Art>& json_shape(std::type_identity<Art>);
const json::Record<StringDef>& json_shape(std::type_identity<StringDef>);
const json::Record<Fretted>& json_shape(std::type_identity<Fretted>);
const json::Record<Position>& json_shape(std::type_identity<Position>);
const json::Record<Sample>& json_shape(std::type_identity<Sample>);
const json::Record<Layer>& json_shape(std::type_identity<Layer>);
const json::Record<Zone>& json_shape(std::type_identity<Zone>);
const json::Record<Articulation>& json_shape(std::type_identity<Articulation>);
const json::Record<Manifest>& json_shape(std::type_identity<Manifest>);

// Larger instrument.json files are refused unread; deeper nesting is refused.
inline constexpr std::size_t kMaxInstrumentJsonBytes = std::size_t{16} << 20;
inline constexpr int kMaxInstrumentJsonDepth = 32;

// The runtime's indexes: more of these refuse the manifest.
inline constexpr std::size_t kMaxArticulations = 32767;
inline constexpr std::size_t kMaxZones = 65535;
inline constexpr std::size_t kMaxLayers = 65535;
inline constexpr std::size_t kMaxRoundRobins = 65535;

// One manifest text as records (no defaults filled in, nothing reordered), or the
// reader's message with its place.
json::Result<Manifest> parse_instrument_manifest(std::string_view text);

// "more than 32767 articulations" (likewise zones, layers, round robins over the whole
// instrument) when the runtime cannot index the manifest; empty when it can.
std::string manifest_size_fault(const Manifest& m);

}  // namespace brovane::sampled

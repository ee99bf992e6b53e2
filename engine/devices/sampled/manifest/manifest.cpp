/*
 * Turns instrument.json text into Manifest records and back, and keeps each sample's output files
 * in a packed byte run. Parsing hands the text to the JSON reader with size and depth limits; the
 * reader then follows the json_shape tables, which tie each JSON key to a member, and
 * OutputFilesShape fills OutputFiles one entry at a time. OutputFiles keeps its entries sorted by
 * name with no name twice, and its search, equality and insertion all rely on that. Counting
 * articulations, zones, layers and round robins is a separate step after parsing, through
 * manifest_size_fault.
 */
#include "engine/devices/sampled/manifest/manifest.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/devices/thrumel/kit/manifest.hpp"

namespace brovane::sampled {

std::vector<std::string> Manifest::default_outputs() { return thrumel::default_mics(); }

namespace {

// Each name and file in the bytes: its length in four bytes, then its bytes.
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);

// Returns the piece that starts at `at` and moves `at` to the one after it. There is no bounds
// check, so `at` must be the start of a piece. The view points into the bytes themselves and is
// stale once they move or change. "main" at 0 takes 4 + 4 bytes, so `at` becomes 8.
std::string_view manifest_piece(const char* bytes, std::size_t& at) {
  std::uint32_t n = 0;
  // Pieces follow each other without padding, so a length can sit at an unaligned address; memcpy
  // reads it where a pointer cast could not.
  std::memcpy(&n, bytes + at, kLengthBytes);
  const std::string_view piece(bytes + at + kLengthBytes, n);
  at += kLengthBytes + n;
  return piece;
}

// Writes a piece's length and bytes at p.
char* manifest_put_piece(char* p, std::string_view piece) {
  // The cast loses nothing because insert_or_assign refuses longer text before it gets here.
  const auto n = static_cast<std::uint32_t>(piece.size());
  std::memcpy(p, &n, kLengthBytes);
  std::memcpy(p + kLengthBytes, piece.data(), piece.size());
  return p + kLengthBytes + piece.size();
}

}  // namespace

// Reads the entry at at_ and remembers where the next one starts, so that ++ only has to step to
// next_. At the end, or for a default-constructed iterator, next_ stays equal to at_ and ++ goes
// nowhere.
void OutputFiles::const_iterator::decode() {
  if (files_ == nullptr || at_ >= files_->size_) {
    next_ = at_;
    entry_ = {};
    return;
  }
  next_ = at_;
  // The name must be read before the file: each call moves next_ past one piece, and after both it
  // stands on the next entry.
  entry_.first = manifest_piece(files_->bytes(), next_);
  entry_.second = manifest_piece(files_->bytes(), next_);
}

// The copy constructor comes through here too. A buffer that is already large enough is reused, so
// a heap buffer stays even when the new content would fit inline. If the allocation throws,
// nothing has changed yet.
OutputFiles& OutputFiles::operator=(const OutputFiles& o) {
  if (this == &o) return *this;
  if (o.size_ > capacity_) {
    heap_ = std::make_unique_for_overwrite<char[]>(o.size_);
    capacity_ = o.size_;
  }
  if (o.size_ > 0) std::memcpy(bytes(), o.bytes(), o.size_);
  size_ = o.size_;
  count_ = o.count_;
  return *this;
}

// A heap buffer changes owner, but inline bytes live inside the object and have to be copied.
// Views into a moved inline map therefore still point into the source object.
OutputFiles& OutputFiles::operator=(OutputFiles&& o) noexcept {
  if (this == &o) return *this;
  if (o.heap_) {
    heap_ = std::move(o.heap_);
    capacity_ = o.capacity_;
  } else {
    heap_.reset();
    capacity_ = kInline;
    if (o.size_ > 0) std::memcpy(inline_, o.inline_, o.size_);
  }
  size_ = o.size_;
  count_ = o.count_;
  // The source has lost its heap buffer, so its capacity must drop back to the inline size; with
  // the old value a later insert would write past inline_.
  o.capacity_ = kInline;
  o.size_ = 0;
  o.count_ = 0;
  return *this;
}

// Comparing raw bytes is enough because the entries are sorted and unique, so equal maps have
// equal runs. Capacity, and whether the bytes are inline or on the heap, do not count.
bool OutputFiles::operator==(const OutputFiles& o) const {
  return count_ == o.count_ && size_ == o.size_ && (size_ == 0 || std::memcmp(bytes(), o.bytes(), size_) == 0);
}

// Only size_ is adjusted; count_ and filling the gap are left to the caller, and until then the
// run cannot be decoded.
char* OutputFiles::open_gap(std::size_t at, std::size_t n) {
  if (size_ + n > capacity_) {
    // At least doubling keeps repeated inserts from reallocating each time. With 80 of the 96
    // inline bytes used and 30 more needed, this gives max(110, 192) = 192.
    const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    // The copy must come before heap_ is replaced, since bytes() still refers to the old buffer
    // here.
    std::memcpy(grown.get(), bytes(), size_);
    heap_ = std::move(grown);
    capacity_ = capacity;
  }
  char* b = bytes();
  // The source and target ranges can overlap, which memmove allows and memcpy does not.
  std::memmove(b + at + n, b + at, size_ - at);
  size_ += n;
  return b + at;
}

OutputFiles::const_iterator OutputFiles::find(std::string_view name) const {
  for (auto it = begin(); it != end(); ++it) {
    if (it->first == name) return it;
    // Names are in ascending order, so the first greater one proves that `name` is absent.
    if (it->first > name) break;
  }
  return end();
}

std::string_view OutputFiles::at(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw std::out_of_range("no file for output " + std::string(name));
  return it->second;
}

// Walks to the first name that is not smaller, cuts out the old entry if the name matches, then
// opens a gap there and writes the new one. This keeps the order and the uniqueness. Iterators and
// views taken before the call are invalid after it.
void OutputFiles::insert_or_assign(std::string_view name, std::string_view file) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Lengths are stored in four bytes, so longer text would be cut short and every later entry
  // misread.
  if (name.size() > kMax || file.size() > kMax) throw std::length_error("output file text too long");
  // Views of these bytes themselves are copied before the bytes move.
  const auto inside = [&](std::string_view v) {
    return !v.empty() && v.data() >= bytes() && v.data() < bytes() + size_;
  };
  if (inside(name) || inside(file)) {
    const std::string n(name), f(file);
    // The copies lie outside this object's bytes, so the inner call takes the normal path and the
    // recursion is one level deep.
    insert_or_assign(n, f);
    return;
  }
  auto it = begin();
  while (it != end() && it->first < name) ++it;
  // The offset is saved because the iterator is stale once bytes move. When no name is greater or
  // equal, it equals size_ and the entry is appended.
  const std::size_t at = it.at_;
  if (it != end() && it->first == name) {
    char* b = bytes();
    // Closes up over the old entry, so a replacement is a removal plus an insertion at the same
    // offset, whatever the two file lengths are. count_ stays as it was.
    std::memmove(b + at, b + it.next_, size_ - it.next_);
    size_ -= it.next_ - at;
  } else {
    ++count_;
  }
  // The inner call writes the name and returns where the file goes. "main" with "a.wav" needs 2 *
  // 4 + 4 + 5 = 17 bytes.
  manifest_put_piece(manifest_put_piece(open_gap(at, 2 * kLengthBytes + name.size() + file.size()), name), file);
}

// Replaces what `out` held. If reading fails partway, `out` keeps the entries read so far, so it
// should be used only after a true result.
bool OutputFilesShape::read(json::Cursor& c, OutputFiles& out) const {
  if (c.peek() != '{') return c.fail_invalid_type("a map");
  if (!c.enter()) return false;
  out.clear();
  // The key is still needed after the file text has been parsed, so each has its own scratch
  // string.
  std::string key_scratch, file_scratch;
  std::string_view key, file;
  bool first = true;
  bool more = false;
  for (;;) {
    // A false return is an error, while a true one with `more` false is the normal end of the
    // object.
    if (!c.next_key(first, more)) return false;
    if (!more) break;
    if (!c.parse_string_view(key_scratch, key) || !c.colon()) return false;
    if (c.peek() != '"') return c.fail_invalid_type("a string");
    if (!c.parse_string_view(file_scratch, file)) return false;
    out.insert_or_assign(key, file);
  }
  return c.end_object();
}

// Entries come out in name order, which may differ from the order in the text that was read.
void OutputFilesShape::write(json::Writer& w, const OutputFiles& v) const {
  w.begin_object();
  for (const auto& [name, file] : v) {
    w.key(name);
    w.string(file);
  }
  w.end_object();
}

// The shapes live for the process: records read on loader threads may outlive statics.
const json::Record<Art>& json_shape(std::type_identity<Art>) {
  static const auto& shape = *new json::Record<Art>(json::Record<Art>("Art")
                                                        .optional("hero", &Art::hero)
                                                        .optional("thumb", &Art::thumb)
                                                        .optional("backdrop", &Art::backdrop)
                                                        .optional("accent", &Art::accent)
                                                        .optional("palette", &Art::palette)
                                                        .optional("credit", &Art::credit)
                                                        .optional("about", &Art::about));
  return shape;
}

const json::Record<StringDef>& json_shape(std::type_identity<StringDef>) {
  static const auto& shape = *new json::Record<StringDef>(
      json::Record<StringDef>("StringDef").required("name", &StringDef::name).required("open", &StringDef::open));
  return shape;
}

const json::Record<Fretted>& json_shape(std::type_identity<Fretted>) {
  static const auto& shape = *new json::Record<Fretted>(
      json::Record<Fretted>("Fretted").required("strings", &Fretted::strings).optional("frets", &Fretted::frets));
  return shape;
}

const json::Record<Position>& json_shape(std::type_identity<Position>) {
  static const auto& shape = *new json::Record<Position>(
      json::Record<Position>("Position").required("string", &Position::string).required("fret", &Position::fret));
  return shape;
}

const json::Record<Sample>& json_shape(std::type_identity<Sample>) {
  // Only `files` is required. The std::optional members keep a missing value apart from a given 0,
  // which gain_db and tune_cents, starting at 0, cannot do.
  static const auto& shape = *new json::Record<Sample>(json::Record<Sample>("Sample")
                                                           .required("files", &Sample::files)
                                                           .optional("gain_db", &Sample::gain_db)
                                                           .optional("tune_cents", &Sample::tune_cents)
                                                           .optional("loop_frames", &Sample::loop_frames)
                                                           .optional("peak_db", &Sample::peak_db)
                                                           .optional("heard_vel", &Sample::heard_vel)
                                                           .optional("root", &Sample::root)
                                                           .optional("offset", &Sample::offset)
                                                           .optional("end", &Sample::end));
  return shape;
}

const json::Record<Layer>& json_shape(std::type_identity<Layer>) {
  static const auto& shape =
      *new json::Record<Layer>(json::Record<Layer>("Layer").required("vel", &Layer::vel).required("rr", &Layer::rr));
  return shape;
}

const json::Record<Zone>& json_shape(std::type_identity<Zone>) {
  static const auto& shape = *new json::Record<Zone>(json::Record<Zone>("Zone")
                                                         .required("root", &Zone::root)
                                                         .optional("keys", &Zone::keys)
                                                         .optional("position", &Zone::position)
                                                         .optional("pedal", &Zone::pedal)
                                                         .optional("from", &Zone::from)
                                                         .required("layers", &Zone::layers));
  return shape;
}

const json::Record<Articulation>& json_shape(std::type_identity<Articulation>) {
  // The JSON key "for" is a C++ keyword, hence the member for_id. `kind` and `mode` are plain
  // strings, so this table does not restrict them to known values.
  static const auto& shape = *new json::Record<Articulation>(json::Record<Articulation>("Articulation")
                                                                 .required("id", &Articulation::id)
                                                                 .optional("name", &Articulation::name)
                                                                 .required("kind", &Articulation::kind)
                                                                 .optional("mode", &Articulation::mode)
                                                                 .optional("keyswitch", &Articulation::keyswitch)
                                                                 .optional("for", &Articulation::for_id)
                                                                 .optional("on", &Articulation::on)
                                                                 .optional("via", &Articulation::via)
                                                                 .optional("zones", &Articulation::zones));
  return shape;
}

const json::Record<Manifest>& json_shape(std::type_identity<Manifest>) {
  // No key is required at this level, not even `id` or `articulations`. A fresh Manifest starts
  // from its member initialisers, such as format 1 and range 0 to 127.
  static const auto& shape = *new json::Record<Manifest>(json::Record<Manifest>("Manifest")
                                                             .optional("format", &Manifest::format)
                                                             .optional("id", &Manifest::id)
                                                             .optional("name", &Manifest::name)
                                                             .optional("profile", &Manifest::profile)
                                                             .optional("family", &Manifest::family)
                                                             .optional("tags", &Manifest::tags)
                                                             .optional("about", &Manifest::about)
                                                             .optional("license", &Manifest::license)
                                                             .optional("credit", &Manifest::credit)
                                                             .optional("source", &Manifest::source)
                                                             .optional("outputs", &Manifest::outputs)
                                                             .optional("range", &Manifest::range)
                                                             .optional("level_db", &Manifest::level_db)
                                                             .optional("fretted", &Manifest::fretted)
                                                             .optional("articulations", &Manifest::articulations)
                                                             .optional("play", &Manifest::play)
                                                             .optional("made", &Manifest::made)
                                                             .optional("art", &Manifest::art));
  return shape;
}

// The limits travel in the options, so the reader applies them itself: 16 << 20 is 16777216 bytes.
// Element counts are not checked here.
json::Result<Manifest> parse_instrument_manifest(std::string_view text) {
  json::Options options;
  options.max_bytes = kMaxInstrumentJsonBytes;
  options.max_depth = kMaxInstrumentJsonDepth;
  return json::read_as<Manifest>(text, options);
}

// Zones, layers and round robins are summed over all articulations, so many small articulations
// can exceed a limit together.
std::string manifest_size_fault(const Manifest& m) {
  std::size_t zones = 0, layers = 0, rr = 0;
  for (const Articulation& a : m.articulations) {
    zones += a.zones.size();
    for (const Zone& z : a.zones) {
      layers += z.layers.size();
      for (const Layer& l : z.layers) rr += l.rr.size();
    }
  }
  const std::pair<std::size_t, std::size_t> limits[] = {{m.articulations.size(), kMaxArticulations},
                                                        {zones, kMaxZones},
                                                        {layers, kMaxLayers},
                                                        {rr, kMaxRoundRobins}};
  // These names pair with the limits above by index, so both lists must keep the same order.
  const char* names[] = {"articulations", "zones", "layers", "round robins"};
  for (std::size_t i = 0; i < 4; ++i) {
    // A count equal to its limit passes: 65535 zones are accepted and 65536 are not. Only the
    // first exceeded limit is reported.
    if (limits[i].first > limits[i].second) {
      return "more than " + std::to_string(limits[i].second) + " " + names[i];
    }
  }
  return {};
}

}  // namespace brovane::sampled

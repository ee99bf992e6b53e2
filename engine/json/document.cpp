/*
 * Builds nlohmann values from a Cursor and caps the size of texts. parse and parse_sorted test the
 * size first, then let a Builder read the top value by recursion and require that nothing follows
 * it; read_value runs the same Builder on a cursor the caller already holds. Ordered objects and
 * arrays gather their contents in per-depth buffers before the final container is made, while
 * sorted objects fill their map directly. Reading faults stay in the cursor, and parse_text copies
 * them out and turns exceptions into errors.
 */
#include "engine/json/document.hpp"

#include <charconv>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace brovane::json {

namespace {

constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();
// Objects up to this size look keys up by scanning; larger ones through a hash table.
constexpr std::size_t kLinearKeys = 16;

std::string duplicate_message(std::string_view key) {
  std::string m = "duplicate field `";
  m += key;
  m += '`';
  return m;
}

// Builds nlohmann values from the cursor. Members and elements are first collected in
// buffers kept per nesting level (reused from one container to the next), then moved
// into the value's own container at its final size: no container grows element by
// element, and ordered members are never copied (their const keys would force copies of
// whole subtrees whenever a growing vector moved them).
template <class J>
class Builder {
 public:
  Builder(Cursor& c, DuplicateKeys duplicates) : c_(c), duplicates_(duplicates) {}

  // Chooses the read by the next byte and recurses through array and object. On failure out may
  // hold a partly built value, so callers should use it only after true.
  bool value(J& out) {
    if (c_.failed()) return false;
    const int ch = c_.peek();
    switch (ch) {
      case -1: return c_.fail_peek("EOF while parsing a value");
      case 'n':
        if (!c_.parse_null()) return false;
        out = nullptr;
        return true;
      case 't':
      case 'f': {
        bool b = false;
        if (!c_.parse_bool(b)) return false;
        out = b;
        return true;
      }
      case '"': {
        std::string_view v;
        if (!c_.parse_string_view(scratch_, v)) return false;
        // The view may point into scratch_, which the next string overwrites, so the text is
        // copied now.
        out = typename J::string_t(v);
        return true;
      }
      case '[': return array(out);
      case '{': return object(out);
      default: break;
    }
    if (ch != '-' && (ch < '0' || ch > '9')) return c_.fail_peek("expected value");
    Number n;
    if (!c_.parse_number(n)) return false;
    switch (n.kind) {
      // Assigning the member that matches the kind lets nlohmann keep unsigned, signed and float
      // numbers apart.
      case Number::Kind::u64: out = n.u; break;
      case Number::Kind::i64: out = n.i; break;
      case Number::Kind::f64: out = n.f; break;
    }
    return true;
  }

 private:
  struct Level {
    std::vector<J> elements;
    std::vector<std::pair<std::string, J>> members;
    std::vector<std::uint32_t> table;  // open addressing: member index + 1, 0 when free
  };

  // Growing levels_ moves the Level objects, so a reference from here must not be kept across
  // value(); callers ask again by depth.
  Level& level(std::size_t d) {
    if (levels_.size() <= d) levels_.resize(d + 1);
    return levels_[d];
  }

  bool array(J& out) {
    if (!c_.enter()) return false;
    // Read after enter, so the outermost container uses level 1. Containers at the same depth
    // follow one another and can share its buffers.
    const auto d = static_cast<std::size_t>(c_.depth());
    level(d).elements.clear();
    bool first = true;
    bool more = false;
    for (;;) {
      if (!c_.next_element(first, more)) return false;
      if (!more) break;
      // Deeper levels may grow levels_, which moves the Level but not the buffer the
      // element lives in.
      J& slot = level(d).elements.emplace_back();
      if (!value(slot)) return false;
    }
    if (!c_.end_array()) return false;
    auto& elements = level(d).elements;
    typename J::array_t arr;
    arr.reserve(elements.size());
    for (auto& e : elements) arr.push_back(std::move(e));
    elements.clear();
    out = std::move(arr);
    return true;
  }

  // Gives the index of the member with this key, or kNoIndex. Full keys are compared after
  // hashing, so a collision only costs another step.
  std::size_t find(Level& lv, std::string_view key) {
    auto& members = lv.members;
    if (members.size() <= kLinearKeys) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key) return i;
      }
      return kNoIndex;
    }
    // Keeps the table at most half full, which guarantees the free slot that ends the loop below.
    // The 17th member is the first to get here: the table is empty, and rebuild makes 128 slots.
    if (lv.table.size() < 2 * members.size()) rebuild(lv);
    const std::size_t mask = lv.table.size() - 1;
    for (std::size_t h = hasher_(key) & mask;; h = (h + 1) & mask) {
      const std::uint32_t slot = lv.table[h];
      if (slot == 0) return kNoIndex;
      if (members[slot - 1].first == key) return slot - 1;
    }
  }

  // Enters a member that is already in members, at the first free slot from its hash. It does not
  // look for duplicates; find must have done so.
  void insert(Level& lv, std::size_t index) {
    if (lv.table.empty()) return;  // still scanning
    const std::size_t mask = lv.table.size() - 1;
    std::size_t h = hasher_(lv.members[index].first) & mask;
    while (lv.table[h] != 0) h = (h + 1) & mask;
    lv.table[h] = static_cast<std::uint32_t>(index + 1);
  }

  void rebuild(Level& lv) {
    // Sizes stay powers of two because the mask in find and insert depends on it. For 17 members
    // 64 is less than 68, so the size becomes 128.
    std::size_t size = 64;
    while (size < 4 * lv.members.size()) size *= 2;
    lv.table.assign(size, 0);
    for (std::size_t i = 0; i < lv.members.size(); ++i) insert(lv, i);
  }

  bool object(J& out) {
    if constexpr (std::is_same_v<J, nlohmann::json>) {
      return sorted_object(out);
    } else {
      if (!c_.enter()) return false;
      const auto d = static_cast<std::size_t>(c_.depth());
      level(d).members.clear();
      // An empty table tells insert that the object is still being scanned. Slots left from an
      // earlier object at this depth would refer to members that are gone.
      level(d).table.clear();
      std::string_view key;
      bool first = true;
      bool more = false;
      for (;;) {
        if (!c_.next_key(first, more)) return false;
        if (!more) break;
        if (!c_.parse_string_view(scratch_, key)) return false;
        const std::size_t at = find(level(d), key);
        if (at != kNoIndex) {
          // Reported before the colon is read, so the error points at the closing quote of the
          // repeated key.
          if (duplicates_ == DuplicateKeys::reject) return c_.fail(duplicate_message(key));
          if (!c_.colon()) return false;
          J replacement;
          if (!value(replacement)) return false;
          // The level is fetched again because reading the value may have moved it; at is an index
          // and still holds.
          level(d).members[at].second = std::move(replacement);
          continue;
        }
        auto& members = level(d).members;
        // The key is copied before the value is read, since nested strings reuse scratch_.
        members.emplace_back(std::string(key), J());
        const std::size_t index = members.size() - 1;
        J& slot = members.back().second;
        if (!c_.colon() || !value(slot)) return false;
        insert(level(d), index);
      }
      if (!c_.end_object()) return false;
      auto& members = level(d).members;
      out = J::object();
      // Going to the underlying vector avoids the search for an equal key that ordered_map does on
      // each insertion; find has already kept the keys unique.
      auto& target = static_cast<typename J::object_t::Container&>(*out.template get_ptr<typename J::object_t*>());
      target.reserve(members.size());
      for (auto& [k, v] : members) target.emplace_back(std::move(k), std::move(v));
      members.clear();
      return true;
    }
  }

  // std::map finds keys itself and keeps its iterators valid, so no level buffers are needed. With
  // keep_last a repeated key has its value assigned over the earlier one.
  bool sorted_object(J& out) {
    if (!c_.enter()) return false;
    out = J::object();
    auto& members = *out.template get_ptr<typename J::object_t*>();
    std::string_view key;
    bool first = true;
    bool more = false;
    for (;;) {
      if (!c_.next_key(first, more)) return false;
      if (!more) break;
      if (!c_.parse_string_view(scratch_, key)) return false;
      std::string owned_key(key);
      auto it = members.find(owned_key);
      if (it != members.end() && duplicates_ == DuplicateKeys::reject) return c_.fail(duplicate_message(key));
      if (!c_.colon()) return false;
      if (it == members.end()) it = members.emplace(std::move(owned_key), J()).first;
      J v;
      if (!value(v)) return false;
      it->second = std::move(v);
    }
    return c_.end_object();
  }

  Cursor& c_;
  DuplicateKeys duplicates_;
  std::vector<Level> levels_;
  std::string scratch_;
  std::hash<std::string_view> hasher_;
};

template <class J>
bool read_any(Cursor& c, J& out, DuplicateKeys duplicates) {
  Builder<J> builder(c, duplicates);
  return builder.value(out);
}

// The size is tested before the cursor reads a byte. end_document makes a text such as "1 2" fail
// after its first value. The function is noexcept, so both handlers are needed to keep an
// exception from ending the program.
template <class J>
Result<J> parse_text(std::string_view text, const Options& options) noexcept {
  try {
    Error too_big = size_fault(text.size(), options.max_bytes);
    if (!too_big.message.empty()) return too_big;
    Cursor c(text, options);
    J value;
    if (!read_any(c, value, options.duplicate_keys) || !c.end_document()) return c.error();
    return value;
  } catch (const std::bad_alloc&) {
    return Error{"out of memory"};
  } catch (...) {
    return Error{"internal error"};
  }
}

}  // namespace

bool read_value(Cursor& cursor, nlohmann::ordered_json& out, DuplicateKeys duplicates) {
  return read_any(cursor, out, duplicates);
}

bool read_value(Cursor& cursor, nlohmann::json& out, DuplicateKeys duplicates) {
  return read_any(cursor, out, duplicates);
}

Result<nlohmann::ordered_json> parse(std::string_view text, const Options& options) noexcept {
  return parse_text<nlohmann::ordered_json>(text, options);
}

Result<nlohmann::json> parse_sorted(std::string_view text, const Options& options) noexcept {
  return parse_text<nlohmann::json>(text, options);
}

// An Error with an empty message means the size is accepted, which is how parse_text reads it. A
// size equal to the limit passes.
Error size_fault(std::size_t size, std::size_t max_bytes) {
  if (max_bytes == 0 || size <= max_bytes) return {};
  auto number = [](std::size_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  };
  return Error{"the text is " + number(size) + " bytes, more than the limit of " + number(max_bytes)};
}

// Adds the whole piece or fails for good: after one refusal the text is dropped and later calls
// return false, even for pieces that would fit.
bool CappedText::append(std::string_view piece) noexcept {
  if (failed_) return false;
  // Testing the piece alone first keeps the subtraction from wrapping. With a limit of 10 and 7
  // bytes held, 3 more fit, while 4 fail because 7 > 6.
  if (piece.size() > max_bytes_ || text_.size() > max_bytes_ - piece.size()) {
    failed_ = true;
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(text_);
    return false;
  }
  try {
    text_.append(piece);
  } catch (...) {
    failed_ = true;
    std::string().swap(text_);
    return false;
  }
  return true;
}

}  // namespace brovane::json

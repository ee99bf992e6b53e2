#pragma once
// Per-widget memory of one UI context: typed values under our widget ids, kept from
// frame to frame until removed or the context ends (ImGui's own storage only holds
// ints and floats).
#include <any>
#include <unordered_map>
#include <utility>

#include "panels/ui/id.hpp"

namespace brovane {

class WidgetMemory {
 public:
  // The value under `id` when it holds a T, else nullptr.
  template <typename T>
  T* get(WidgetId id) {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <typename T>
  const T* get(WidgetId id) const {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  // Stores (replacing whatever was there, of any type) and returns the stored value.
  template <typename T>
  T& put(WidgetId id, T value) {
    std::any& slot = values_[id];
    slot = std::move(value);
    return *std::any_cast<T>(&slot);
  }
  // The value under `id`, made from `make()` when absent or of another type.
  template <typename T, typename Make>
  T& get_or(WidgetId id, Make&& make) {
    if (T* v = get<T>(id)) return *v;
    return put<T>(id, std::forward<Make>(make)());
  }
  void remove(WidgetId id) { values_.erase(id); }
  bool contains(WidgetId id) const { return values_.count(id) != 0; }
  std::size_t size() const { return values_.size(); }
  void clear() { values_.clear(); }

 private:
  std::unordered_map<WidgetId, std::any> values_;
};

}  // namespace brovane

/*
 * Keeps a mutex-guarded map from key to shared, immutable section; adding under a used key
 * replaces only the map's pointer, so a handle found earlier keeps its old section alive and
 * unchanged.
 */
#include "engine/devices/dolvek/target_sections.hpp"

#include <map>
#include <mutex>
#include <string>

namespace brovane::dolvek {
namespace target_sections_detail {

struct Store {
  std::mutex mutex;
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, std::shared_ptr<const TargetSection>, std::less<>> sections;
};

// Never destroyed: threads may still look keys up at exit.
Store& store() {
  static Store& s = *new Store;
  return s;
}

}  // namespace target_sections_detail

std::shared_ptr<const TargetSection> find_target_section(std::string_view key) {
  target_sections_detail::Store& s = target_sections_detail::store();
  const std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.sections.find(key);
  return it == s.sections.end() ? nullptr : it->second;
}

void add_target_section(std::string_view key, TargetSection section) {
  // Built before the lock is taken, so this allocation does not hold up lookups.
  auto shared = std::make_shared<const TargetSection>(std::move(section));
  target_sections_detail::Store& s = target_sections_detail::store();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.sections.insert_or_assign(std::string(key), std::move(shared));
}

}  // namespace brovane::dolvek

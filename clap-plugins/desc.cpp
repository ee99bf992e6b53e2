/*
 * Turns the plugin table into the C structs a host reads, whose fields are bare pointers into
 * strings held here. Two stores are each built once by a lambda, strings first and then the
 * structs that point at them. One holds the CLAP descriptors, which join a row with its device
 * spec; the other holds the VST3 records, which take only the category from the row. The public
 * lists are views of these stores.
 */
#include "clap-plugins/desc.hpp"

#include <memory>
#include <vector>

#include "engine/build_config.hpp"
#include "clap-plugins/defect.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

// A NUL-terminated copy for the host; a text with a NUL byte inside becomes empty.
std::string c_text(std::string_view s) {
  if (s.find('\0') != std::string_view::npos) return {};
  return std::string(s);
}

struct RowTexts {
  std::string id, name, description;
  std::vector<std::string> features;
  std::vector<const char*> feature_ptrs;  // null-terminated
};

struct DescriptorStore {
  // Shared by all descriptors.
  std::string vendor, url, version;
  // One per row; never moved once made, so the pointers into them stay valid.
  std::vector<std::unique_ptr<RowTexts>> rows;
  std::vector<clap_plugin_descriptor_t> descriptors;
};

const DescriptorStore& descriptor_store() {
  // The store is allocated and never deleted, so no static destructor frees texts that a host may
  // still read while the process exits. The local static makes concurrent first calls wait for a
  // single build.
  static const DescriptorStore& store = *[] {
    auto* s = new DescriptorStore;
    s->vendor = c_text(build_config::kVendorName);
    s->url = c_text(build_config::kVendorSite);
    s->version = c_text(build_config::kPluginVersion);
    for (const PluginRow& row : plugin_table()) {
      const BuiltinSpec* spec = find_builtin_spec(row.id);
      if (!spec) stop_on_table_fault(kRowWithoutSpecMessage);
      auto t = std::make_unique<RowTexts>();
      t->id = c_text(plugin_clap_id(row));
      t->name = c_text(spec->name);
      t->description = c_text(first_sentence(spec->description));
      t->features.push_back(c_text(kind_feature(row.kind)));
      for (std::string_view f : row.features) t->features.push_back(c_text(f));
      // Pointers are taken only once the last feature is in: a later push_back could move the
      // strings, and a short string may keep its characters inside the object itself.
      for (const std::string& f : t->features) t->feature_ptrs.push_back(f.c_str());
      t->feature_ptrs.push_back(nullptr);
      s->rows.push_back(std::move(t));
    }
    s->descriptors.reserve(s->rows.size());
    for (const auto& t : s->rows) {
      clap_plugin_descriptor_t d{};
      d.clap_version = CLAP_VERSION_INIT;
      d.id = t->id.c_str();
      d.name = t->name.c_str();
      d.vendor = s->vendor.c_str();
      d.url = s->url.c_str();
      d.manual_url = s->url.c_str();
      d.support_url = s->url.c_str();
      d.version = s->version.c_str();
      d.description = t->description.c_str();
      d.features = t->feature_ptrs.data();
      s->descriptors.push_back(d);
    }
    return s;
  }();
  return store;
}

struct Vst3Store {
  std::string vendor;
  std::vector<std::string> categories;
  std::vector<clap_plugin_info_as_vst3_t> records;
};

const Vst3Store& vst3_store() {
  static const Vst3Store& store = *[] {
    auto* s = new Vst3Store;
    s->vendor = c_text(build_config::kVendorName);
    s->categories.reserve(kPluginRowCount);
    for (const PluginRow& row : plugin_table()) s->categories.push_back(c_text(row.vst3_category));
    // A second pass, because the pointers from c_str hold only if the vector of categories no
    // longer grows.
    for (const std::string& c : s->categories) {
      s->records.push_back(clap_plugin_info_as_vst3_t{s->vendor.c_str(), nullptr, c.c_str()});
    }
    return s;
  }();
  return store;
}

}  // namespace

std::span<const clap_plugin_descriptor_t> descriptor_list() {
  return descriptor_store().descriptors;
}

std::span<const clap_plugin_info_as_vst3_t> vst3_info_list() { return vst3_store().records; }

std::string_view first_sentence(std::string_view description) {
  const std::size_t stop = description.find(". ");
  // Keeps the full stop and drops the space: "Soft clip. Two modes." becomes "Soft clip.", while
  // "Adds 1.5 dB" has no stop followed by a space and stays whole. The result is a view into the
  // caller's text.
  if (stop != std::string_view::npos) description = description.substr(0, stop + 1);
  return trim_unicode_whitespace(description);
}

std::string plugin_clap_id(const PluginRow& row) {
  return std::string(build_config::kVendorIdPrefix) + std::string(row.id);
}

}  // namespace brovane

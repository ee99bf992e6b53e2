/*
 * Presents the plug-ins of one CLAP entry as VST3 classes. Creation initialises the entry and
 * walks its descriptors once into a table of class records; the class queries then answer from
 * that table by index, and createInstance searches it by class id. The table borrows descriptor
 * pointers from the entry, so the factory keeps the entry initialised for its own lifetime. A host
 * context must be set before createInstance for the new object to receive it.
 */
#include "clap-plugins/vst3/module_factory.hpp"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "clap-plugins/vst3/class_id.hpp"
#include "clap-plugins/vst3/plugin_object.hpp"
#include "clap-plugins/vst3/ref_counted.hpp"
#include "clap-plugins/vst3/utf16_text.hpp"

namespace brovane::vst3bridge {
namespace {

constexpr const char* kSdkVersion = "VST 3.7.2";

// The descriptor belongs to the CLAP entry and is not copied, while the two strings are owned here
// because they may be derived or fall back to another source.
struct ClassRecord {
  vst3::Tuid cid;
  const clap_plugin_descriptor_t* descriptor;
  std::string subcategories;
  std::string vendor;
};

// Sub-categories from the CLAP features when the information record has none.
std::string derived_subcategories(const clap_plugin_descriptor_t& d) {
  // One exact "instrument" feature is enough, wherever it stands in the list; a null or empty list
  // gives "Fx".
  bool instrument = false;
  for (const char* const* f = d.features; f && *f; ++f)
    if (std::strcmp(*f, "instrument") == 0) instrument = true;
  return instrument ? "Instrument" : "Fx";
}

// Id, cardinality and category: the same in the three class records.
template <class Info>
void fill_head(Info& info, const ClassRecord& c) {
  // The id is 16 raw bytes that may contain zeros, so it is copied by size and not as text.
  std::memcpy(info.cid, c.cid.bytes, 16);
  info.cardinality = vst3::kManyInstances;
  copy_text(info.category, vst3::kAudioModuleClass);
}

class ModuleFactory final : public vst3::IPluginFactory3 {
 public:
  // Private construction makes this the only way in, so a factory exists only over an initialised
  // entry. A failed init is not followed by deinit, but a missing plugin factory after a
  // successful init is.
  static ModuleFactory* make(const clap_plugin_entry_t* entry) {
    if (!entry || !entry->init || !entry->get_factory) return nullptr;
    Dl_info info{};
    // dladdr finds the module file that contains the entry's address; if the lookup fails, init
    // gets an empty path.
    const char* path = dladdr(entry, &info) && info.dli_fname ? info.dli_fname : "";
    if (!entry->init(path)) return nullptr;
    const auto* clap_factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!clap_factory) {
      if (entry->deinit) entry->deinit();
      return nullptr;
    }
    // Optional: when the entry returns null here, ids, sub-categories and vendors come from the
    // CLAP descriptors.
    const auto* as_vst3 =
        static_cast<const clap_plugin_factory_as_vst3_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_INFO_VST3));
    return new ModuleFactory(entry, clap_factory, as_vst3);
  }

  vst3::tresult queryInterface(const char* iid, void** obj) override {
    const bool known = vst3::same_id(iid, vst3::FUnknown::iid) || vst3::same_id(iid, vst3::IPluginFactory::iid) ||
                       vst3::same_id(iid, vst3::IPluginFactory2::iid) || vst3::same_id(iid, vst3::IPluginFactory3::iid);
    // The four interfaces form one inheritance chain, so a single pointer serves them all. An
    // unknown id passes null on to answer_interface.
    return answer_interface(this, known ? static_cast<vst3::IPluginFactory3*>(this) : nullptr, obj);
  }
  vst3::uint32 addRef() override { return refs_.add(); }
  vst3::uint32 release() override {
    // The count is kept in a local because the members are gone once the object has deleted
    // itself.
    const vst3::uint32 left = refs_.remove();
    if (left == 0) delete this;
    return left;
  }

  vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override {
    if (!info) return vst3::kInvalidArgument;
    *info = vst3::PFactoryInfo{};
    copy_text(info->vendor, vendor_);
    copy_text(info->url, url_);
    copy_text(info->email, email_);
    info->flags = vst3::kFactoryUnicode;
    return vst3::kResultOk;
  }

  vst3::int32 countClasses() override { return static_cast<vst3::int32>(classes_.size()); }

  vst3::tresult getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override {
    const ClassRecord* c = record(index);
    if (!c || !info) return vst3::kInvalidArgument;
    *info = vst3::PClassInfo{};
    fill_head(*info, *c);
    copy_text(info->name, text(c->descriptor->name));
    return vst3::kResultOk;
  }

  vst3::tresult getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override {
    const ClassRecord* c = record(index);
    if (!c || !info) return vst3::kInvalidArgument;
    *info = vst3::PClassInfo2{};
    fill_head(*info, *c);
    copy_text(info->name, text(c->descriptor->name));
    copy_text(info->subCategories, c->subcategories);
    copy_text(info->vendor, c->vendor);
    copy_text(info->version, text(c->descriptor->version));
    copy_text(info->sdkVersion, kSdkVersion);
    return vst3::kResultOk;
  }

  // The same data as getClassInfo2 with name, vendor and versions as UTF-16; category and
  // sub-categories stay narrow text in this record too.
  vst3::tresult getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override {
    const ClassRecord* c = record(index);
    if (!c || !info) return vst3::kInvalidArgument;
    *info = vst3::PClassInfoW{};
    fill_head(*info, *c);
    utf8_to_utf16(text(c->descriptor->name), info->name, 64);
    copy_text(info->subCategories, c->subcategories);
    utf8_to_utf16(c->vendor, info->vendor, 64);
    utf8_to_utf16(text(c->descriptor->version), info->version, 64);
    utf8_to_utf16(kSdkVersion, info->sdkVersion, 64);
    return vst3::kResultOk;
  }

  vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return vst3::kInvalidArgument;
    for (const ClassRecord& c : classes_) {
      // The class id arrives typed as a string but is 16 raw bytes, so a string comparison could
      // stop early at a zero byte.
      if (std::memcmp(cid, c.cid.bytes, 16) != 0) continue;
      PluginObject* object = PluginObject::create(clap_factory_, c.descriptor, host_context_);
      if (!object) return vst3::kResultFalse;
      const vst3::tresult result = object->queryInterface(iid, obj);
      // Drops the reference held since creation. After a successful query the caller's reference
      // keeps the object alive; after a failed one nothing does, and the object goes away.
      object->release();
      return result;
    }
    return vst3::kResultFalse;
  }

  vst3::tresult setHostContext(vst3::FUnknown* context) override {
    // The new context is retained before the old one is released, so passing the same context
    // again cannot destroy it in between.
    if (context) context->addRef();
    if (host_context_) host_context_->release();
    host_context_ = context;
    return vst3::kResultOk;
  }

 private:
  ModuleFactory(const clap_plugin_entry_t* entry, const clap_plugin_factory_t* clap_factory,
                const clap_plugin_factory_as_vst3_t* as_vst3)
      : entry_(entry), clap_factory_(clap_factory) {
    if (as_vst3) {
      vendor_ = text(as_vst3->vendor);
      url_ = text(as_vst3->vendor_url);
      email_ = text(as_vst3->email_contact);
    }
    const std::uint32_t count = clap_factory->get_plugin_count(clap_factory);
    for (std::uint32_t i = 0; i < count; ++i) {
      const clap_plugin_descriptor_t* d = clap_factory->get_plugin_descriptor(clap_factory, i);
      // Skipped descriptors leave no gap in classes_, so a class index can differ from the CLAP
      // index: if descriptor 1 of 0 to 2 has no id, class 1 is descriptor 2. The VST3 information
      // is therefore looked up by the CLAP index.
      if (!d || !d->id) continue;
      const clap_plugin_info_as_vst3_t* info =
          as_vst3 && as_vst3->get_vst3_info ? as_vst3->get_vst3_info(as_vst3, i) : nullptr;
      ClassRecord c{};
      c.descriptor = d;
      // An explicit component id wins over the derived one, so a plug-in can keep a class id that
      // saved projects already refer to.
      if (info && info->componentId)
        std::memcpy(c.cid.bytes, *info->componentId, 16);
      else
        c.cid = class_id_for(d->id);
      c.subcategories = info && info->features ? info->features : derived_subcategories(*d);
      c.vendor = info && info->vendor ? info->vendor : !vendor_.empty() ? vendor_ : text(d->vendor);
      classes_.push_back(c);
      if (vendor_.empty()) vendor_ = text(d->vendor);
      if (url_.empty()) url_ = text(d->url);
    }
  }

  // The entry is deinitialised last, after the host context has been released; descriptor pointers
  // from the table must not be used beyond this point.
  ~ModuleFactory() {
    if (host_context_) host_context_->release();
    if (entry_->deinit) entry_->deinit();
  }

  static std::string text(const char* s) { return s ? s : ""; }

  const ClassRecord* record(vst3::int32 index) const {
    // The sign is checked first, as a negative index cast to an unsigned type would become a huge
    // one.
    if (index < 0 || static_cast<std::size_t>(index) >= classes_.size()) return nullptr;
    return &classes_[static_cast<std::size_t>(index)];
  }

  RefCount refs_;
  const clap_plugin_entry_t* entry_;
  const clap_plugin_factory_t* clap_factory_;
  std::string vendor_, url_, email_;
  std::vector<ClassRecord> classes_;
  vst3::FUnknown* host_context_ = nullptr;
};

}  // namespace

vst3::IPluginFactory3* make_factory(const clap_plugin_entry_t* entry) { return ModuleFactory::make(entry); }

}  // namespace brovane::vst3bridge

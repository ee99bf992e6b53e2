// Checks of the library and its descriptors: loading, scan time, exported symbols, the
// factory's answers to ids it does not have, and the descriptors' features.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/os/dynamic_library.hpp"
#include "tools/plughost/elf_symbols.hpp"
#include "tools/plughost/validate.hpp"

namespace brovane::plughost::validate {
namespace {

using Clock = std::chrono::steady_clock;

// A scan must stay below this: the comparisons use >=, so exactly 100.0 ms already fails. They are
// made on the unrounded value.
constexpr double kScanLimitMs = 100.0;

// The entry points a plug-in file may export: the CLAP entry and the VST3 module
// entry points of a wrapped build.
const std::set<std::string> kIntendedExports = {"clap_entry", "GetPluginFactory", "ModuleEntry",
                                                "ModuleExit", "InitDll",          "ExitDll"};

std::string ms_text(double ms) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr) + " ms";
}

// Taking the length reads the string to its end, so a scan pays for fetching the text and not just
// for the pointer. A null field counts as 0 bytes.
std::size_t touch(const char* s) { return s ? std::strlen(s) : 0; }

// Gives null for a factory that lacks any of its three functions as well as for no factory, so
// callers that get a pointer may call all three without further tests.
const clap_plugin_factory_t* plugin_factory(const PluginFile& file) {
  const auto* f = static_cast<const clap_plugin_factory_t*>(file.factory(CLAP_PLUGIN_FACTORY_ID));
  if (!f || !f->get_plugin_count || !f->get_plugin_descriptor || !f->create_plugin) return nullptr;
  return f;
}

// Null entries are kept, so position i in the result is the factory's index i and callers have to
// test each pointer. The cap of 4096 keeps a nonsensical count from turning into an endless loop.
// The pointers belong to the plug-in, so use them only while its library is open.
std::vector<const clap_plugin_descriptor_t*> descriptors(const clap_plugin_factory_t& f) {
  std::vector<const clap_plugin_descriptor_t*> out;
  const std::uint32_t n = f.get_plugin_count(&f);
  for (std::uint32_t i = 0; i < n && i < 4096; ++i) out.push_back(f.get_plugin_descriptor(&f, i));
  return out;
}

// The list ends at a null pointer; a plug-in that forgot it yields at most 256 entries. The
// strings are copied, so the result can be compared or kept without the descriptor, and a missing
// list comes out the same as an empty one.
std::vector<std::string> features_of(const clap_plugin_descriptor_t& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; d.features && d.features[i] && i < 256; ++i) out.emplace_back(d.features[i]);
  return out;
}

// Lets messages name a descriptor even when it or its id is null.
std::string id_of(const clap_plugin_descriptor_t* d) { return d && d->id ? d->id : "(no id)"; }

// Runs `body` with the opened file and its plugin factory.
template <class Body>
Outcome with_factory(const CheckEnv& env, Body body) {
  // The opened file is a local of this function, so it outlives the call of `body` but not the
  // return. An Outcome built by `body` must therefore carry its own text and no pointers into the
  // plug-in.
  auto opened = PluginFile::open(env.path);
  if (auto* err = std::get_if<std::string>(&opened)) return Outcome::fail(*err);
  const PluginFile& file = std::get<PluginFile>(opened);
  const clap_plugin_factory_t* f = plugin_factory(file);
  if (!f) return Outcome::fail("the file has no complete plugin factory");
  return body(file, *f);
}

// One scan: load, init, read every descriptor, deinit, unload. The time in ms and the
// descriptors read, or the fault.
struct Scan {
  double ms = 0.0;         // the scan's own time: the wall time less the waits below
  double waited_ms = 0.0;  // time this thread was ready to run but had no CPU
  std::size_t descriptors = 0;
  // Empty means the scan succeeded. When it is set, the early returns have left the times at 0, so
  // test this before reading `ms`.
  std::string fault;
};

// The calling thread's time spent waiting on a run queue, in ms (the scheduler's own
// account); 0 where the kernel keeps none. A busy machine delays a scan by this much
// without the plug-in doing anything slow, while a plug-in that sleeps or reads files
// at scan time is not waiting on a run queue and keeps its time.
double run_queue_wait_ms() {
  // The first two numbers are nanoseconds on the CPU and nanoseconds waiting, both totals since
  // the thread began, so a caller needs the difference of two readings. A waiting value of 2500000
  // gives 2.5 ms.
  std::ifstream in("/proc/thread-self/schedstat");
  unsigned long long on_cpu = 0;
  unsigned long long waiting = 0;
  if (!(in >> on_cpu >> waiting)) return 0.0;
  return static_cast<double>(waiting) / 1e6;
}

// Uses the library and its entry directly, so that loading, init, reading, deinit and unloading
// all fall between the two clock readings.
Scan scan_once(const std::string& path) {
  Scan scan;
  // Read before the clock starts, and read again after it stops, so the waiting interval slightly
  // encloses the timed one. The clamp further down absorbs that.
  const double waited_before = run_queue_wait_ms();
  const auto start = Clock::now();
  {
    // `loaded` lives in this inner block so that it is destroyed, and the library released, before
    // the end time is taken.
    auto loaded = platform::DynamicLibrary::open(path);
    if (auto* err = std::get_if<std::string>(&loaded)) {
      scan.fault = "cannot load: " + *err;
      return scan;
    }
    auto& lib = std::get<platform::DynamicLibrary>(loaded);
    const auto* entry = static_cast<const clap_plugin_entry_t*>(lib.symbol(CLAP_ENTRY_SYMBOL));
    if (!entry || !entry->init || !entry->deinit || !entry->get_factory) {
      scan.fault = "no complete clap_entry";
      return scan;
    }
    // After a failed init the function returns without deinit, since CLAP pairs deinit with a
    // successful init only.
    if (!entry->init(path.c_str())) {
      scan.fault = "the entry's init failed";
      return scan;
    }
    // A missing or incomplete factory is no fault here: the scan then reports 0 descriptors. The
    // checks that go through with_factory are the ones that reject it.
    if (const auto* f = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        f && f->get_plugin_count && f->get_plugin_descriptor) {
      std::size_t bytes = 0;
      for (const auto* d : descriptors(*f)) {
        // A null descriptor is skipped and left out of the count; the descriptor checks report it.
        if (!d) continue;
        ++scan.descriptors;
        bytes += touch(d->id) + touch(d->name) + touch(d->vendor) + touch(d->url) + touch(d->manual_url) +
                 touch(d->support_url) + touch(d->version) + touch(d->description);
        for (std::size_t i = 0; d->features && d->features[i] && i < 256; ++i) bytes += touch(d->features[i]);
      }
      (void)bytes;
    }
    // Has to come after the last descriptor read, because the plug-in may drop its tables here,
    // and before the block's end unloads the code being called.
    entry->deinit();
  }
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Kept within 0 and the wall time, so `ms` cannot become negative or exceed the wall time. With
  // 130 ms of wall time and 40 ms of waiting, `ms` is 90. If the second reading is unavailable,
  // the difference is negative and counts as 0.
  scan.waited_ms = std::clamp(run_queue_wait_ms() - waited_before, 0.0, wall);
  scan.ms = wall - scan.waited_ms;
  return scan;
}

// A scan in a fresh process (a library may stay loaded after the first unload).
Scan scan_in_child(const std::string& path) {
  // The child writes its result to fds[1] and the parent reads it from fds[0]; each closes the end
  // it does not use.
  int fds[2];
  Scan scan;
  if (::pipe(fds) != 0) {
    scan.fault = "cannot make a pipe";
    return scan;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const Scan s = scan_once(path);
    // The fault's text does not cross the pipe; a time of -1 stands for any fault, which is why
    // the parent can only give a general message. A real time is never negative, thanks to the
    // clamp in scan_once.
    const double out[3] = {s.fault.empty() ? s.ms : -1.0, static_cast<double>(s.descriptors), s.waited_ms};
    // The three doubles fit well within the size that a pipe writes atomically, so the parent's
    // single read gets all or nothing. A failed write needs no handling here, as the parent sees
    // the wrong length.
    [[maybe_unused]] const ssize_t n = ::write(fds[1], out, sizeof out);
    ::_exit(0);
  }
  ::close(fds[1]);
  // Starts out as a failed result, so nothing that was not received can pass for a time.
  double in[3] = {-1.0, 0.0, 0.0};
  // Blocks until the child has written or ended. As the parent has already closed its writing end,
  // a child that crashes inside the plug-in gives end of file, and so 0 bytes, instead of a wait
  // without end. A failed fork skips the read and gives -1.
  const ssize_t n = pid > 0 ? ::read(fds[0], in, sizeof in) : -1;
  ::close(fds[0]);
  // Reaps the child so that it does not remain as a zombie. Its exit status is not needed, since a
  // crash already shows as a short read.
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  if (n != sizeof in || in[0] < 0.0) {
    scan.fault = "a repeated scan failed";
    return scan;
  }
  scan.ms = in[0];
  scan.descriptors = static_cast<std::size_t>(in[1]);
  scan.waited_ms = in[2];
  return scan;
}

// Takes the fastest of up to three scans. With 130 ms and then 95 ms the loop stops after the
// second, and the check passes with "best of 2".
Outcome scan_time(const CheckEnv& env) {
  // The first scan runs in this fresh process; a slow one is tried twice more in fresh
  // processes, so that a busy machine alone does not fail it.
  Scan best = scan_once(env.path);
  if (!best.fault.empty()) return Outcome::fail(best.fault);
  int tries = 1;
  while (best.ms >= kScanLimitMs && tries < 3) {
    const Scan again = scan_in_child(env.path);
    ++tries;
    // A fault in a repeat fails the check even though the first scan went through: being slow is
    // excused, failing to load again is not.
    if (!again.fault.empty()) return Outcome::fail(again.fault);
    // The whole record is replaced, so the descriptor count and the waiting time in the message
    // belong to the time shown.
    if (again.ms < best.ms) best = again;
  }
  // Waits under half a millisecond are left out of the message; they are still subtracted from the
  // time.
  const std::string waited = best.waited_ms >= 0.5 ? ", besides " + ms_text(best.waited_ms) + " waiting for a CPU" : "";
  const std::string what = "loaded, read " + std::to_string(best.descriptors) + " descriptor(s) and unloaded in " +
                           ms_text(best.ms) + waited + (tries > 1 ? " (best of " + std::to_string(tries) + ")" : "");
  // Reached with a slow result only after all three tries were at or over the limit.
  if (best.ms >= kScanLimitMs) return Outcome::fail(what + ", not under " + ms_text(kScanLimitMs));
  return Outcome::pass(what);
}

Outcome rtld_now(const CheckEnv& env) {
  // platform::DynamicLibrary loads with RTLD_NOW | RTLD_LOCAL: every symbol bound now.
  auto loaded = platform::DynamicLibrary::open(env.path);
  if (auto* err = std::get_if<std::string>(&loaded)) return Outcome::fail("RTLD_NOW | RTLD_LOCAL: " + *err);
  auto& lib = std::get<platform::DynamicLibrary>(loaded);
  const auto* entry = static_cast<const clap_plugin_entry_t*>(lib.symbol(CLAP_ENTRY_SYMBOL));
  if (!entry) return Outcome::fail("no clap_entry symbol");
  // The version is tested before any function of the entry is called, as an incompatible entry may
  // not have the layout assumed here.
  if (!clap_version_is_compatible(entry->clap_version)) return Outcome::fail("clap_entry has an incompatible version");
  if (!entry->init || !entry->deinit || !entry->get_factory) return Outcome::fail("clap_entry lacks a function");
  if (!entry->init(env.path.c_str())) return Outcome::fail("the entry's init failed");
  // Balances the successful init while `loaded` still holds the library.
  entry->deinit();
  return Outcome::pass("loaded with RTLD_NOW | RTLD_LOCAL, clap_entry " + std::to_string(entry->clap_version.major) +
                       "." + std::to_string(entry->clap_version.minor) + "." +
                       std::to_string(entry->clap_version.revision));
}

Outcome exported(const CheckEnv& env) {
  auto read = exported_symbols_of_file(env.path);
  if (auto* err = std::get_if<std::string>(&read)) return Outcome::fail(*err);
  const auto& names = std::get<std::vector<std::string>>(read);
  // The set merges names that occur more than once and sorts them, so the message does not depend
  // on the order of the symbol table.
  std::set<std::string> seen(names.begin(), names.end());
  std::string extra;
  std::size_t extras = 0;
  for (const auto& n : seen) {
    if (kIntendedExports.count(n)) continue;
    // Every unintended name is counted, but only the first five are spelled out: seven extras give
    // "7 unintended export(s)", five names and ", ...".
    if (extras++ < 5) extra += (extra.empty() ? "" : ", ") + n;
  }
  // Reported ahead of the extras, because without this symbol a host cannot use the file at all.
  if (!seen.count("clap_entry")) return Outcome::fail("clap_entry is not exported");
  if (extras > 0) {
    return Outcome::fail(std::to_string(extras) + " unintended export(s): " + extra + (extras > 5 ? ", ..." : ""));
  }
  std::string list;
  for (const auto& n : seen) list += (list.empty() ? "" : ", ") + n;
  return Outcome::pass(list);
}

Outcome unknown_factory(const CheckEnv& env) {
  auto opened = PluginFile::open(env.path);
  if (auto* err = std::get_if<std::string>(&opened)) return Outcome::fail(*err);
  const PluginFile& file = std::get<PluginFile>(opened);
  // Near misses of the real id, among them one with a trailing space, one a character short and
  // one in capitals, catch a factory lookup that compares only a prefix or ignores case. The last
  // entry is not valid UTF-8.
  static const char* const kIds[] = {"clap.plugin-factory.nonexistent",
                                     "clap.plugin-factory ",
                                     "clap.plugin-factor",
                                     "CLAP.PLUGIN-FACTORY",
                                     "",
                                     "clap.plugin-factory-info-as-vst3/1",
                                     "clap.preset-discovery-factory/nonexistent",
                                     "\xff\xfe"};
  for (const char* id : kIds) {
    if (file.factory(id)) return Outcome::fail(std::string("get_factory(\"") + id + "\") gave a factory");
  }
  return Outcome::pass(std::to_string(std::size(kIds)) + " unknown ids gave none");
}

Outcome trailing_garbage(const CheckEnv& env) {
  return with_factory(env, [](const PluginFile&, const clap_plugin_factory_t& f) {
    static const char* const kSuffixes[] = {"x", " ", ".", "-extra", "\xff"};
    // Declared before any instance is created, so the host record outlives them all.
    ValidatorHost host;
    std::size_t tried = 0;
    for (const auto* d : descriptors(f)) {
      if (!d || !d->id) return Outcome::fail("a descriptor has no id");
      const std::string id = d->id;
      std::vector<std::string> wrong;
      // Appended text catches a create_plugin that compares only as many characters as its own id
      // has. An id "a.b" gives "a.bx", "a.b ", "a.b.", "a.b-extra" and one ending in a byte that
      // is not UTF-8.
      for (const char* s : kSuffixes) wrong.push_back(id + s);
      // The opposite case, the id less its last character, catches a comparison that stops at the
      // end of the given text. It brings the altered ids to six per descriptor.
      if (!id.empty()) wrong.push_back(id.substr(0, id.size() - 1));
      for (const std::string& w : wrong) {
        ++tried;
        if (const clap_plugin_t* p = f.create_plugin(&f, host.clap(), w.c_str())) {
          // Destroyed before the failure is returned, since the file and the host go away with
          // this call. The instance was never initialised, and CLAP allows destroy in that state.
          if (p->destroy) p->destroy(p);
          return Outcome::fail("create_plugin(\"" + w + "\") made a plug-in");
        }
      }
    }
    return Outcome::pass(std::to_string(tried) + " altered ids gave none");
  });
}

// Two nulls are equal, but a null and an empty text are not: a field left out in one place and
// given as "" in the other counts as a difference.
bool same_text(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

Outcome descriptor_consistency(const CheckEnv& env) {
  return with_factory(env, [](const PluginFile&, const clap_plugin_factory_t& f) {
    ValidatorHost host;
    const auto list = descriptors(f);
    for (const auto* d : list) {
      if (!d || !d->id) return Outcome::fail("a descriptor has no id");
      // The instance is only created, not initialised; its descriptor pointer is part of the
      // record that create_plugin returns.
      const clap_plugin_t* p = f.create_plugin(&f, host.clap(), d->id);
      if (!p) return Outcome::fail("create_plugin(\"" + id_of(d) + "\") made nothing");
      const clap_plugin_descriptor_t* own = p->desc;
      // Differences are collected here instead of being returned at once, so that each path passes
      // the destroy below. The text is owned, so it stays valid once the instance is gone.
      std::string fault;
      if (!own) {
        fault = "the plug-in record has no descriptor";
      } else {
        struct Field {
          const char* name;
          const char* a;
          const char* b;
        };
        const Field fields[] = {{"id", d->id, own->id},
                                {"name", d->name, own->name},
                                {"vendor", d->vendor, own->vendor},
                                {"url", d->url, own->url},
                                {"manual_url", d->manual_url, own->manual_url},
                                {"support_url", d->support_url, own->support_url},
                                {"version", d->version, own->version},
                                {"description", d->description, own->description}};
        for (const Field& fl : fields) {
          // Only the first differing field is kept, in the order of the table above.
          if (!same_text(fl.a, fl.b) && fault.empty()) fault = std::string("the ") + fl.name + " differs";
        }
        // Compares the lists element by element, so the same features in another order count as a
        // difference.
        if (fault.empty() && features_of(*d) != features_of(*own)) fault = "the features differ";
        if (fault.empty() && (d->clap_version.major != own->clap_version.major ||
                              d->clap_version.minor != own->clap_version.minor ||
                              d->clap_version.revision != own->clap_version.revision)) {
          fault = "the CLAP version differs";
        }
      }
      if (p->destroy) p->destroy(p);
      // Names the plug-in through the factory's descriptor, because the instance's own may have
      // gone with destroy.
      if (!fault.empty()) return Outcome::fail(id_of(d) + ": " + fault + " between the factory and the instance");
    }
    return Outcome::pass(std::to_string(list.size()) + " descriptor(s) equal their instance's");
  });
}

// The main categories of CLAP's feature list.
const std::set<std::string> kMainCategories = {"instrument", "audio-effect", "note-effect", "note-detector",
                                               "analyzer"};

Outcome main_category(const CheckEnv& env) {
  return with_factory(env, [](const PluginFile&, const clap_plugin_factory_t& f) {
    std::string found;
    for (const auto* d : descriptors(f)) {
      if (!d) return Outcome::fail("a descriptor is missing");
      const auto features = features_of(*d);
      std::string main;
      for (const auto& feature : features) {
        // One match is enough to pass. If several features match, the last one listed is shown in
        // the message.
        if (kMainCategories.count(feature)) main = feature;
      }
      if (main.empty()) return Outcome::fail(id_of(d) + " has no main category among its features");
      found += (found.empty() ? "" : ", ") + main;
    }
    return Outcome::pass(found);
  });
}

Outcome duplicate_features(const CheckEnv& env) {
  return with_factory(env, [](const PluginFile&, const clap_plugin_factory_t& f) {
    std::size_t total = 0;
    for (const auto* d : descriptors(f)) {
      if (!d) return Outcome::fail("a descriptor is missing");
      // A new set for each descriptor, so two plug-ins in one file may share a feature. Texts are
      // compared exactly: "Stereo" and "stereo" count as two.
      std::set<std::string> seen;
      for (const auto& feature : features_of(*d)) {
        if (!seen.insert(feature).second) return Outcome::fail(id_of(d) + " lists \"" + feature + "\" twice");
        ++total;
      }
    }
    return Outcome::pass(std::to_string(total) + " feature(s), none twice");
  });
}

Outcome required_fields(const CheckEnv& env) {
  return with_factory(env, [](const PluginFile&, const clap_plugin_factory_t& f) {
    const auto list = descriptors(f);
    // The other descriptor checks loop over the list and pass when it is empty, so this is where a
    // factory without plug-ins fails.
    if (list.empty()) return Outcome::fail("the factory lists no plug-in");
    std::set<std::string> ids;
    for (const auto* d : list) {
      if (!d) return Outcome::fail("a descriptor is missing");
      if (!d->id || !*d->id) return Outcome::fail("a descriptor has no id");
      if (!d->name || !*d->name) return Outcome::fail(id_of(d) + " has no name");
      if (!clap_version_is_compatible(d->clap_version)) return Outcome::fail(id_of(d) + " has an incompatible version");
      // This set spans the whole file: create_plugin selects by id, so two descriptors with one id
      // could not be told apart.
      if (!ids.insert(d->id).second) return Outcome::fail(id_of(d) + " is listed twice");
    }
    return Outcome::pass(std::to_string(list.size()) + " descriptor(s) with id, name and version");
  });
}

// Each function opens the file anew from the environment's path, so the checks share no state and
// none relies on another having run first.
constexpr Check kChecks[] = {
    {"library.scan-time", Needs::File, scan_time},
    {"library.rtld-now", Needs::File, rtld_now},
    {"library.exported-symbols", Needs::File, exported},
    {"library.factory-unknown-id", Needs::File, unknown_factory},
    {"library.create-id-trailing-garbage", Needs::File, trailing_garbage},
    {"library.descriptor-consistency", Needs::File, descriptor_consistency},
    {"descriptor.required-fields", Needs::File, required_fields},
    {"descriptor.main-category", Needs::File, main_category},
    {"descriptor.duplicate-features", Needs::File, duplicate_features},
};

}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const Check> library_checks() { return kChecks; }

}  // namespace brovane::plughost::validate

// The built plug-in files, loaded the way a host loads them: entry and factories,
// module pinning, the exported symbols, and what plughost reports.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vst3/vst3_interfaces.hpp"
#include <nlohmann/json.hpp>

#include "platform/clap/clap.h"
#include "platform/os/dynamic_library.hpp"

#ifndef BROVANE_COMPRESSOR_CLAP
#error "BROVANE_COMPRESSOR_CLAP names the built compressor.clap"
#endif

namespace brovane {
namespace {

namespace fs = std::filesystem;
using platform::DynamicLibrary;

// A private copy of a plug-in file: loading it gives a fresh module with its own
// process-wide state, whatever other tests did with the original.
class FreshCopy {
 public:
  // The process id separates test processes running at the same time, and the counter separates
  // copies within one process. In process 4242 the second copy goes to a directory ending in
  // "4242-1".
  explicit FreshCopy(const std::string& original) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("brovane-clap-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    // The copy keeps the original file name; only the directory differs. That distinct path is
    // what lets is_library_loaded ask about this copy alone.
    path_ = (dir_ / fs::path(original).filename()).string();
    // The filesystem calls here take no error_code, so they throw on failure and the test ends
    // before anything is loaded from a missing copy.
    fs::copy_file(original, path_);
  }
  // The error_code overload keeps the destructor from throwing. If removal fails, the directory
  // simply stays behind in the temp folder.
  ~FreshCopy() {
    std::error_code ec;
    fs::remove_all(dir_, ec);  // a pinned mapping survives its file being removed
  }
  const std::string& path() const { return path_; }

 private:
  fs::path dir_;
  std::string path_;
};

// The entry pointer refers to memory inside the mapped library, so it is good only while the
// module stays mapped. Tests declare the FreshCopy first, so this object is destroyed before the
// copy's directory is removed.
struct Loaded {
  DynamicLibrary lib;
  const clap_plugin_entry_t* entry = nullptr;
};

// Opening yields either an error string or a library. An error is recorded as a test failure and
// an empty Loaded comes back, so callers check the entry (or lib.is_open()) with ASSERT before
// using it.
Loaded load(const std::string& path) {
  auto opened = DynamicLibrary::open(path);
  if (auto* err = std::get_if<std::string>(&opened)) {
    ADD_FAILURE() << *err;
    return {};
  }
  Loaded l{std::move(std::get<DynamicLibrary>(opened)), nullptr};
  l.entry = static_cast<const clap_plugin_entry_t*>(l.lib.symbol("clap_entry"));
  // This has to be EXPECT: the ASSERT macros return without a value, which does not compile in a
  // function that returns Loaded.
  EXPECT_NE(l.entry, nullptr);
  return l;
}

// A minimal host: it answers null to every extension query and ignores the three request
// callbacks. The captureless lambdas convert to the plain function pointers that the C struct
// holds.
const clap_host_t kHost = {CLAP_VERSION_INIT, nullptr, "test host", "brovane", "", "1",
                           [](const clap_host_t*, const char*) -> const void* { return nullptr; },
                           [](const clap_host_t*) {}, [](const clap_host_t*) {},
                           [](const clap_host_t*) {}};

// The feature array ends with a null pointer, which stops the loop. Copying into strings makes the
// later comparison go by text and order rather than by pointer.
std::vector<std::string> features_of(const clap_plugin_descriptor_t* d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; d->features[i]; ++i) out.emplace_back(d->features[i]);
  return out;
}

// The order of calls is the point here: the factory and descriptor are fetched before init, then
// compared by address after init, deinit and a second init. Equal pointers show that a host may
// keep what it got early.
TEST(CompressorFile, FactoriesAnswerBeforeInitAndExposeOnlyTheCompressor) {
  FreshCopy copy(BROVANE_COMPRESSOR_CLAP);
  Loaded m = load(copy.path());
  ASSERT_NE(m.entry, nullptr);
  EXPECT_EQ(m.entry->clap_version.major, 1u);
  EXPECT_EQ(m.entry->clap_version.minor, 2u);
  EXPECT_EQ(m.entry->clap_version.revision, 10u);

  // No init yet: the shim selects the compressor on this call.
  const auto* factory =
      static_cast<const clap_plugin_factory_t*>(m.entry->get_factory("clap.plugin-factory"));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->get_plugin_count(factory), 1u);
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "com.brovane.compressor");
  EXPECT_STREQ(d->name, "Compressor");
  EXPECT_STREQ(d->vendor, "Brovane");
  EXPECT_STREQ(d->version, "1.0.0");
  EXPECT_STREQ(d->description, "Feed-forward stereo-linked compressor with soft knee and parallel mix.");
  EXPECT_EQ(features_of(d),
            (std::vector<std::string>{"audio-effect", "compressor", "mixing", "stereo"}));
  // The file holds one plug-in, so index 1 is the first past the end; 16 is further out. Both have
  // to give null.
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 16), nullptr);

  // Factory ids must match in full: a known id with extra characters, an empty id and an id of a
  // factory that is not offered all give null.
  for (const char* id : {"clap.plugin-factory-x", "", "clap.preset-discovery-factory/2"}) {
    EXPECT_EQ(m.entry->get_factory(id), nullptr) << id;
  }
  EXPECT_EQ(m.entry->get_factory(nullptr), nullptr);

  EXPECT_TRUE(m.entry->init(copy.path().c_str()));
  EXPECT_EQ(factory->get_plugin_count(factory), 1u);
  EXPECT_EQ(m.entry->get_factory("clap.plugin-factory"), factory);
  m.entry->deinit();
  m.entry->deinit();  // harmless twice
  EXPECT_TRUE(m.entry->init(copy.path().c_str()));  // init after deinit finds everything in place
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), d);
}

TEST(CompressorFile, CreatePluginRefusesForeignIds) {
  FreshCopy copy(BROVANE_COMPRESSOR_CLAP);
  Loaded m = load(copy.path());
  ASSERT_NE(m.entry, nullptr);
  ASSERT_TRUE(m.entry->init(copy.path().c_str()));
  const auto* factory =
      static_cast<const clap_plugin_factory_t*>(m.entry->get_factory("clap.plugin-factory"));
  ASSERT_NE(factory, nullptr);
  // Near misses of the real id: another plug-in's id, the bare name, a trailing space, a cut-off
  // prefix, a different letter case, and a byte that is not valid UTF-8. Matching is therefore
  // exact and case-sensitive.
  for (const char* id : {"com.brovane.gate", "compressor", "com.brovane.compressor ", "com.brovane.",
                         "com.brovane.Compressor", "\xff"}) {
    EXPECT_EQ(factory->create_plugin(factory, &kHost, id), nullptr) << id;
  }
  EXPECT_EQ(factory->create_plugin(factory, &kHost, nullptr), nullptr);
  // The id is valid here, so the refusal can only come from the null host.
  EXPECT_EQ(factory->create_plugin(factory, nullptr, "com.brovane.compressor"), nullptr);
}

TEST(CompressorFile, InformationFactoriesForTheWrapperKits) {
  FreshCopy copy(BROVANE_COMPRESSOR_CLAP);
  Loaded m = load(copy.path());
  ASSERT_NE(m.entry, nullptr);
  ASSERT_TRUE(m.entry->init(copy.path().c_str()));

  const auto* vst3 = static_cast<const clap_plugin_factory_as_vst3_t*>(
      m.entry->get_factory("clap.plugin-factory-info-as-vst3/0"));
  ASSERT_NE(vst3, nullptr);
  EXPECT_STREQ(vst3->vendor, "Brovane");
  EXPECT_STREQ(vst3->vendor_url, "https://brovane.com");
  EXPECT_EQ(vst3->email_contact, nullptr);
  const clap_plugin_info_as_vst3_t* info = vst3->get_vst3_info(vst3, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->vendor, "Brovane");
  EXPECT_EQ(info->componentId, nullptr);
  EXPECT_STREQ(info->features, "Fx|Dynamics");
  EXPECT_EQ(vst3->get_vst3_info(vst3, 1), nullptr);

  const auto* auv2 = static_cast<const clap_plugin_factory_as_auv2_t*>(
      m.entry->get_factory("clap.plugin-factory-info-as-auv2.draft0"));
  ASSERT_NE(auv2, nullptr);
  EXPECT_STREQ(auv2->manufacturer_code, "Brvn");
  EXPECT_STREQ(auv2->manufacturer_name, "Brovane");
  // The AUv2 getter fills a struct owned by the caller and reports success as a bool, while the
  // VST3 getter above returns a pointer to its own record or null.
  clap_plugin_info_as_auv2_t au{};
  ASSERT_TRUE(auv2->get_auv2_info(auv2, 0, &au));
  EXPECT_STREQ(au.au_type, "aufx");
  EXPECT_STREQ(au.au_subt, "Comp");
  // Each call has one bad argument: first an index past the end with a good struct, then a good
  // index with no struct.
  EXPECT_FALSE(auv2->get_auv2_info(auv2, 1, &au));
  EXPECT_FALSE(auv2->get_auv2_info(auv2, 0, nullptr));
}

// Two separate copies are used because pinning cannot be undone within the process: the first
// module is never initialised and goes away on close, the second is initialised and has to stay.
TEST(CompressorFile, InitPinsTheModuleInMemory) {
  // Without init, closing the last reference unloads the file ...
  {
    FreshCopy copy(BROVANE_COMPRESSOR_CLAP);
    Loaded m = load(copy.path());
    ASSERT_NE(m.entry, nullptr);
    ASSERT_NE(m.entry->get_factory("clap.plugin-factory"), nullptr);
    // Confirms that the query can see this module while it is open, which gives the negative
    // answer after close its meaning.
    ASSERT_TRUE(platform::is_library_loaded(copy.path()));
    m.lib.close();
    EXPECT_FALSE(platform::is_library_loaded(copy.path()));
  }
  // ... after init it stays mapped, and its records stay readable.
  FreshCopy copy(BROVANE_COMPRESSOR_CLAP);
  Loaded m = load(copy.path());
  ASSERT_NE(m.entry, nullptr);
  ASSERT_TRUE(m.entry->init(copy.path().c_str()));
  const auto* factory =
      static_cast<const clap_plugin_factory_t*>(m.entry->get_factory("clap.plugin-factory"));
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
  m.entry->deinit();
  // The entry, factory and descriptor pointers are all taken before the close. Reading them
  // afterwards works only because init keeps the module mapped, even though deinit has run.
  const clap_plugin_entry_t* entry = m.entry;
  m.lib.close();
  EXPECT_TRUE(platform::is_library_loaded(copy.path()));
  EXPECT_STREQ(d->id, "com.brovane.compressor");
  EXPECT_EQ(entry->get_factory("clap.plugin-factory"), factory);
}

// ---- tools run on the files ----

struct CommandResult {
  // Stays -1 when the command could not be started or did not exit normally, which matches none of
  // the codes the tests expect.
  int exit_code = -1;
  std::string out;
};

// Runs the command through the shell and collects standard output only; standard error is
// discarded, so messages there never reach the tests. The pipe is read to its end before pclose,
// so a command with more output than the pipe holds is not cut short.
CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = ::pclose(p);
  // pclose returns a wait status, not the exit code itself, so the code has to be extracted: a
  // command ending with exit 2 gives 2 here.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The quotes make the shell treat a path containing spaces as one argument.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Compares the complete set of defined dynamic symbols, so a missing entry point fails, and so
// does an internal symbol that becomes visible. The set makes the order of the nm output
// irrelevant.
TEST(CompressorFile, ExportsOnlyTheEntryPoints) {
  const CommandResult nm = run_command(std::string(BROVANE_NM) + " -D --defined-only " + quoted(BROVANE_COMPRESSOR_CLAP));
  ASSERT_EQ(nm.exit_code, 0);
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A line such as "0000000000001120 T ModuleEntry" splits into address, type and name. A line
    // with fewer than three fields is skipped.
    if (fields >> address >> type >> name) names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"clap_entry", "GetPluginFactory", "ModuleEntry",
                                          "ModuleExit", "InitDll", "ExitDll"}));
}

TEST(CompressorFile, Vst3EntryPointsAnswerWithAFactory) {
  FreshCopy copy(BROVANE_COMPRESSOR_CLAP);
  Loaded m = load(copy.path());
  ASSERT_TRUE(m.lib.is_open());
  auto get_factory = reinterpret_cast<void* (*)()>(m.lib.symbol("GetPluginFactory"));
  auto module_entry = reinterpret_cast<bool (*)(void*)>(m.lib.symbol("ModuleEntry"));
  auto module_exit = reinterpret_cast<bool (*)()>(m.lib.symbol("ModuleExit"));
  auto init_dll = reinterpret_cast<bool (*)()>(m.lib.symbol("InitDll"));
  auto exit_dll = reinterpret_cast<bool (*)()>(m.lib.symbol("ExitDll"));
  // All five symbols are checked before the first call, since calling through a null function
  // pointer would crash the test run.
  ASSERT_TRUE(get_factory && module_entry && module_exit && init_dll && exit_dll);
  EXPECT_TRUE(module_entry(nullptr));
  EXPECT_TRUE(init_dll());
  auto* factory = static_cast<vst3::IPluginFactory*>(get_factory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->countClasses(), 1);
  // The caller holds a reference to the factory and gives it back before the exit functions run,
  // while the module is still set up.
  factory->release();
  EXPECT_TRUE(exit_dll());
  EXPECT_TRUE(module_exit());
}

using Names = std::vector<std::string>;

// The expected results for one built file, compared field by field with the JSON that plughost
// prints.
struct FileCase {
  std::string path;
  std::string id;
  std::vector<std::string> features;
  std::string vst3_category, au_type, au_subtype;
  // What an instance of the file offers: port names (null when the extension is absent)
  // and the tail.
  nlohmann::json audio_ports, note_ports;
  std::uint32_t tail;
};

// An empty list becomes an empty JSON array, not null. A plug-in with no inputs thus differs from
// one that lacks the whole extension, which its row states as nullptr.
nlohmann::json ports(const Names& inputs, const Names& outputs) {
  return {{"inputs", inputs}, {"outputs", outputs}};
}

// The compressor is always in the list; the other files join only when the build defines their
// paths, so a partial build still tests what it has.
std::vector<FileCase> built_files() {
  std::vector<FileCase> files{{BROVANE_COMPRESSOR_CLAP, "com.brovane.compressor",
                               {"audio-effect", "compressor", "mixing", "stereo"},
                               "Fx|Dynamics", "aufx", "Comp",
                               ports({"Input", "Sidechain"}, {"Output"}), nullptr, 2147483647u}};
#ifdef BROVANE_SYNTH_CLAP
  files.push_back({BROVANE_SYNTH_CLAP, "com.brovane.synth", {"instrument", "synthesizer", "stereo"},
                   "Instrument|Synth", "aumu", "Bsyn", ports({}, {"Output"}), ports({"Notes"}, {}),
                   2147483647u});
#endif
#ifdef BROVANE_TAMRISK_CLAP
  files.push_back({BROVANE_TAMRISK_CLAP, "com.brovane.tamrisk", {"note-effect", "chords", "utility"},
                   "Fx|Tools", "aumi", "Tmrk", nullptr, ports({"Notes"}, {"Chords"}), 0u});
#endif
  return files;
}

// The names of the ports a plughost "instance" record lists, or null.
nlohmann::json port_names(const nlohmann::json& ports) {
  // Null passes through unchanged, so an absent extension compares equal to a nullptr in the
  // expected row.
  if (ports.is_null()) return nullptr;
  nlohmann::json out;
  for (const char* side : {"inputs", "outputs"}) {
    Names names;
    // A port that is not an object becomes "?", which matches no expected name, so the comparison
    // fails and shows it instead of throwing.
    for (const auto& p : ports[side]) names.push_back(p.is_object() ? p["name"].get<std::string>() : "?");
    out[side] = names;
  }
  return out;
}

TEST(Plughost, InfoReportsWhatAHostSees) {
  for (const FileCase& f : built_files()) {
    SCOPED_TRACE(f.path);
    const CommandResult r = run_command(std::string(BROVANE_PLUGHOST) + " info " + quoted(f.path));
    ASSERT_EQ(r.exit_code, 0);
    // The last argument turns exceptions off: malformed output gives a discarded value, and the
    // next check fails with the raw text printed.
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j["clap_version"], "1.2.10");
    EXPECT_EQ(j["factories"], nlohmann::json::array({"clap.plugin-factory",
                                                     "clap.plugin-factory-info-as-vst3/0",
                                                     "clap.plugin-factory-info-as-auv2.draft0"}));
    EXPECT_EQ(j["plugin_count"], 1);
    // ASSERT rather than EXPECT, because the next line takes element 0.
    ASSERT_EQ(j["plugins"].size(), 1u);
    const auto& d = j["plugins"][0];
    EXPECT_EQ(d["id"], f.id);
    EXPECT_EQ(d["vendor"], "Brovane");
    EXPECT_EQ(d["url"], "https://brovane.com");
    EXPECT_EQ(d["manual_url"], "https://brovane.com");
    EXPECT_EQ(d["support_url"], "https://brovane.com");
    EXPECT_EQ(d["version"], "1.0.0");
    // The type is checked before the comparison with an empty string, because a null or a number
    // would also count as different from "".
    ASSERT_TRUE(d["name"].is_string());
    ASSERT_TRUE(d["description"].is_string());
    EXPECT_NE(d["name"], "");
    EXPECT_NE(d["description"], "");
    EXPECT_EQ(d["features"], nlohmann::json(f.features));
    EXPECT_EQ(j["vst3"]["vendor"], "Brovane");
    EXPECT_TRUE(j["vst3"]["email_contact"].is_null());
    EXPECT_EQ(j["vst3"]["plugins"][0]["features"], f.vst3_category);
    EXPECT_TRUE(j["vst3"]["plugins"][0]["component_id"].is_null());
    EXPECT_EQ(j["auv2"]["manufacturer_code"], "Brvn");
    EXPECT_EQ(j["auv2"]["manufacturer_name"], "Brovane");
    EXPECT_EQ(j["auv2"]["plugins"][0]["au_type"], f.au_type);
    EXPECT_EQ(j["auv2"]["plugins"][0]["au_subtype"], f.au_subtype);
    const auto& inst = d["instance"];
    EXPECT_EQ(port_names(inst["audio_ports"]), f.audio_ports);
    EXPECT_EQ(port_names(inst["note_ports"]), f.note_ports);
    EXPECT_EQ(inst["tail"], f.tail);
  }
}

// Plughost exits with 1 when the named file cannot be used as a plug-in and with 2 when the
// command line itself is wrong: a missing path, an unknown command or no command. A shell that
// cannot find the program gives 127, so a missing plughost does not pass by accident.
TEST(Plughost, FailuresAreExitCodesNotOutput) {
  struct Case {
    std::string args;
    int exit_code;
  };
  const Case cases[] = {
      {"info /nonexistent/none.clap", 1},
      {"info " + quoted(BROVANE_PLUGHOST), 1},  // an executable, not a shared object with clap_entry
      {"info", 2},
      {"frobnicate", 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    const CommandResult r = run_command(std::string(BROVANE_PLUGHOST) + " " + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    // Standard output is where the JSON goes on success, so a failed run must not leave even a
    // partial record there.
    EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
  }
}

}  // namespace
}  // namespace brovane

#pragma once
// Installing a pack: looked up in the pack index, downloaded into memory, checked against
// the index's size and SHA-256 digest, unpacked into ".installing-{id}" in the kits folder,
// checked as a kit and swapped into place with the installed kit of that id, which stays
// as it was until then. Each install runs on its own thread and reports in the process's
// install progress list.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/or_message.hpp"
#include "engine/text/sha256.hpp"

namespace brovane::thrumel {

struct InstallProgress {
  std::string id;
  std::string stage = "downloading";  // "verifying", "unpacking", "done", "failed"
  std::string name;
  std::optional<std::string> error;
  std::optional<std::filesystem::path> path;
  std::uint64_t bytes = 0;
  std::uint64_t total = 0;
  bool missing = false;
};

// The row as the kits command sends it (keys in byte order); "path contains invalid UTF-8
// characters" when its path cannot be written.
OrMessage<nlohmann::json> serialize_install_progress(const InstallProgress& row);

// A copy of the install progress list (rows by id, never removed).
std::map<std::string, InstallProgress> install_progress_rows();
// A copy of the row kept under `id`, or none.
std::optional<InstallProgress> install_progress_of(std::string_view id);

// Marks the id's row "downloading" and starts the install thread; returns at once.
void start_pack_install(const std::filesystem::path& kits_dir, std::string_view address, std::string_view id);
// The install thread's body: the install, its outcome in the row, the announcements.
void run_pack_install_job(const std::filesystem::path& kits_dir, const std::string& address, const std::string& id);
// The installed kit folder, or the message of the failing step.
OrMessage<std::filesystem::path> install_pack(const std::filesystem::path& kits_dir, std::string_view address,
                                              std::string_view id);

// A stand-in for tests: called on the install thread each time a pack's row has entered
// "downloading", "verifying" or "unpacking" (the row shows it already), before the step
// runs. Null removes it.
using InstallStageHook = std::function<void(std::string_view id, std::string_view stage)>;
void set_install_stage_hook(InstallStageHook hook);

// "boom-room" -> "Boom Room"
std::string id_to_words(std::string_view id);
// A plain relative path (read as a Windows path: "\" and "/" separate, "." skipped), or
// none for a root, a drive or UNC prefix, "..", a NUL or control character, or nothing.
std::optional<std::filesystem::path> safe_relative_path(std::string_view text);
// Advances kit_library_generation by one.
void announce_kit_installed(std::string_view name);

// The folder `name` inside `parent` built at `staging`, put in place of any folder of that
// name in one step; the old folder is removed only afterwards. The staging folder stays
// on failure. Also used by the kit saver.
std::optional<std::string> swap_into_place(const std::filesystem::path& staging, const std::filesystem::path& target);
// Puts back what an earlier swap_into_place left when its process was killed: an old kit
// moved aside whose place is empty returns; otherwise the aside copy goes.
void recover_swap(const std::filesystem::path& target);

}  // namespace brovane::thrumel

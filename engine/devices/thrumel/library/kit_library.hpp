#pragma once
// The kits folder, the packs address, installed kits as rows, finding a kit by folder, id
// or name, the project's kit folder, and the starter kit of a new instance.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/devices/thrumel/state/state.hpp"

namespace brovane::thrumel {

// The id of the kit a new instance asks for when no kit is installed.
inline constexpr std::string_view kStarterKitId = "boom-room";

struct KitRow {
  std::string id;
  std::string name;
  std::string category;  // lower-cased; "user" or "electronic" when the kit gives none
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> mics;
  std::filesystem::path path;
  std::uint64_t pads = 0;
  std::uint64_t bytes = 0;  // everything under the kit's "samples" folder
  bool user = false;
};

// $BROVANE_KITS_DIR (empty counts as unset), else Music (or the temporary folder)/Brovane/Kits.
std::filesystem::path thrumel_kits_dir();
// $BROVANE_PACKS_URL when valid UTF-8, else the built-in https address; always ending in "/".
std::string thrumel_packs_url();
// "~/rest" joined to the home folder; any other text unchanged.
std::string expand_home_path(std::string_view text);
// Lower-case ASCII letters and digits joined by single "-".
std::string slugify(std::string_view text);
// Bytes of all files under the folder, each folder counted once (link loops end); links
// to folders followed or skipped.
enum class FolderLinks : unsigned char { follow, skip };
std::uint64_t dir_size_bytes(const std::filesystem::path& folder, FolderLinks links = FolderLinks::follow);
// dir_size_bytes when every folder it counts is known, settled and unchanged, from an
// earlier call; none, with nothing listed, otherwise.
std::optional<std::uint64_t> known_dir_size_bytes(const std::filesystem::path& folder,
                                                  FolderLinks links = FolderLinks::follow);
inline constexpr std::size_t kMaxFolderSizeWorkers = 4;
// min(processors, 4); 4 when the system reports 0.
std::size_t folder_size_workers(std::size_t processors);
// dir_size_bytes of each folder, in order: the known ones read here, the others listed by
// up to `workers` threads (0: folder_size_workers of the system's processors) taking them
// in order; a thread that cannot start leaves its share to the rest. An exception a
// worker meets is thrown again here.
std::vector<std::uint64_t> dir_sizes_bytes(const std::vector<std::filesystem::path>& folders, FolderLinks links,
                                           std::size_t workers = 0);

std::optional<KitRow> kit_row_from_dir(const std::filesystem::path& folder, bool user);

// One folder's kit folders, one row per call in listing order; none when done. Unsized
// rows leave their bytes 0, for a caller that reads the sizes of many at once.
class KitWalk {
 public:
  KitWalk(const std::filesystem::path& folder, bool user, bool sized = true);
  std::optional<KitRow> next_kit_row();

 private:
  std::filesystem::directory_iterator it_;
  bool user_;
  bool sized_;
  bool open_ = false;
};

// Appends the folder's kits, sorted by lower-cased name (stable).
void scan_kit_folder(std::vector<KitRow>& rows, const std::filesystem::path& folder, bool user);
// The kits folder's kits, then those of its "user" folder.
std::vector<KitRow> list_installed_kits(const std::filesystem::path& kits_dir);

// A kit folder path, id or name (or a near form of one) as an installed kit.
std::optional<KitRow> find_thrumel_kit(const std::filesystem::path& kits_dir, std::string_view reference);
// The folder of the State's kit: its folder when it still holds a kit, else by id or name.
std::optional<std::filesystem::path> resolve_state_kit(const State& s);

// The State text of a new instance: the first installed acoustic kit, else any kit outside
// "user", else the first user kit, else the starter kit by id (its install requested).
std::string thrumel_default_kit();

using KitInstallRequest = std::tuple<std::string, std::string, std::string>;  // kits folder, packs address, id
// Requests the kit's installation once per kits folder, address and id for the process.
void auto_install_missing_kit(std::string_view id);
std::set<KitInstallRequest> requested_kit_installs();

}  // namespace brovane::thrumel

// "thrumel_kits": the installed kits, the packs still to download, the installs under way
// and the kits in memory.
#include <cmath>

#include "engine/commands/thrumel_command.hpp"
#include "engine/devices/thrumel/kit/kit_cache.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/numeric.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace thrumel_kits {

using Json = nlohmann::ordered_json;

// Megabytes of 1,048,576 bytes with one decimal; null when not finite.
Json megabytes(double bytes) {
  // Scales by ten, rounds and scales back to keep one decimal: 10,000,000 bytes are 9.537 MB,
  // rounded from 95.37 to 95 and shown as 9.5.
  const double mb = round_half_away(bytes / 1048576.0 * 10.0) / 10.0;
  if (!std::isfinite(mb)) return nullptr;
  return mb;
}

Json text_array(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const std::string& t : texts) out.push_back(t);
  return out;
}

// Joins the fields that a query is matched against. The spaces keep a query word, which holds no
// white space itself, from matching across the end of one field and the start of the next.
std::string search_text(std::string_view id, std::string_view name, std::string_view category,
                        const std::vector<std::string>& tags, std::string_view about) {
  std::string out;
  out.append(id).append(" ").append(name).append(" ").append(category).append(" ");
  for (std::size_t i = 0; i < tags.size(); ++i) out.append(i == 0 ? "" : " ").append(tags[i]);
  out.append(" ").append(about);
  return out;
}

std::string folder_name(const std::filesystem::path& p) {
  std::filesystem::path clean = p;
  // A path ending in a separator has an empty last part: "kits/alpha/" is first cut to
  // "kits/alpha", which then gives "alpha".
  if (!clean.has_filename()) clean = clean.parent_path();
  return clean.filename().string();
}

Json kit_row_json(const thrumel::KitRow& k, const std::vector<thrumel::KitMemoryRow>& memory) {
  Json row = Json::object();
  row["about"] = k.about;
  row["category"] = k.category;
  row["credit"] = k.credit;
  row["disk_mb"] = megabytes(static_cast<double>(k.bytes));
  row["id"] = k.id;
  row["license"] = k.license;
  // Memory rows are matched by kit name, not id, and the first match counts. A kit that is not in
  // memory has no `memory_mb` key at all.
  for (const thrumel::KitMemoryRow& m : memory) {
    if (m.name == k.name) {
      row["memory_mb"] = megabytes(static_cast<double>(m.bytes));
      break;
    }
  }
  row["mics"] = text_array(k.mics);
  row["name"] = k.name;
  row["pads"] = k.pads;
  row["path"] = utf8_lossy(k.path.string());
  row["source"] = k.source;
  row["tags"] = text_array(k.tags);
  row["user"] = k.user;
  return row;
}

Json pack_row_json(const thrumel::PackInfo& p) {
  Json row = Json::object();
  row["about"] = p.about;
  row["category"] = p.category;
  row["credit"] = p.credit;
  row["download_mb"] = megabytes(static_cast<double>(p.bytes));
  row["id"] = p.id;
  row["license"] = p.license;
  row["name"] = p.name;
  row["tags"] = text_array(p.tags);
  return row;
}

}  // namespace thrumel_kits

// Splits the query at Unicode white space and lower-cases the pieces. Runs of spaces give no empty
// words: "Big  Room" yields "big" and "room".
KitFilter kit_filter_from_args(const nlohmann::ordered_json& args) {
  KitFilter f;
  if (std::optional<std::string> query = arg_opt_str(args, "query")) {
    std::size_t start = 0;
    // Runs one step past the last character, so that the end of the text acts as a separator and
    // closes the last word.
    for (std::size_t pos = 0; pos <= query->size();) {
      const bool end = pos == query->size();
      Utf8Decoded d;
      if (!end) d = decode_utf8(*query, pos);
      // A decode of length zero still advances by one byte, without which the loop would never
      // end. Bytes that do not decode stay part of their word.
      const std::size_t len = end ? 1 : (d.length == 0 ? 1 : d.length);
      if (end || (d.valid && is_unicode_white_space(d.code_point))) {
        if (pos > start) f.words.push_back(to_lower_full(std::string_view(*query).substr(start, pos - start)));
        start = pos + len;
      }
      pos += len;
    }
  }
  if (std::optional<std::string> category = arg_opt_str(args, "category")) f.category = to_lower_full(*category);
  return f;
}

// The category must be equal as a whole, while each word may occur anywhere in the text, even
// inside a longer word: "oom" finds "Room". An empty filter lets everything through.
bool kit_filter_matches(const KitFilter& filter, std::string_view search_text, std::string_view candidate_category) {
  if (filter.category && candidate_category != *filter.category) return false;
  if (filter.words.empty()) return true;
  const std::string lowered = to_lower_full(search_text);
  for (const std::string& word : filter.words) {
    if (lowered.find(word) == std::string::npos) return false;
  }
  return true;
}

std::vector<thrumel::InstallProgress> progress_rows() {
  std::vector<thrumel::InstallProgress> out;
  for (auto& [id, row] : thrumel::install_progress_rows()) {
    if (row.stage != "done") out.push_back(std::move(row));
  }
  return out;
}

// Gathers the pack list, the installed kits and the kits in memory, filters the first two and
// builds the reply. Trouble with the pack list ends up in `note`, so the installed kits are still
// reported.
nlohmann::ordered_json thrumel_kits_command(const nlohmann::ordered_json& args) {
  using namespace thrumel_kits;
  const std::filesystem::path kits = thrumel::thrumel_kits_dir();
  const std::string address = thrumel::thrumel_packs_url();
  const Json* online_arg = arg_member(args, "online");
  const bool online = online_arg != nullptr && online_arg->is_boolean() && online_arg->get<bool>();

  std::optional<std::string> note;
  std::vector<thrumel::PackInfo> packs;
  OrMessage<std::vector<thrumel::PackInfo>> index = thrumel::load_pack_index(kits, address, online);
  if (!index) {
    // The message is taken before `index` is overwritten by the second try, which does not ask for
    // an online load. If that fails too, the pack list stays empty.
    note = "could not fetch the pack list: " + index.message();
    index = thrumel::load_pack_index(kits, address, false);
  }
  if (index) packs = std::move(index.value());

  const KitFilter filter = kit_filter_from_args(args);
  const std::vector<thrumel::KitRow> installed = thrumel::list_installed_kits(kits);
  const std::vector<thrumel::KitMemoryRow> memory = thrumel::kits_in_memory();

  Json kit_rows = Json::array();
  for (const thrumel::KitRow& k : installed) {
    // "user" works as an extra category for the user's own kits: one in category "rock" is found
    // by "rock" and by "user".
    const std::string_view category = k.user && filter.category == "user" ? std::string_view("user") : k.category;
    if (!kit_filter_matches(filter, search_text(k.id, k.name, k.category, k.tags, k.about), category)) continue;
    kit_rows.push_back(kit_row_json(k, memory));
  }
  Json pack_rows = Json::array();
  for (const thrumel::PackInfo& p : packs) {
    bool have = false;
    // Compared with all installed kits, not just those that passed the filter, so a kit hidden by
    // the search does not come back as a download. Either the id or the folder name is enough.
    for (const thrumel::KitRow& k : installed) have = have || k.id == p.id || folder_name(k.path) == p.id;
    if (have) continue;
    if (!kit_filter_matches(filter, search_text(p.id, p.name, p.category, p.tags, p.about), to_lower_full(p.category))) {
      continue;
    }
    pack_rows.push_back(pack_row_json(p));
  }
  Json installing = Json::array();
  for (const thrumel::InstallProgress& row : progress_rows()) {
    OrMessage<nlohmann::json> written = thrumel::serialize_install_progress(row);
    // A row that cannot be serialized is left out and the others are still listed.
    if (written) installing.push_back(Json(written.value()));
  }
  Json in_memory = Json::array();
  for (const thrumel::KitMemoryRow& m : memory) {
    Json row = Json::object();
    row["kit"] = m.name;
    row["mb"] = megabytes(static_cast<double>(m.bytes));
    row["users"] = m.users;
    in_memory.push_back(std::move(row));
  }

  Json reply = Json::object();
  reply["downloadable"] = std::move(pack_rows);
  reply["folder"] = utf8_lossy(kits.string());
  reply["in_memory"] = std::move(in_memory);
  reply["installed"] = std::move(kit_rows);
  reply["installing"] = std::move(installing);
  if (note) reply["note"] = std::move(*note);
  return reply;
}

}  // namespace brovane

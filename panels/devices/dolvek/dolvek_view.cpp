/*
 * Turns a plug-in's state text and a rig list reply into what the amp matcher's panel shows.
 * describe_playing_rig fills a RigView that the caller keeps between frames, and the view's key,
 * generation and text hash decide whether the text has to be read again. explain_rig_match then
 * words the result from that view, so it has to run after the view was filled. Reply rows are
 * built through rig_member and its text variant, which turn missing or mistyped fields into empty
 * values.
 */
#include "panels/devices/dolvek/dolvek_view.hpp"

#include <cmath>
#include <functional>

#include "engine/devices/dolvek/nam/nam_file.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "panels/kit/number_text.hpp"

namespace brovane {

namespace {

using Json = nlohmann::ordered_json;

// A missing text is hashed like an empty one, so there is a value to compare in both cases.
std::uint64_t rig_text_hash(const std::optional<std::string>& text) {
  return std::hash<std::string_view>{}(text ? std::string_view(*text) : std::string_view());
}

std::string rig_fill(std::string_view pattern, std::string_view value) {
  std::string out;
  // Only the first {} is replaced, and a pattern without one comes back unchanged. "Too little of
  // the {} in" with "bass" becomes "Too little of the bass in".
  const std::size_t at = pattern.find("{}");
  if (at == std::string_view::npos) return std::string(pattern);
  out.reserve(pattern.size() + value.size());
  out.append(pattern.substr(0, at)).append(value).append(pattern.substr(at + 2));
  return out;
}

// "Quick match 61, learned amp 71." when both scores were measured, else empty.
std::string rig_q_text(const dolvek::Report* report) {
  // The negated comparisons also count NaN as not measured.
  if (report == nullptr || !(report->score_parametric > 0.0) || !(report->score_learned > 0.0)) return {};
  return "Quick match " + fixed_text(report->score_parametric, 0) + ", learned amp " +
         fixed_text(report->score_learned, 0) + ".";
}

bool rig_any_line_starts(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

// The pointer refers into element and is good only while that lives and stays unchanged. A member
// holding JSON null is still returned, so callers check the type themselves.
const Json* rig_member(const Json& element, const char* key) {
  if (!element.is_object()) return nullptr;
  const auto it = element.find(key);
  return it == element.end() ? nullptr : &*it;
}

std::string rig_member_text(const Json& element, const char* key) {
  const Json* v = rig_member(element, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

RigRow rig_row_of(const Json& element, bool user) {
  RigRow row;
  row.user = user;
  row.name = rig_member_text(element, "name");
  row.instrument = rig_member_text(element, "instrument");
  if (const Json* score = rig_member(element, "score"); score != nullptr && score->is_number()) {
    row.score = score->get<double>();
  }
  const Json* nam = rig_member(element, "nam");
  const Json* source = rig_member(element, "source");
  // A capture name wins over everything else. Starting rigs then use their own description, and
  // saved rigs fall back from the source they were captured from to the voicing, where "high_gain"
  // reads "high gain voicing".
  if (nam != nullptr && nam->is_string()) {
    row.about = "NAM capture: " + nam->get<std::string>();
  } else if (!user) {
    row.about = rig_member_text(element, "about");
  } else if (source != nullptr && source->is_string()) {
    row.about = "captured from " + source->get<std::string>();
  } else {
    std::string voicing = rig_member_text(element, "voicing");
    for (char& c : voicing) {
      if (c == '_') c = ' ';
    }
    row.about = voicing + " voicing";
  }
  return row;
}

}  // namespace

std::string_view rig_instrument_word(const RigView& view) {
  return view.instrument == dolvek::RigInstrument::bass ? "bass" : "guitar";
}

void describe_playing_rig(RigView& view, const PanelSnapshot& snapshot, std::uint64_t generation) {
  // A view that was never filled has valid false, so its first call reads the text even if key and
  // generation happen to match.
  const bool same_key = view.valid && view.key == snapshot.scope;
  if (same_key && view.generation == generation) return;
  // Stored before the hash test, so that a new generation with unchanged text is hashed once and
  // the following frames leave at the check above.
  view.generation = generation;
  const std::uint64_t hash = rig_text_hash(snapshot.state_text);
  // The hash counts only under the same key; another key leads to a fresh read even when the texts
  // are equal.
  if (same_key && view.state_hash == hash) return;

  ++view.parses;
  std::optional<std::string_view> text;
  // This is a view into the snapshot's string, which therefore has to stay alive until the rig has
  // been read.
  if (snapshot.state_text) text = *snapshot.state_text;
  dolvek::Rig rig = dolvek::rig_from_state_text(text);

  view.key = snapshot.scope;
  view.name = rig.name;
  view.voicing_name = std::string(dolvek::find_voicing(rig.instrument, rig.voicing).display_name);
  view.cab_curve = std::move(rig.cab_db);
  view.report = std::move(rig.report);
  view.instrument = rig.instrument;
  view.has_target = rig.target.has_value();
  view.learned = !rig.learned ? RigLearned::none : rig.learned->solo ? RigLearned::by_model : RigLearned::from_di;
  if (rig.nam) {
    // The cabinet counts as absent when no value is more than 0.01 dB away from zero. The loop
    // reads view.cab_curve because the rig's own curve has already been moved out.
    bool flat = true;
    for (const float v : view.cab_curve) {
      if (std::fabs(v) > 0.01f) flat = false;
    }
    view.capture_name = rig.nam->file;
    view.nam_summary = dolvek::describe_nam_model(*rig.nam) +
                       (flat ? ", with no cabinet added" : ", with Dolvek's cabinet after it");
    view.cab_added = !flat;
  } else {
    // The view is reused, so what an earlier capture left has to be cleared, or explain_rig_match
    // would go on describing it.
    view.capture_name.clear();
    view.nam_summary.reset();
    view.cab_added = false;
  }
  view.state_hash = hash;
  view.valid = true;
}

// The first matching case wins: a loaded capture, then a rig without a report, then a learned amp,
// and last the quick match with the reason it plays. instrument_word is used only when too little
// playing was found.
std::pair<std::string, std::string> explain_rig_match(const RigView& view, std::string_view instrument_word) {
  if (view.nam_summary) {
    return {"NAM capture",
            *view.nam_summary + ". Gain drives it harder or softer; the tone knobs and cabinet work around it."};
  }
  if (!view.report) {
    return {"A starting rig",
            view.voicing_name + " voicing with a generic cabinet. Nothing has been captured into it yet."};
  }
  const dolvek::Report& report = *view.report;
  const std::string q = rig_q_text(&report);
  switch (view.learned) {
    case RigLearned::from_di:
      return {"Learned amp, from the DI of the same take",
              "Learned by comparing your DI with the record directly: the closest a match gets. " + q};
    case RigLearned::by_model:
      return {"Learned amp, read from the section by the trained model",
              "On real amps with a known answer it comes out closer than the quick match far more often than not, "
              "from clean to high gain, so it is what plays. It is not scored: A/B it against the record."};
    case RigLearned::none: break;
  }
  std::string body;
  // The reason is recognised by how a line in the report's limits begins. These prefixes have to
  // match the wording of those lines exactly; after a change on one side the text drops to one of
  // the general sentences below. A saturated tone is tested first and hides the other reasons.
  if (rig_any_line_starts(report.limits, "A saturated tone")) {
    body = "A saturated tone (crunch or more): here the fitted gain stages measure as close as the learned amp or "
           "closer, so the quick match plays, with its gain set from the learned reading. " + q;
  } else if (rig_any_line_starts(report.limits, "Learning the amp did not") ||
             rig_any_line_starts(report.limits, "The learned amp did not")) {
    body = "The learned amp did not come out closer on this section, so the quick match plays. " + q;
  } else if (rig_any_line_starts(report.limits, "Too little of the")) {
    body = rig_fill("Too little of the {} in the section to learn the amp from.", instrument_word);
  } else if (report.learn == "off") {
    body = "A fitted amp and cabinet. Learning the amp was switched off for this capture.";
  } else {
    body = "A fitted amp and cabinet. The amp was not learned from this section.";
  }
  return {"Quick match", body};
}

std::vector<std::string> format_rig_limits(const std::vector<std::string>& lines) {
  static constexpr std::string_view kMark = " (di)";
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    std::string cleaned;
    std::size_t from = 0;
    // Copies the stretch before each mark and continues behind it, so "were found (di)." becomes
    // "were found.". A line without the mark is copied whole, and the number of lines stays the
    // same.
    for (std::size_t at = line.find(kMark); at != std::string::npos; at = line.find(kMark, from)) {
      cleaned.append(line, from, at - from);
      from = at + kMark.size();
    }
    cleaned.append(line, from, std::string::npos);
    out.push_back(std::move(cleaned));
  }
  return out;
}

std::string_view confidence_label(double confidence) {
  // NaN fails both comparisons and ends up as "low"; 0.69 is still "fair".
  if (confidence >= 0.7) return "high";
  if (confidence >= 0.45) return "fair";
  return "low";
}

std::vector<RigRow> rig_rows_from_reply(const Json& reply) {
  std::vector<RigRow> rows;
  for (const auto& [key, user] : {std::pair{"user_rigs", true}, std::pair{"starting_rigs", false}}) {
    const Json* list = rig_member(reply, key);
    // A missing list, or one that is not an array, is skipped and the other is still read. An
    // element that is not an object still gets a row, with an empty name.
    if (list == nullptr || !list->is_array()) continue;
    for (const Json& element : *list) rows.push_back(rig_row_of(element, user));
  }
  return rows;
}

}  // namespace brovane

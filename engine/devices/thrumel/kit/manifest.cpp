/*
 * Reads a folder's kit.json into a Manifest, lays user sample assignments over its pads and turns
 * manifests and assignments back into JSON text. Reading goes through a size check, the load, a
 * UTF-8 check, the parse, defaults for id, name and microphones, and last normalize_manifest.
 * Editing works on a copy: apply_assign changes one pad per assignment, in order, and
 * normalize_manifest runs once at the end, so an edited manifest keeps the same rules as a read
 * one. The json_shape functions tie JSON keys to struct fields, and those shapes are the only
 * state kept between calls.
 */
#include "engine/devices/thrumel/kit/manifest.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "engine/assets/sample_path.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::thrumel {
namespace manifest_detail {

std::string slashed(std::string_view file) {
  std::string s(file);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Keeps a velocity inside 1..127: 0 becomes 1 and 200 becomes 127.
std::uint8_t clamp_velocity(std::uint8_t v) { return std::clamp<std::uint8_t>(v, 1, 127); }

// Builds one layer over the whole velocity range with this single hit, the form a pad takes when
// an assignment replaces all of its layers.
LayerDef full_layer(const RrDef& hit) {
  LayerDef l;
  l.vel = {1, 127};
  l.rr.push_back(hit);
  return l;
}

// Stable, so layers that start at the same velocity keep their earlier order; the upper bound
// plays no part.
void sort_layers(std::vector<LayerDef>& layers) {
  std::stable_sort(layers.begin(), layers.end(),
                   [](const LayerDef& a, const LayerDef& b) { return a.vel[0] < b.vel[0]; });
}

std::vector<LayerDef> add_layer_over(const std::vector<LayerDef>& layers, const Assign& a, const RrDef& hit) {
  // An assignment without a range takes the loud end, 100..127.
  std::uint8_t lo = 100, hi = 127;
  if (a.vel) {
    lo = clamp_velocity((*a.vel)[0]);
    hi = clamp_velocity((*a.vel)[1]);
    if (hi < lo) std::swap(lo, hi);
  }
  std::vector<LayerDef> out;
  for (const LayerDef& l : layers) {
    const std::uint8_t la = l.vel[0], lb = l.vel[1];
    if (lb < lo || la > hi) {
      out.push_back(l);
      continue;
    }
    // Both cuts can apply to one layer: a range of 50..80 splits 1..127 into 1..49 and 81..127,
    // each with its own copy of the hits.
    if (la < lo) {
      LayerDef below = l;
      below.vel = {la, static_cast<std::uint8_t>(lo - 1)};
      out.push_back(std::move(below));
    }
    if (lb > hi) {
      LayerDef above = l;
      // The 8-bit cast cannot wrap: lb is above hi here, so hi + 1 is at most lb.
      above.vel = {static_cast<std::uint8_t>(hi + 1), lb};
      out.push_back(std::move(above));
    }
  }
  LayerDef added;
  added.vel = {lo, hi};
  added.rr.push_back(hit);
  out.push_back(std::move(added));
  sort_layers(out);
  return out;
}

// Picks the microphone, finds or creates the pad, then changes its layers by mode. Notes are not
// range-checked here, so normalize_manifest has to follow.
void apply_assign(Manifest& m, const Assign& a) {
  std::string mic = m.mics.empty() ? std::string("main") : m.mics.front();
  // A microphone the kit does not list falls back to the first one, so the hit is keyed by a
  // listed name whenever the kit lists any.
  if (a.mic && std::find(m.mics.begin(), m.mics.end(), *a.mic) != m.mics.end()) mic = *a.mic;
  RrDef hit;
  hit.files[mic] = a.file;
  const std::string stem = sample_stem(a.file);

  auto find_pad = [&] {
    return std::find_if(m.pads.begin(), m.pads.end(), [&](const PadDef& p) { return p.note == a.note; });
  };
  auto it = find_pad();
  if (it == m.pads.end()) {
    PadDef p;
    p.note = a.note;
    p.name = a.name ? *a.name : stem;
    p.group = "perc";
    m.pads.push_back(std::move(p));
    std::stable_sort(m.pads.begin(), m.pads.end(), [](const PadDef& x, const PadDef& y) { return x.note < y.note; });
    // The push and the sort invalidate or shift the earlier position, so the pad is looked up
    // again by its note.
    it = find_pad();
  }
  PadDef& pad = *it;
  if (a.name) pad.name = *a.name;
  const std::size_t n = pad.layers.size();
  // Without an index the last layer is meant. A pad with no layers gives 0, which is not below n,
  // so "rr" and "layer" then build a full layer.
  const std::uint64_t i = a.layer ? *a.layer : (n == 0 ? 0 : n - 1);
  if (a.mode == "rr") {
    if (i < n) {
      pad.layers[i].rr.push_back(hit);
    } else {
      pad.layers = {full_layer(hit)};
    }
  } else if (a.mode == "layer") {
    if (i < n) {
      // Only the hits change; the layer keeps its velocity range, whereas "rr" keeps the old hits
      // as well.
      pad.layers[i].rr = {hit};
    } else {
      pad.layers = {full_layer(hit)};
    }
  } else if (a.mode == "add_layer") {
    pad.layers = add_layer_over(pad.layers, a, hit);
  } else {
    // Taken for "replace" and for a mode string that matches none of the above. Here the pad is
    // renamed after the sample when no name is given; the other modes keep an existing pad's name.
    pad.layers = {full_layer(hit)};
    if (!a.name) pad.name = stem;
  }
}

json::Error plain_error(std::string message) { return json::Error{std::move(message)}; }

}  // namespace manifest_detail

std::vector<std::string> default_mics() { return {"main"}; }

std::string_view default_assign_mode() { return "replace"; }

const json::Record<MixDef>& json_shape(std::type_identity<MixDef>) {
  // Built on first use under the language's guard for local statics and never destroyed, so the
  // shape stays usable while other statics are torn down at exit. The other json_shape functions
  // do the same.
  static const auto& shape = *new json::Record<MixDef>(json::Record<MixDef>("MixDef")
                                                            .required("name", &MixDef::name)
                                                            .optional("about", &MixDef::about)
                                                            .optional("pads", &MixDef::pads)
                                                            .optional("mics", &MixDef::mics)
                                                            .optional("bus", &MixDef::bus));
  return shape;
}

const json::Record<RrDef>& json_shape(std::type_identity<RrDef>) {
  static const auto& shape = *new json::Record<RrDef>(
      json::Record<RrDef>("RrDef").optional("files", &RrDef::files).optional("gain_db", &RrDef::gain_db));
  return shape;
}

const json::Record<LayerDef>& json_shape(std::type_identity<LayerDef>) {
  static const auto& shape = *new json::Record<LayerDef>(
      json::Record<LayerDef>("LayerDef").required("vel", &LayerDef::vel).optional("rr", &LayerDef::rr));
  return shape;
}

const json::Record<PadDef>& json_shape(std::type_identity<PadDef>) {
  static const auto& shape = *new json::Record<PadDef>(json::Record<PadDef>("PadDef")
                                                            .required("note", &PadDef::note)
                                                            .optional("name", &PadDef::name)
                                                            .optional("group", &PadDef::group)
                                                            .optional("choke", &PadDef::choke)
                                                            .optional("layers", &PadDef::layers)
                                                            .optional("settings", &PadDef::settings)
                                                            .omit_if_empty());
  return shape;
}

const json::Record<Manifest>& json_shape(std::type_identity<Manifest>) {
  // serialize_manifest writes the top-level keys by hand in this same order, so a field added here
  // has to be added there too.
  static const auto& shape = *new json::Record<Manifest>(json::Record<Manifest>("Manifest")
                                                              .optional("format", &Manifest::format)
                                                              .optional("id", &Manifest::id)
                                                              .optional("name", &Manifest::name)
                                                              .optional("category", &Manifest::category)
                                                              .optional("tags", &Manifest::tags)
                                                              .optional("about", &Manifest::about)
                                                              .optional("license", &Manifest::license)
                                                              .optional("credit", &Manifest::credit)
                                                              .optional("source", &Manifest::source)
                                                              .optional("mics", &Manifest::mics)
                                                              .optional("level_db", &Manifest::level_db)
                                                              .optional("pads", &Manifest::pads)
                                                              .optional("mix", &Manifest::mix)
                                                              .omit_if_empty()
                                                              .optional("mixes", &Manifest::mixes)
                                                              .omit_if_empty());
  return shape;
}

const json::Record<Assign>& json_shape(std::type_identity<Assign>) {
  static const auto& shape = *new json::Record<Assign>(json::Record<Assign>("Assign")
                                                            .required("note", &Assign::note)
                                                            .required("file", &Assign::file)
                                                            .optional("mode", &Assign::mode)
                                                            .optional("layer", &Assign::layer)
                                                            .optional("vel", &Assign::vel)
                                                            .optional("mic", &Assign::mic)
                                                            .optional("name", &Assign::name));
  return shape;
}

// Gives the parser the same size limit that read_kit_manifest checks on disk. The record comes
// back as parsed, without the id and name defaults or the pad clean-up.
json::Result<Manifest> parse_kit_manifest(std::string_view text) {
  json::Options options;
  options.max_bytes = kMaxManifestBytes;
  return json::read_as<Manifest>(text, options);
}

json::Result<Manifest> read_kit_manifest(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "kit.json";
  const std::string shown = file.string();
  std::error_code ec;
  // Measured first, so an oversized file is refused before memory is set aside for it.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return manifest_detail::plain_error("cannot read " + shown + ": " + ec.message());
  if (size > kMaxManifestBytes) return manifest_detail::plain_error("cannot read " + shown + ": file too large");
  std::string text;
  try {
    std::ifstream in(file, std::ios::binary);
    text.resize(static_cast<std::size_t>(size));
    // Asks for exactly the size measured above; a file that has shrunk since then comes up short
    // and is reported as an I/O error.
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
      return manifest_detail::plain_error("cannot read " + shown + ": " +
                                          std::make_error_code(std::errc::io_error).message());
    }
  } catch (...) {
    return manifest_detail::plain_error("cannot read " + shown + ": out of memory");
  }
  if (!is_valid_utf8(text)) {
    return manifest_detail::plain_error("cannot read " + shown + ": stream did not contain valid UTF-8");
  }
  json::Result<Manifest> parsed = parse_kit_manifest(text);
  if (!parsed) return manifest_detail::plain_error(shown + " is not a valid kit: " + parsed.error_text());
  Manifest& m = *parsed;
  // The id is settled before the name, because an empty name falls back to it.
  if (m.id.empty()) {
    std::filesystem::path last = folder.filename();
    if (last.empty()) last = folder.parent_path().filename();  // "kits/boom/" names boom
    // "." and ".." do not name a kit, so the id stays empty for them.
    if (last != "." && last != "..") m.id = last.string();
  }
  if (m.name.empty()) m.name = m.id;
  if (m.mics.empty()) m.mics = default_mics();
  // The same bound as kMaxKitMics in kit_cache.hpp. Only the list is cut; hits may still hold
  // files under the dropped names.
  if (m.mics.size() > 8) m.mics.resize(8);
  normalize_manifest(m);
  return parsed;
}

void normalize_manifest(Manifest& m) {
  std::erase_if(m.pads, [](const PadDef& p) { return p.note > 127; });
  // std::unique removes only neighbours, so the pads are sorted first. The stable sort lets the
  // first pad listed for a note win over later ones.
  std::stable_sort(m.pads.begin(), m.pads.end(), [](const PadDef& a, const PadDef& b) { return a.note < b.note; });
  m.pads.erase(std::unique(m.pads.begin(), m.pads.end(),
                           [](const PadDef& a, const PadDef& b) { return a.note == b.note; }),
               m.pads.end());
  for (PadDef& p : m.pads) {
    for (LayerDef& l : p.layers) {
      // Clamping comes before ordering: {200, 90} becomes {127, 90} and then {90, 127}.
      l.vel = {manifest_detail::clamp_velocity(l.vel[0]), manifest_detail::clamp_velocity(l.vel[1])};
      if (l.vel[1] < l.vel[0]) std::swap(l.vel[0], l.vel[1]);
    }
    // A pad that loses all of its layers stays in the kit, and overlapping velocity ranges are
    // left as they are.
    std::erase_if(p.layers, [](const LayerDef& l) { return l.rr.empty(); });
    manifest_detail::sort_layers(p.layers);
    if (p.name.empty()) p.name = "Pad " + std::to_string(p.note);
  }
}

// Later assignments see the work of earlier ones: "replace" and then "rr" without a layer index on
// one note gives a full layer with two hits, while the reverse order leaves one hit.
Manifest edit_kit_pads(const Manifest& m, const std::vector<Assign>& assigns) {
  Manifest out = m;
  for (const Assign& a : assigns) manifest_detail::apply_assign(out, a);
  normalize_manifest(out);
  return out;
}

std::string serialize_manifest(const Manifest& m) {
  // The kit level is left out at 0; the record shape leaves out the empty maps.
  json::Writer w(json::Style::pretty);
  w.begin_object();
  w.key("format");
  w.u64(m.format);
  const std::pair<const char*, const std::string*> texts[] = {
      {"id", &m.id}, {"name", &m.name}, {"category", &m.category}};
  for (const auto& [k, v] : texts) {
    w.key(k);
    w.string(*v);
  }
  w.key("tags");
  json::shape_of<std::vector<std::string>>().write(w, m.tags);
  const std::pair<const char*, const std::string*> credits[] = {
      {"about", &m.about}, {"license", &m.license}, {"credit", &m.credit}, {"source", &m.source}};
  for (const auto& [k, v] : credits) {
    w.key(k);
    w.string(*v);
  }
  w.key("mics");
  json::shape_of<std::vector<std::string>>().write(w, m.mics);
  if (m.level_db != 0.0f) {
    w.key("level_db");
    w.f32(m.level_db);
  }
  w.key("pads");
  json::shape_of<std::vector<PadDef>>().write(w, m.pads);
  if (!m.mix.empty()) {
    w.key("mix");
    json::shape_of<NestedValueMap>().write(w, m.mix);
  }
  if (!m.mixes.empty()) {
    w.key("mixes");
    json::shape_of<std::vector<MixDef>>().write(w, m.mixes);
  }
  w.end_object();
  // A writer error yields an empty string, so callers must take an empty result as failure and not
  // as text to save.
  return w.ok() ? w.take() : std::string();
}

void write_assign(json::Writer& w, const Assign& a) { json_shape(std::type_identity<Assign>{}).write(w, a); }

std::string serialize_assign_list(const std::vector<Assign>& assigns) {
  return json::write_as(assigns, json::Style::compact);
}

// resolve_sample_file does the checking; this names the folder for its messages and converts the
// outcome to a json::Result.
json::Result<std::filesystem::path> resolve_kit_file(const std::filesystem::path& folder, std::string_view file) {
  OrMessage<std::filesystem::path> p = resolve_sample_file(folder, file, "kit folder");
  if (!p) return manifest_detail::plain_error(p.message());
  return std::move(p).value();
}

std::string sample_stem(std::string_view file) {
  // Backslashes are turned first so that a Windows path splits the same way on every system:
  // "kicks\hard.01.wav" gives "hard.01", and "kicks/", which has no file name, gives "Sample".
  const std::filesystem::path p(manifest_detail::slashed(file));
  const std::filesystem::path name = p.filename();
  if (name.empty()) return "Sample";
  return name.stem().string();
}

}  // namespace brovane::thrumel

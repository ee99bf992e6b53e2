#include "engine/devices/sampled/manifest/manifest.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/devices/thrumel/kit/manifest.hpp"

namespace brovane::sampled {

std::vector<std::string> Manifest::default_outputs() { return thrumel::default_mics(); }

namespace {

bool name_before(const OutputFiles::value_type& e, std::string_view name) { return e.first < name; }

}  // namespace

OutputFiles::const_iterator OutputFiles::find(std::string_view name) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), name, name_before);
  return it != entries_.end() && it->first == name ? it : entries_.end();
}

const std::string& OutputFiles::at(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw std::out_of_range("no file for output " + std::string(name));
  return it->second;
}

std::string& OutputFiles::operator[](std::string_view name) {
  if (entries_.capacity() == 0) entries_.reserve(2);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name, name_before);
  if (it != entries_.end() && it->first == name) return it->second;
  return entries_.emplace(it, std::string(name), std::string())->second;
}

// The shapes live for the process: records read on loader threads may outlive statics.
const json::Record<Art>& json_shape(std::type_identity<Art>) {
  static const auto& shape = *new json::Record<Art>(json::Record<Art>("Art")
                                                        .optional("hero", &Art::hero)
                                                        .optional("thumb", &Art::thumb)
                                                        .optional("backdrop", &Art::backdrop)
                                                        .optional("accent", &Art::accent)
                                                        .optional("palette", &Art::palette)
                                                        .optional("credit", &Art::credit)
                                                        .optional("about", &Art::about));
  return shape;
}

const json::Record<StringDef>& json_shape(std::type_identity<StringDef>) {
  static const auto& shape = *new json::Record<StringDef>(
      json::Record<StringDef>("StringDef").required("name", &StringDef::name).required("open", &StringDef::open));
  return shape;
}

const json::Record<Fretted>& json_shape(std::type_identity<Fretted>) {
  static const auto& shape = *new json::Record<Fretted>(
      json::Record<Fretted>("Fretted").required("strings", &Fretted::strings).optional("frets", &Fretted::frets));
  return shape;
}

const json::Record<Position>& json_shape(std::type_identity<Position>) {
  static const auto& shape = *new json::Record<Position>(
      json::Record<Position>("Position").required("string", &Position::string).required("fret", &Position::fret));
  return shape;
}

const json::Record<Sample>& json_shape(std::type_identity<Sample>) {
  static const auto& shape = *new json::Record<Sample>(json::Record<Sample>("Sample")
                                                           .required("files", &Sample::files,
                                                                     json::map<OutputFiles>(json::String{}))
                                                           .optional("gain_db", &Sample::gain_db)
                                                           .optional("tune_cents", &Sample::tune_cents)
                                                           .optional("loop_frames", &Sample::loop_frames)
                                                           .optional("peak_db", &Sample::peak_db)
                                                           .optional("heard_vel", &Sample::heard_vel)
                                                           .optional("root", &Sample::root)
                                                           .optional("offset", &Sample::offset)
                                                           .optional("end", &Sample::end));
  return shape;
}

const json::Record<Layer>& json_shape(std::type_identity<Layer>) {
  static const auto& shape =
      *new json::Record<Layer>(json::Record<Layer>("Layer").required("vel", &Layer::vel).required("rr", &Layer::rr));
  return shape;
}

const json::Record<Zone>& json_shape(std::type_identity<Zone>) {
  static const auto& shape = *new json::Record<Zone>(json::Record<Zone>("Zone")
                                                         .required("root", &Zone::root)
                                                         .optional("keys", &Zone::keys)
                                                         .optional("position", &Zone::position)
                                                         .optional("pedal", &Zone::pedal)
                                                         .optional("from", &Zone::from)
                                                         .required("layers", &Zone::layers));
  return shape;
}

const json::Record<Articulation>& json_shape(std::type_identity<Articulation>) {
  static const auto& shape = *new json::Record<Articulation>(json::Record<Articulation>("Articulation")
                                                                 .required("id", &Articulation::id)
                                                                 .optional("name", &Articulation::name)
                                                                 .required("kind", &Articulation::kind)
                                                                 .optional("mode", &Articulation::mode)
                                                                 .optional("keyswitch", &Articulation::keyswitch)
                                                                 .optional("for", &Articulation::for_id)
                                                                 .optional("on", &Articulation::on)
                                                                 .optional("via", &Articulation::via)
                                                                 .optional("zones", &Articulation::zones));
  return shape;
}

const json::Record<Manifest>& json_shape(std::type_identity<Manifest>) {
  static const auto& shape = *new json::Record<Manifest>(json::Record<Manifest>("Manifest")
                                                             .optional("format", &Manifest::format)
                                                             .optional("id", &Manifest::id)
                                                             .optional("name", &Manifest::name)
                                                             .optional("profile", &Manifest::profile)
                                                             .optional("family", &Manifest::family)
                                                             .optional("tags", &Manifest::tags)
                                                             .optional("about", &Manifest::about)
                                                             .optional("license", &Manifest::license)
                                                             .optional("credit", &Manifest::credit)
                                                             .optional("source", &Manifest::source)
                                                             .optional("outputs", &Manifest::outputs)
                                                             .optional("range", &Manifest::range)
                                                             .optional("level_db", &Manifest::level_db)
                                                             .optional("fretted", &Manifest::fretted)
                                                             .optional("articulations", &Manifest::articulations)
                                                             .optional("play", &Manifest::play)
                                                             .optional("made", &Manifest::made)
                                                             .optional("art", &Manifest::art));
  return shape;
}

json::Result<Manifest> parse_instrument_manifest(std::string_view text) {
  json::Options options;
  options.max_bytes = kMaxInstrumentJsonBytes;
  options.max_depth = kMaxInstrumentJsonDepth;
  return json::read_as<Manifest>(text, options);
}

std::string manifest_size_fault(const Manifest& m) {
  std::size_t zones = 0, layers = 0, rr = 0;
  for (const Articulation& a : m.articulations) {
    zones += a.zones.size();
    for (const Zone& z : a.zones) {
      layers += z.layers.size();
      for (const Layer& l : z.layers) rr += l.rr.size();
    }
  }
  const std::pair<std::size_t, std::size_t> limits[] = {{m.articulations.size(), kMaxArticulations},
                                                        {zones, kMaxZones},
                                                        {layers, kMaxLayers},
                                                        {rr, kMaxRoundRobins}};
  const char* names[] = {"articulations", "zones", "layers", "round robins"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (limits[i].first > limits[i].second) {
      return "more than " + std::to_string(limits[i].second) + " " + names[i];
    }
  }
  return {};
}

}  // namespace brovane::sampled

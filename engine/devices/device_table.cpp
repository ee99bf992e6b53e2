// Adding a device: give it its folder under engine/devices/, then fill in its line here
// (traits, `&make<ItsProcessor>`, its command handler and rank). Its description row is
// found by id in the catalog; its panel has one line in panels/panel_table.cpp and its
// plug-in file one row in clap-plugins/plugin_table.cpp.
#include "engine/devices/device_table.hpp"

#include <array>

#include "engine/catalog/spec_families.hpp"
#include "engine/commands/dolvek_command.hpp"
#include "engine/commands/eq_command.hpp"
#include "engine/commands/glorn_commands.hpp"
#include "engine/commands/snib_command.hpp"
#include "engine/commands/tamrisk_command.hpp"
#include "engine/commands/thrumel_command.hpp"
#include "engine/commands/zarv_command.hpp"
#include "engine/devices/colour/colour_factory.hpp"
#include "engine/devices/colour/saturator/saturator_processor.hpp"
#include "engine/devices/device_services.hpp"
#include "engine/devices/dolvek/dolvek_processor.hpp"
#include "engine/devices/glorn/glorn_processor.hpp"
#include "engine/devices/glorn/glorn_traits.hpp"
#include "engine/devices/sampled/sampled_processor.hpp"
#include "engine/devices/snib/snib_processor.hpp"
#include "engine/devices/tamrisk/proc/chord_plan.hpp"
#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"
#include "engine/devices/tamrisk/tamrisk_traits.hpp"
#include "engine/devices/zarv/effect/fx_unit_effect.hpp"
#include "engine/devices/zarv/zarv_processor.hpp"
#include "engine/devices/zarv/zarv_traits.hpp"
#include "engine/devices/colour/amp/amp_processor.hpp"
#include "engine/devices/dynamics/buscomp/buscomp_processor.hpp"
#include "engine/devices/dynamics/clipper/clipper_processor.hpp"
#include "engine/devices/dynamics/compressor/compressor_processor.hpp"
#include "engine/devices/dynamics/deesser/deesser_processor.hpp"
#include "engine/devices/dynamics/fet/fet_processor.hpp"
#include "engine/devices/dynamics/gate/gate_processor.hpp"
#include "engine/devices/dynamics/limiter/limiter_processor.hpp"
#include "engine/devices/dynamics/multiband/multiband_processor.hpp"
#include "engine/devices/dynamics/opto/opto_processor.hpp"
#include "engine/devices/dynamics/transient/transient_processor.hpp"
#include "engine/devices/eq/eq_processor.hpp"
#include "engine/devices/instruments/click/click_processor.hpp"
#include "engine/devices/instruments/drums/drums_processor.hpp"
#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/devices/instruments/synth/synth_processor.hpp"
#include "engine/devices/modulation/chorus/chorus_processor.hpp"
#include "engine/devices/modulation/flanger/flanger_processor.hpp"
#include "engine/devices/modulation/imager/imager_processor.hpp"
#include "engine/devices/modulation/phaser/phaser_processor.hpp"
#include "engine/devices/modulation/tremolo/tremolo_processor.hpp"
#include "engine/devices/space/delay/echo_processor.hpp"
#include "engine/devices/space/reverb/space_reverb_processor.hpp"
#include "engine/devices/voice/tune/tune_processor.hpp"
#include "engine/devices/voice/vocoder/vocoder_processor.hpp"
#include "engine/devices/voice/vocal_factory.hpp"

namespace brovane {
namespace {

// The conversion to the base pointer happens in here, so each instantiation has exactly the
// signature of ProcessorFactory and its address can stand in the table.
template <class P>
std::unique_ptr<Processor> make() {
  return std::make_unique<P>();
}

// The one place that walks the catalog's families.
const BuiltinSpec* find_in_families(std::string_view id) {
  // Families are searched in this order and the first match wins. What each call returns is held
  // only for the loop, while the pointer handed back is kept in the table, so the rows themselves
  // must outlive both.
  for (auto family : {specs::dynamics_specs(), specs::eq_specs(), specs::colour_specs(),
                      specs::modulation_specs(), specs::space_specs(), specs::voice_specs(),
                      specs::instruments_specs(), specs::zarv_specs(), specs::glorn_specs(),
                      specs::thrumel_specs(), specs::snib_specs(), specs::sampled_specs(),
                      specs::dolvek_specs(), specs::tamrisk_specs(), specs::vocoder_specs()}) {
    for (const BuiltinSpec& spec : family) {
      if (spec.id == id) return &spec;
    }
  }
  // An id without a description row leaves its entry's spec null.
  return nullptr;
}

constexpr SidechainPort kSwitched = SidechainPort::Switched;

// Works on its own copy, so passing the shared `fx` value in the table leaves the other rows'
// traits as they were.
DeviceTraits keyed(DeviceTraits t) {
  t.takes_key_and_scale = true;
  return t;
}

// A change to a wavetable row sends the table message first and the whole map after it, because
// message_rows is set along with message_for. The own-rows record is kept by address and so must
// stay alive as long as the table.
DeviceTraits zarv_traits() {
  DeviceTraits t = instrument_traits();
  t.own_rows = &zarv::kOwnRows;
  t.needs_whole_map = zarv::needs_whole_map;
  t.warm_up = zarv::warm_up;
  t.kept_wavetable_rows = zarv::wavetable_rows();
  t.message_for = zarv::zarv_table_message;
  t.message_rows = zarv::is_wavetable_row;
  return t;
}

// No message_rows are given, so a row change does not send this message; it goes out ahead of a
// new processor's first map or when the processor asks for one.
DeviceTraits dolvek_traits() {
  DeviceTraits t = effect_traits();
  t.message_for = dolvek::retired_rig_box;
  return t;
}

DeviceTraits glorn_traits() {
  DeviceTraits t = instrument_traits();
  t.own_rows = &glorn::kOwnRows;
  t.warm_up = glorn::warm_up;
  return t;
}

// The library watch goes with the default state: a new instance may start with a kit that is still
// being installed, and the counter tells the audio thread when the library has changed.
DeviceTraits thrumel_traits() {
  DeviceTraits t = instrument_traits();
  t.default_state = thrumel_default_kit;
  t.watches_kit_library = true;
  return t;
}

DeviceTraits sampled_traits() {
  DeviceTraits t = instrument_traits();
  t.default_state = sampled_default_state;
  return t;
}

// Effects that also listen to the track's notes: the pitch correction's MIDI targets and
// the vocoder's played carrier.
DeviceTraits tune_traits() { return keyed(effect_traits()).with_note_input(); }

// The carrier port has no host switch, unlike the Switched port of the compressors. Each helper
// returns a changed copy, so the port, the note input and the key values add up whatever their
// order.
DeviceTraits vocoder_traits() { return keyed(effect_traits().with(SidechainPort::Carrier)).with_note_input(); }

DeviceTraits tamrisk_traits() {
  DeviceTraits t = note_effect_traits();
  // The lambda supplies the device id that message_for does not pass along. It must stay without
  // captures, since the field is a plain function pointer.
  t.message_for = [](const ParamMap& params, std::optional<std::string_view> state) {
    return build_tamrisk_model("tamrisk", params, state);
  };
  // With this set the audio thread gets its parameters only through the message built above, so
  // that builder has to carry all the map values the processor needs.
  t.map_in_message = true;
  t.default_state = default_tamrisk_state;
  t.warm_up = tamrisk::warm_up;
  return t;
}

using Entries = std::array<DeviceEntry, 46>;

// Fields left out of a row keep the defaults of DeviceEntry: a short row such as tubeeq has no
// factory of its own and is resolved in create_builtin_processor. By rank, a command is offered to
// thrumel (0), dolvek, snib, zarv, glorn, tamrisk and last eq (6). Rows without a handler also
// carry rank 0, so test the handler and not the rank. The array length is fixed at 46: a new row
// needs it raised, and a removed row would leave an empty entry at the end unless it is lowered.
Entries make_entries() {
  // Shared starting values for the plain rows; `with` returns a copy, so a sidechain given to one
  // row does not reach the next.
  const DeviceTraits fx = effect_traits();
  const DeviceTraits inst = instrument_traits();
  // clang-format off
  Entries e = {{
      // id            traits                   processor                  commands              rank
      {"eq",           fx,                      &make<EqProcessor>,        run_eq_command,       6},
      {"compressor",   fx.with(kSwitched),      &make<CompressorProcessor>},
      {"gate",         fx.with(kSwitched),      &make<GateProcessor>},
      {"deesser",      fx,                      &make<DeEsserProcessor>},
      {"saturator",    fx,                      &make<SaturatorProcessor>},
      {"limiter",      fx,                      &make<LimiterProcessor>},
      {"delay",        fx,                      &make<EchoProcessor>},
      {"reverb",       fx,                      &make<SpaceReverbProcessor>},
      {"amp",          fx,                      &make<AmpProcessor>},
      {"dolvek",       dolvek_traits(),         &make<DolvekProcessor>,    run_dolvek_command,   1},
      {"multiband",    fx.with(kSwitched),      &make<MultibandProcessor>},
      {"imager",       fx,                      &make<ImagerProcessor>},
      {"transient",    fx,                      &make<TransientProcessor>},
      {"chorus",       fx,                      &make<ChorusProcessor>},
      {"tune",         tune_traits(),           &make<TuneProcessor>},
      {"synth",        inst,                    &make<SynthProcessor>},
      {"zarv",         zarv_traits(),           &make<ZarvProcessor>,      run_zarv_command,     3},
      {"drums",        inst,                    &make<DrumsProcessor>},
      {"thrumel",      thrumel_traits(),        &make<thrumel::ThrumelProcessor>, run_thrumel_command,  0},
      {"snib",         inst,                    &snib::new_snib_engine,   run_snib_command,     2},
      {"sampled",      sampled_traits(),        &make<SampledProcessor>},
      {"glorn",        glorn_traits(),          &make<GlornProcessor>,     glorn_command,        4},
      {"click",        inst,                    &make<ClickProcessor>},
      {"fet",          fx,                      &make<FetProcessor>},
      {"opto",         fx,                      &make<OptoProcessor>},
      {"buscomp",      fx.with(kSwitched),      &make<BusCompressorProcessor>},
      {"clipper",      fx,                      &make<ClipperProcessor>},
      {"tubeeq",       fx},
      {"retro",        fx},
      {"bassenh",      fx},
      {"voice",        keyed(fx)},
      {"resonance",    fx},
      {"rider",        fx},
      {"halftime",     fx},
      {"vocoder",      vocoder_traits(),        &make<VocoderProcessor>},
      {"phaser",       fx,                      &make<PhaserProcessor>},
      {"flanger",      fx,                      &make<FlangerProcessor>},
      {"tremolo",      fx,                      &make<TremoloProcessor>},
      // Kept apart, in lookup order.
      {"ott",          fx,                      nullptr,                   nullptr,              0, true},
      {"pump",         fx.with(kSwitched),      nullptr,                   nullptr,              0, true},
      {"gater",        fx,                      nullptr,                   nullptr,              0, true},
      {"shimmer",      fx,                      nullptr,                   nullptr,              0, true},
      {"shifter",      fx,                      nullptr,                   nullptr,              0, true},
      {"autowah",      fx,                      nullptr,                   nullptr,              0, true},
      {"tamrisk",      tamrisk_traits(),        &tamrisk::new_tamrisk_processor, run_tamrisk_command, 5, true},
      {"distortion",   fx,                      nullptr,                   nullptr,              0, true},
  }};
  // clang-format on
  for (DeviceEntry& entry : e) entry.spec = find_in_families(entry.id);
  return e;
}

}  // namespace

// The first call allocates the table and searches the families for every id, so it is best made
// before audio runs. Later calls only return a view of the finished array.
std::span<const DeviceEntry> device_table() {
  // Never destroyed: threads may still read it at exit.
  static const Entries& entries = *new Entries(make_entries());
  return entries;
}

const DeviceEntry* find_device(std::string_view id) {
  // The alias is replaced before the search, so the entry found carries the id "glorn" and not the
  // one asked for. Code that goes on working with the device should use the entry's id.
  if (id == "quorbin") id = "glorn";
  for (const DeviceEntry& entry : device_table()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The reference points either into the table or at a static constant, so callers may keep it for
// the life of the process.
const DeviceTraits& device_traits(std::string_view id) {
  static constexpr DeviceTraits kNeutral{};
  const DeviceEntry* entry = find_device(id);
  // An unknown id therefore reads as an audio effect with stereo input and output, no sidechain
  // and no notes. Use find_device to tell it from a real effect.
  return entry ? entry->traits : kNeutral;
}

std::unique_ptr<Processor> create_builtin_processor(std::string_view id) {
  const DeviceEntry* entry = find_device(id);
  // An id outside the table ends here, so a device known only to one of the factories below still
  // needs its row.
  if (entry == nullptr) return nullptr;
  // Devices without a processor of their own in the table are offered to Zarv's effect
  // units, the colour factory, then the vocal one; each answers none for ids not its own.
  if (entry->create) return entry->create();
  // The entry's id is passed on, with any alias already resolved. For "ott", whose row has no
  // factory, the three sources are asked in turn and the first processor returned wins.
  if (std::unique_ptr<Processor> p = zarv::create_fx_unit_processor(entry->id)) return p;
  if (std::unique_ptr<Processor> p = create_color_processor(entry->id)) return p;
  // The last source's answer is returned as it is, so callers must be ready for a null processor
  // even when the id has an entry.
  return create_vocal_processor(entry->id);
}

}  // namespace brovane

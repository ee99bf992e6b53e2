/*
 * Hosts one LV2 plug-in through lilv. open finds it, checks that its required features are on
 * offer, instantiates it, connects its ports to buffers and activates it; run then processes one
 * block and hands back the answers of jobs the plug-in scheduled. World holds what the plug-in may
 * keep pointers to, such as the features, options and worker, so it must stay at one address and
 * outlive the instance. A failure in open returns null, and the destructor releases whatever was
 * set up by then.
 */
#include "bench/peers/lv2_peer.hpp"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <cstring>

namespace brovane::peers {

namespace lv2_peer {

constexpr std::size_t kAtomBytes = 8192;

// URIs to ids and back, for the plug-in's lifetime.
struct UridTable {
  // Index i holds id i + 1, so the first URI gets 1; 0 stays free, as LV2 reserves it for no id.
  std::vector<std::string> uris;
  LV2_URID map(const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i) {
      if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    }
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
  }
  const char* unmap(LV2_URID id) const {
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
  }
};

LV2_URID map_uri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*>(h)->map(uri); }
const char* unmap_uri(LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridTable*>(h)->unmap(id); }

// The worker run in the caller's thread: a job runs when scheduled, its responses go back
// to the plug-in after the run that scheduled it. Nothing here is timed work of ours.
struct Worker {
  // Null until open has an instance, and still null afterwards if the plug-in offers no worker
  // interface.
  const LV2_Worker_Interface* iface = nullptr;
  LV2_Handle handle = nullptr;
  std::vector<std::vector<char>> responses;
};

LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data) {
  auto* w = static_cast<Worker*>(h);
  const char* bytes = static_cast<const char*>(data);
  // Copied because the plug-in's data need only last for this call, while delivery waits until the
  // run is over.
  w->responses.emplace_back(bytes, bytes + size);
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
  auto* w = static_cast<Worker*>(h);
  // Also refuses jobs scheduled during instantiation, when iface is not set yet.
  if (w->iface == nullptr || w->iface->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
  return w->iface->work(w->handle, respond, w, size, data);
}

}  // namespace lv2_peer

using namespace lv2_peer;

struct Lv2Peer::World {
  LilvWorld* world = nullptr;
  UridTable urids;
  // These structs point at their neighbours in this World, so it must not be copied or moved; the
  // peer keeps it on the heap.
  LV2_URID_Map map{&urids, map_uri};
  LV2_URID_Unmap unmap{&urids, unmap_uri};
  std::int32_t min_block = 1, max_block = 0, nominal_block = 0;
  float rate = 0.0f;
  std::vector<LV2_Options_Option> options;
  LV2_Feature map_feature{LV2_URID__map, &map};
  LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
  LV2_Feature options_feature{LV2_OPTIONS__options, nullptr};
  LV2_Feature bounded_feature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  Worker worker;
  LV2_Worker_Schedule schedule_data{&worker, schedule};
  LV2_Feature worker_feature{LV2_WORKER__schedule, &schedule_data};
  const LV2_Feature* features[6] = {};
  LV2_URID atom_sequence = 0, atom_chunk = 0;

  ~World() {
    if (world != nullptr) lilv_world_free(world);
  }
};

// The body runs before the members are destroyed, so the instance goes while the lilv world,
// features and buffers still exist. active_ is false when open gave up after instantiating, and
// then there is nothing to deactivate.
Lv2Peer::~Lv2Peer() {
  if (instance_ != nullptr) {
    auto* inst = static_cast<LilvInstance*>(instance_);
    if (active_) lilv_instance_deactivate(inst);
    lilv_instance_free(inst);
  }
}

std::unique_ptr<Lv2Peer> Lv2Peer::open(const std::string& uri, const PeerControls& controls, double rate,
                                       std::size_t max_block, std::string& error) {
  std::unique_ptr<Lv2Peer> peer(new Lv2Peer());
  peer->world_ = std::make_unique<World>();
  World& w = *peer->world_;
  w.world = lilv_world_new();
  lilv_world_load_all(w.world);
  LilvNode* uri_node = lilv_new_uri(w.world, uri.c_str());
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri_node);
  lilv_node_free(uri_node);
  if (plugin == nullptr) {
    error = "not installed (scripts/bench-peers installs the peers)";
    return nullptr;
  }
  w.max_block = w.nominal_block = static_cast<std::int32_t>(max_block);
  w.rate = static_cast<float>(rate);
  const LV2_URID atom_int = w.urids.map(LV2_ATOM__Int), atom_float = w.urids.map(LV2_ATOM__Float);
  w.options = {{LV2_OPTIONS_INSTANCE, 0, w.urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t),
                atom_int, &w.min_block},
               {LV2_OPTIONS_INSTANCE, 0, w.urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                atom_int, &w.max_block},
               {LV2_OPTIONS_INSTANCE, 0, w.urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t),
                atom_int, &w.nominal_block},
               {LV2_OPTIONS_INSTANCE, 0, w.urids.map("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                sizeof(float), atom_float, &w.rate},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  // Taken once the list is complete, since filling the vector can move its storage.
  w.options_feature.data = w.options.data();
  w.features[0] = &w.map_feature;
  w.features[1] = &w.unmap_feature;
  w.features[2] = &w.options_feature;
  w.features[3] = &w.bounded_feature;
  w.features[4] = &w.worker_feature;
  w.features[5] = nullptr;
  w.atom_sequence = w.urids.map(LV2_ATOM__Sequence);
  w.atom_chunk = w.urids.map(LV2_ATOM__Chunk);

  // Checked before instantiating, so that the error can name the feature that is not on offer.
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  LILV_FOREACH(nodes, i, required) {
    const char* f = lilv_node_as_uri(lilv_nodes_get(required, i));
    bool given = false;
    for (const LV2_Feature* g : w.features) given = given || (g != nullptr && std::strcmp(g->URI, f) == 0);
    if (!given) {
      error = std::string("needs the feature ") + f;
      lilv_nodes_free(required);
      return nullptr;
    }
  }
  lilv_nodes_free(required);

  LilvInstance* inst = lilv_plugin_instantiate(plugin, rate, w.features);
  if (inst == nullptr) {
    error = "did not instantiate";
    return nullptr;
  }
  peer->instance_ = inst;
  w.worker.handle = lilv_instance_get_handle(inst);
  w.worker.iface =
      static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(inst, LV2_WORKER__interface));

  LilvNode* input_class = lilv_new_uri(w.world, LV2_CORE__InputPort);
  LilvNode* audio_class = lilv_new_uri(w.world, LV2_CORE__AudioPort);
  LilvNode* control_class = lilv_new_uri(w.world, LV2_CORE__ControlPort);
  LilvNode* cv_class = lilv_new_uri(w.world, LV2_CORE__CVPort);
  LilvNode* atom_class = lilv_new_uri(w.world, LV2_ATOM__AtomPort);
  const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
  // Buffers first, so that their addresses stay put while the ports are connected.
  std::size_t audio_in = 0, audio_out = 0, atoms = 0, other = 0;
  // First pass: only count the ports of each kind. Control ports need no count, as controls_ gets
  // a slot for every port.
  for (std::uint32_t k = 0; k < ports; ++k) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, k);
    const bool in = lilv_port_is_a(plugin, port, input_class);
    if (lilv_port_is_a(plugin, port, audio_class)) {
      (in ? audio_in : audio_out)++;
    } else if (lilv_port_is_a(plugin, port, atom_class)) {
      ++atoms;
    } else if (lilv_port_is_a(plugin, port, cv_class)) {
      ++other;
    }
  }
  peer->in_.assign(audio_in, std::vector<float>(max_block, 0.0f));
  peer->out_.assign(audio_out, std::vector<float>(max_block, 0.0f));
  peer->atoms_.assign(atoms, std::vector<std::uint64_t>(kAtomBytes / 8, 0));
  // Only there to give CV ports something to connect to; a plug-in that has them is refused below,
  // before any run.
  std::vector<std::vector<float>> cv(other, std::vector<float>(max_block, 0.0f));
  // Indexed by port number, so the slots of other kinds of port go unused. The size is final here,
  // as the plug-in keeps the slots' addresses.
  peer->controls_.assign(ports, 0.0f);
  std::size_t used = 0;
  // The counters start again as indices into the buffers, in the same port order as the first
  // pass.
  audio_in = audio_out = atoms = other = 0;
  for (std::uint32_t k = 0; k < ports; ++k) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, k);
    const bool in = lilv_port_is_a(plugin, port, input_class);
    const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    if (lilv_port_is_a(plugin, port, audio_class)) {
      lilv_instance_connect_port(inst, k, in ? peer->in_[audio_in++].data() : peer->out_[audio_out++].data());
    } else if (lilv_port_is_a(plugin, port, atom_class)) {
      std::vector<std::uint64_t>& buffer = peer->atoms_[atoms++];
      peer->atom_out_.push_back(!in);
      lilv_instance_connect_port(inst, k, buffer.data());
    } else if (lilv_port_is_a(plugin, port, control_class)) {
      float& value = peer->controls_[k];
      if (in) {
        LilvNode* def = nullptr;
        lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
        // A port that states no default starts at 0; a value from the table then replaces either.
        value = def != nullptr ? lilv_node_as_float(def) : 0.0f;
        lilv_node_free(def);
        const auto set = controls.values.find(symbol);
        if (set != controls.values.end()) {
          value = set->second;
          ++used;
        }
      }
      lilv_instance_connect_port(inst, k, &value);
    } else if (lilv_port_is_a(plugin, port, cv_class)) {
      lilv_instance_connect_port(inst, k, cv[other++].data());
    } else {
      lilv_instance_connect_port(inst, k, nullptr);
    }
  }
  for (LilvNode* n : {input_class, audio_class, control_class, cv_class, atom_class}) lilv_node_free(n);
  if (!cv.empty()) {
    error = "has CV ports";
    return nullptr;
  }
  // used counts only input controls found by symbol. With 64 values set and one that names no
  // input control, used is 63 and the peer is refused rather than timed with other settings.
  if (used != controls.values.size()) {
    error = "lacks a control the table sets";
    return nullptr;
  }
  peer->reset_atoms();
  // Activated last, with the ports connected; from here on the destructor has to deactivate first.
  lilv_instance_activate(inst);
  peer->active_ = true;
  return peer;
}

// Inputs: an empty event sequence; outputs: their whole room, as a host gives them.
void Lv2Peer::reset_atoms() {
  // Needed before each run because the plug-in overwrites an output's header with the size it
  // wrote, which would otherwise pass for the room in the next block.
  for (std::size_t k = 0; k < atoms_.size(); ++k) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atoms_[k].data());
    if (atom_out_[k]) {
      seq->atom.type = world_->atom_chunk;
      // 8192 - 8 = 8184 bytes, as atom.size leaves out the atom's own header.
      seq->atom.size = static_cast<std::uint32_t>(kAtomBytes - sizeof(LV2_Atom));
    } else {
      seq->atom.type = world_->atom_sequence;
      // A size of just the body header means that no events follow.
      seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
      seq->body.unit = 0;
      seq->body.pad = 0;
    }
  }
}

// frames must not exceed the max_block given to open, which is the length of the audio buffers.
// Fill the inputs first; the outputs hold the block until the next run.
void Lv2Peer::run(std::size_t frames) {
  reset_atoms();
  lilv_instance_run(static_cast<LilvInstance*>(instance_), static_cast<std::uint32_t>(frames));
  Worker& worker = world_->worker;
  if (worker.responses.empty() || worker.iface == nullptr) return;
  for (const std::vector<char>& r : worker.responses) {
    if (worker.iface->work_response != nullptr) {
      worker.iface->work_response(worker.handle, static_cast<std::uint32_t>(r.size()), r.data());
    }
  }
  // Emptied before end_run, so that no answer is delivered twice; answers to a job scheduled in
  // end_run wait for the next run.
  worker.responses.clear();
  if (worker.iface->end_run != nullptr) worker.iface->end_run(worker.handle);
}

}  // namespace brovane::peers

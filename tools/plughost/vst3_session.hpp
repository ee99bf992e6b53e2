#pragma once
// plughost's VST3 side: one instance of a bundle's first class driven as a host does
// (initialize with a host context, set-up, buses, activation, blocks of audio with
// parameter points), through the bundle's exported factory only.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/vst3/host_kit.hpp"

namespace brovane::plughost {

struct Vst3Point {
  std::int64_t frame;  // from the start of the render
  vst3::ParamID id;
  double normalized;
};

class Vst3Session {
 public:
  // The module stays loaded for the session. `class_index` picks the class.
  static std::variant<std::unique_ptr<Vst3Session>, std::string> open(const std::string& bundle,
                                                                       int class_index = 0);
  ~Vst3Session();

  vst3::IPluginFactory* factory() const { return module_.factory(); }
  // A new instance (initialized, handler set); false when the class makes none.
  bool create();
  void destroy();
  // setupProcessing, key bus activation and setActive(true) + setProcessing(true).
  bool activate(double rate, int max_block, bool key_bus_active, bool offline = false);
  void deactivate();
  // Runs `frames` frames (at most the max block) from in/key into out, with the points
  // whose frames fall in [at, at + frames) placed at their offsets.
  vst3::tresult run_block(const std::vector<const float*>& in, const std::vector<const float*>& key,
                          const std::vector<float*>& out, int frames, std::int64_t at,
                          const std::vector<Vst3Point>& points);
  // Finds a parameter by id or title.
  std::optional<vst3::ParameterInfo> find_param(const std::string& id_or_title);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  vst3::host::ComponentHandler handler;
  vst3::host::ManualRunLoop run_loop;
  vst3::host::HostContext context{&run_loop};
  vst3::host::ParameterChanges changes_in, changes_out;
  vst3::host::EventList events_in, events_out;
  vst3::PClassInfo2 class_info{};
  double rate = 48000.0;

 private:
  explicit Vst3Session(vst3::host::Module module) : module_(std::move(module)) {}
  vst3::host::Module module_;
  int class_index_ = 0;
  bool active_ = false;
  std::vector<float> key_silence_;
};

// Parses "id=value" (value normalized 0..1, or a text when it does not read as a
// number) into a point at `frame`; "frame:id=value" carries its own frame.
std::optional<Vst3Point> parse_vst3_point(Vst3Session& s, const std::string& text, std::string& error);

}  // namespace brovane::plughost

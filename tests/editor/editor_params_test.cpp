// The editor's parameter access as panels use it: reads, the settling of written values,
// the events queued for each kind of write, the end-of-drag rule, a full editor-to-audio
// ring, and a batch longer than the ring measured at the processor and at the host.
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "clap-plugins/rt.hpp"
#include "engine/builtin_spec.hpp"
#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {
namespace {

std::vector<int> drain_kinds(PluginInstance& st) {
  std::vector<int> kinds;
  while (auto e = st.ui_events_out.pop()) kinds.push_back(e->kind);
  return kinds;
}

std::vector<UiEvent> drain(PluginInstance& st) {
  std::vector<UiEvent> out;
  while (auto e = st.ui_events_out.pop()) out.push_back(*e);
  return out;
}

// A headless editor of a device and a panel context for calls outside a frame.
struct ParamRig {
  explicit ParamRig(const char* device) : inst(device, host.clap()), state(headless_editor(inst)) {}
  EditorPanelContext surface() {
    frame = std::make_unique<EditorFrameContext>(EditorFrameContext{inst.state(), state, nullptr, 0.0});
    return EditorPanelContext(*frame);
  }
  PluginInstance& st() { return inst.state(); }

  GuiHost host;
  Instance inst;
  EditorState& state;
  std::unique_ptr<EditorFrameContext> frame;
};

TEST(EditorParams, ReadsTheSharedValueElseTheTableDefaultElseZero) {
  ParamRig rig("compressor");
  EditorPanelContext editor = rig.surface();
  rig.st().shared->set_value(rig.inst.index_of("ratio"), 7.0);
  EXPECT_EQ(editor.get_param("ratio"), 7.0);
  EXPECT_EQ(editor.get_param("no_such_param"), 0.0);
  // The host-only sidechain switch is read, but it is no row of the device's table.
  rig.st().shared->set_value(rig.inst.index_of("sc_external"), 1.0);
  EXPECT_EQ(editor.get_param("sc_external"), 1.0);
  EXPECT_FALSE(find_param_spec(rig.st(), "sc_external"));
  const auto spec = find_param_spec(rig.st(), "ratio");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->first, "ratio");
  EXPECT_EQ(spec->second, 7.0);
  EXPECT_EQ(editor.plugin_id(), "compressor");
}

TEST(EditorParams, WrittenValuesAreSettledStoredAndQueuedAlike) {
  struct Case {
    const char* device;
    const char* id;
    double value;
    double stored;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"compressor", "threshold_db", nan, -18.0},   // the default
      {"compressor", "threshold_db", inf, -18.0},
      {"compressor", "threshold_db", -500.0, -60.0},  // clamped
      {"compressor", "key_listen", 0.5, 1.0},        // a switch: halves away from zero
      {"glorn", "transpose", 2.5, 3.0},              // stepped
      {"glorn", "transpose", -2.5, -3.0},
      {"glorn", "transpose", -2.4, -2.0},
      {"fet", "ratio", 5.0, 4.0},                    // the device's own steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.id + " " + std::to_string(c.value));
    ParamRig rig(c.device);
    EditorPanelContext editor = rig.surface();
    edit_param(editor, c.id, c.value, false);
    EXPECT_EQ(editor.get_param(c.id), c.stored);
    const std::vector<UiEvent> events = drain(rig.st());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, static_cast<int>(UiEventKind::Value));
    EXPECT_EQ(events[1].value, c.stored);
    EXPECT_TRUE(rig.state.params.flush_wanted);
  }
}

TEST(EditorParams, EachKindOfWriteQueuesItsGestureEvents) {
  enum Step { OneShot, Drag, Begin, End, Unknown };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> kinds;  // 0 begin, 1 value, 2 end
    bool left_open;
  };
  const Case cases[] = {
      {"two one-shot edits", {OneShot, OneShot}, {0, 1, 2, 0, 1, 2}, false},
      {"begin twice", {Begin, Begin}, {0}, true},
      {"end without begin", {End}, {}, false},
      {"a drag write stays open", {Drag, Drag}, {0, 1, 1}, true},
      {"a drag closed by its end", {Drag, End}, {0, 1, 2}, false},
      {"a one-shot inside an open gesture", {Begin, OneShot, End}, {0, 1, 2}, false},
      {"unknown ids queue nothing", {Unknown}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamRig rig("compressor");
    EditorPanelContext editor = rig.surface();
    double v = -20.0;
    for (Step s : c.steps) {
      switch (s) {
        case OneShot: edit_param(editor, "threshold_db", v -= 1.0, false); break;
        case Drag: edit_param(editor, "threshold_db", v -= 1.0, true); break;
        case Begin: editor.begin_param_gesture("threshold_db"); break;
        case End: editor.end_param_gesture("threshold_db"); break;
        case Unknown:
          edit_param(editor, "nope", 1.0, false);
          editor.begin_param_gesture("nope");
          break;
      }
    }
    EXPECT_EQ(drain_kinds(rig.st()), c.kinds);
    EXPECT_EQ(!rig.state.params.open_gestures.empty(), c.left_open);
  }
}

TEST(EditorParams, AGestureLeftOpenClosesAtTheFirstFrameWithoutAButtonHeld) {
  ParamRig rig("compressor");
  bool write = true;
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui&, const Rect&, PanelSnapshot*) {
    if (write) edit_param(editor, "mix", 0.5, true);
    write = false;
  });
  namespace in = platform::input;
  rig.state.input_events.push_back(in::Button{platform::PointerButton::primary, true, 10, 10, {}});
  const int flushes = rig.host.flush_requests;
  headless_frame(rig.state);
  EXPECT_EQ(drain_kinds(rig.st()), (std::vector<int>{0, 1}));  // held: still open
  EXPECT_EQ(rig.host.flush_requests, flushes + 1);
  headless_frame(rig.state);
  EXPECT_TRUE(drain_kinds(rig.st()).empty());
  rig.state.input_events.push_back(in::Button{platform::PointerButton::primary, false, 10, 10, {}});
  headless_frame(rig.state);
  EXPECT_EQ(drain_kinds(rig.st()), (std::vector<int>{2}));
  EXPECT_TRUE(rig.state.params.open_gestures.empty());
  EXPECT_EQ(rig.host.flush_requests, flushes + 2);
  headless_frame(rig.state);  // nothing queued: no flush asked for
  EXPECT_EQ(rig.host.flush_requests, flushes + 2);
}

TEST(EditorParams, AShortRingQueuesNoHalfChangeAndNeverLosesAGestureEnd) {
  ParamRig rig("compressor");
  PluginInstance& st = rig.st();
  EditorPanelContext editor = rig.surface();
  const std::uint32_t mix = rig.inst.index_of("mix");
  // Leave room for two events only.
  while (st.ui_events_in.free_space() > 2) ASSERT_FALSE(st.ui_events_in.push(UiEvent::note_off(1)));

  edit_param(editor, "mix", 0.25, false);  // needs three
  EXPECT_EQ(editor.get_param("mix"), 0.25);  // stored all the same
  EXPECT_EQ(st.ui_events_in.free_space(), 2u);
  EXPECT_TRUE(st.shared->has_flag(RESYNC_PARAMS));
  st.shared->clear_flag(RESYNC_PARAMS);

  edit_param(editor, "mix", 0.3, true);  // a drag starts: begin and value fit
  EXPECT_EQ(st.ui_events_in.free_space(), 0u);
  editor.end_param_gesture("mix");       // no room: the end waits
  ASSERT_EQ(st.ui_events_waiting.size(), 1u);
  EXPECT_EQ(st.ui_events_waiting[0].kind, static_cast<int>(UiEventKind::GestureEnd));
  edit_param(editor, "ratio", 3.0, false);  // nothing overtakes the waiting end
  EXPECT_TRUE(st.shared->has_flag(RESYNC_PARAMS));

  // The audio side empties the ring; the next frame sends the end first.
  std::vector<UiEvent> drained = drain(st);
  ASSERT_EQ(drained.size(), st.ui_events_in.capacity());
  EXPECT_EQ(drained[drained.size() - 2].kind, static_cast<int>(UiEventKind::GestureBegin));
  headless_frame(rig.state);
  const std::vector<UiEvent> after = drain(st);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].kind, static_cast<int>(UiEventKind::GestureEnd));
  EXPECT_EQ(after[0].param_index, mix);
  EXPECT_TRUE(st.ui_events_waiting.empty());

  // A gesture whose begin found no room sends no end; its first value that fits does.
  while (st.ui_events_in.free_space() > 0) ASSERT_FALSE(st.ui_events_in.push(UiEvent::note_off(1)));
  editor.begin_param_gesture("mix");
  editor.end_param_gesture("mix");
  EXPECT_TRUE(st.ui_events_waiting.empty());
  editor.begin_param_gesture("mix");
  drain(st);
  edit_param(editor, "mix", 0.6, true);
  editor.end_param_gesture("mix");
  EXPECT_EQ(drain_kinds(st), (std::vector<int>{0, 1, 2}));
}

TEST(EditorParams, ClosingTheEditorEndsEveryGestureAndReleasesPendingNotes) {
  {
    // A drag on two knobs and an audition still sounding when the host closes the editor.
    ParamRig rig("compressor");
    PluginInstance& st = rig.st();
    EditorPanelContext editor = rig.surface();
    edit_param(editor, "mix", 0.4, true);
    edit_param(editor, "ratio", 3.0, true);
    editor.run_command("thrumel_audition", {{"pad", 38}});
    drain(st);
    const int flushes = rig.host.flush_requests;
    gui_of(rig.inst)->destroy(rig.inst.get());
    const std::vector<UiEvent> events = drain(st);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, static_cast<int>(UiEventKind::GestureEnd));
    EXPECT_EQ(events[0].param_index, rig.inst.index_of("ratio"));  // the last opened first
    EXPECT_EQ(events[1].kind, static_cast<int>(UiEventKind::GestureEnd));
    EXPECT_EQ(events[1].param_index, rig.inst.index_of("mix"));
    EXPECT_EQ(events[2].kind, static_cast<int>(UiEventKind::NoteOff));
    EXPECT_EQ(events[2].key, 38);
    EXPECT_GT(rig.host.flush_requests, flushes);
  }
  {
    // A gesture end that found the ring full, and the audio side has made room since.
    ParamRig rig("compressor");
    PluginInstance& st = rig.st();
    EditorPanelContext editor = rig.surface();
    while (st.ui_events_in.free_space() > 2) ASSERT_FALSE(st.ui_events_in.push(UiEvent::note_off(1)));
    edit_param(editor, "mix", 0.3, true);
    editor.end_param_gesture("mix");
    ASSERT_EQ(st.ui_events_waiting.size(), 1u);
    drain(st);
    const int flushes = rig.host.flush_requests;
    gui_of(rig.inst)->destroy(rig.inst.get());
    const std::vector<UiEvent> events = drain(st);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, static_cast<int>(UiEventKind::GestureEnd));
    EXPECT_EQ(events[0].param_index, rig.inst.index_of("mix"));
    EXPECT_GT(rig.host.flush_requests, flushes);
  }
  {
    // The ring is full at the moment of closing: the gesture end and the note-off wait in
    // the instance, in order, until the audio side has read the ring and the main-thread
    // callback comes.
    ParamRig rig("compressor");
    PluginInstance& st = rig.st();
    EditorPanelContext editor = rig.surface();
    edit_param(editor, "mix", 0.4, true);
    editor.run_command("thrumel_audition", {{"pad", 38}});
    drain(st);
    while (!st.ui_events_in.push(UiEvent::note_off(1))) {
    }
    gui_of(rig.inst)->destroy(rig.inst.get());
    ASSERT_EQ(st.ui_events_waiting.size(), 2u);

    const auto* params = rig.inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const int callbacks = rig.host.callback_requests;
    params->flush(rig.inst.get(), nullptr, nullptr);  // the audio side reads the ring
    EXPECT_GT(rig.host.callback_requests, callbacks);
    rig.inst->on_main_thread(rig.inst.get());
    EXPECT_TRUE(st.ui_events_waiting.empty());
    const std::vector<UiEvent> events = drain(st);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, static_cast<int>(UiEventKind::GestureEnd));
    EXPECT_EQ(events[0].param_index, rig.inst.index_of("mix"));
    EXPECT_EQ(events[1].kind, static_cast<int>(UiEventKind::NoteOff));
    EXPECT_EQ(events[1].key, 38);
    // Nothing waits any more: further reads of the ring ask for no callback.
    const int settled = rig.host.callback_requests;
    params->flush(rig.inst.get(), nullptr, nullptr);
    EXPECT_EQ(rig.host.callback_requests, settled);
  }
}

TEST(EditorParams, ASecondEditorQueuesBehindWhatTheFirstLeftWaiting) {
  // The first editor closes mid-drag with an audition sounding and the ring full, so its
  // gesture end and note-off wait. The audio side reads the ring, and before the
  // main-thread callback comes a second editor drags the same knob and auditions the
  // same pad. Read as the audio side reads them (and passes the gestures to the host),
  // each parameter's gestures are well nested and the old note-off comes before the
  // new note-on.
  ParamRig rig("compressor");
  PluginInstance& st = rig.st();
  std::vector<UiEvent> seen;
  auto read_ring = [&] {
    while (auto e = st.ui_events_out.pop()) {
      if (!(e->kind == static_cast<int>(UiEventKind::NoteOff) && e->key == 1)) seen.push_back(*e);
    }
  };
  {
    EditorPanelContext first = rig.surface();
    edit_param(first, "mix", 0.4, true);
    edit_param(first, "ratio", 3.0, false);
    first.run_command("thrumel_audition", {{"pad", 38}});
  }
  while (!st.ui_events_in.push(UiEvent::note_off(1))) {
  }
  gui_of(rig.inst)->destroy(rig.inst.get());
  ASSERT_EQ(st.ui_events_waiting.size(), 2u);
  read_ring();

  EditorState& second = headless_editor(rig.inst);
  EditorFrameContext frame{st, second, nullptr, 0.0};
  EditorPanelContext editor(frame);
  edit_param(editor, "mix", 0.6, true);
  editor.run_command("thrumel_audition", {{"pad", 38}});
  edit_param(editor, "mix", 0.7, true);
  edit_param(editor, "ratio", 4.0, false);
  editor.end_param_gesture("mix");
  for (int i = 0; i < 4; ++i) {  // main-thread callbacks, each followed by a read
    rig.inst->on_main_thread(rig.inst.get());
    read_ring();
  }
  ASSERT_TRUE(st.ui_events_waiting.empty());

  std::map<std::uint32_t, int> open;
  std::vector<int> key_38;
  for (const UiEvent& e : seen) {
    if (e.kind == static_cast<int>(UiEventKind::GestureBegin)) {
      EXPECT_EQ(open[e.param_index]++, 0) << "a second begin on " << e.param_index << " before its end";
    } else if (e.kind == static_cast<int>(UiEventKind::GestureEnd)) {
      EXPECT_EQ(open[e.param_index]--, 1) << "an end on " << e.param_index << " without a begin";
    } else if (e.key == 38) {
      key_38.push_back(e.kind);
    }
  }
  for (const auto& [index, depth] : open) EXPECT_EQ(depth, 0) << index;
  const int on = static_cast<int>(UiEventKind::NoteOn), off = static_cast<int>(UiEventKind::NoteOff);
  EXPECT_EQ(key_38, (std::vector<int>{on, off, on}));  // the new note still sounds
  EXPECT_EQ(editor.get_param("mix"), 0.7);
  EXPECT_EQ(editor.get_param("ratio"), 4.0);
}

// Keeps the value of every row as the processor was last told it.
class TrackingProcessor final : public Processor {
 public:
  explicit TrackingProcessor(const BuiltinSpec& spec) : spec_(spec), values(spec.params.size(), 0.0) {}
  void prepare(float, std::uint32_t) override {}
  void reset() override {}
  std::shared_ptr<MeterTap> meter_tap() override { return nullptr; }
  void set_params(const ParamMap& params) override {
    for (std::size_t i = 0; i < spec_.params.size(); ++i) {
      const auto it = params.find(spec_.params[i].id);
      if (it != params.end()) values[i] = it->second;
    }
  }
  bool set_param(std::uint64_t index, double value) override {
    if (index >= values.size()) return false;
    values[index] = value;
    return true;
  }
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext&) override {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
  const BuiltinSpec& spec_;
  std::vector<double> values;
};

TrackingProcessor* g_tracking = nullptr;

std::unique_ptr<Processor> make_tracking(std::string_view id) {
  if (id != "zarv") return nullptr;
  auto p = std::make_unique<TrackingProcessor>(*find_builtin_spec("zarv"));
  g_tracking = p.get();
  return p;
}

TEST(EditorParams, ABatchLongerThanTheRingKeepsProcessorHostAndPanelInStep) {
  DeviceHooks hooks;
  hooks.create_processor = &make_tracking;
  set_device_hooks_for_testing(&hooks);
  {
    ParamRig rig("zarv");
    PluginInstance& st = rig.st();
    ASSERT_TRUE(rig.inst->activate(rig.inst.get(), 48000.0, 1, 1024));
    ASSERT_NE(g_tracking, nullptr);
    const auto& params = st.params.params;
    ASSERT_GE(params.size(), 495u);

    std::vector<double> before;
    for (std::size_t i = 0; i < params.size(); ++i) before.push_back(st.shared->value(i));
    // Every row moved to a point inside its range: three events each, far more than the ring.
    std::vector<ParamEdit> edits;
    for (const ClapParam& p : params) {
      if (!p.engine_index) continue;
      edits.push_back({p.id, p.min + (p.max - p.min) * 0.37});
    }
    ASSERT_EQ(edits.size(), 495u);
    EditorPanelContext editor = rig.surface();
    editor.edit_params(edits, false);

    // The host processes (and serves the main-thread callbacks it is asked for).
    PortBuffers io(256);
    OutputEvents out;
    for (int block = 0; block < 6; ++block) {
      const clap_process_t p = io.process(256, 0, nullptr, out.clap());
      ASSERT_EQ(rig.inst->process(rig.inst.get(), &p), CLAP_PROCESS_CONTINUE);
      if (rig.host.callback_requests.exchange(0) > 0) rig.inst->on_main_thread(rig.inst.get());
    }

    // What the host knows: the values it had, then every value event in order.
    std::map<clap_id, double> host_values;
    for (std::size_t i = 0; i < params.size(); ++i) host_values[params[i].clap_id] = before[i];
    std::map<clap_id, int> open;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto& h = out.header(i);
      if (h.type == CLAP_EVENT_PARAM_VALUE) {
        const auto& v = out.as<clap_event_param_value_t>(i);
        host_values[v.param_id] = v.value;
      } else if (h.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
        open[out.as<clap_event_param_gesture_t>(i).param_id]++;
      } else if (h.type == CLAP_EVENT_PARAM_GESTURE_END) {
        open[out.as<clap_event_param_gesture_t>(i).param_id]--;
      }
    }
    int out_of_step = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (!params[i].engine_index) continue;
      const double shared = st.shared->value(i);
      EXPECT_EQ(shared, get_param(st, params[i].id));
      if (g_tracking->values[*params[i].engine_index] != shared) ++out_of_step;
      if (host_values[params[i].clap_id] != shared) ++out_of_step;
    }
    EXPECT_EQ(out_of_step, 0);
    for (const auto& [id, balance] : open) EXPECT_EQ(balance, 0) << id;
    rig.inst->deactivate(rig.inst.get());
  }
  set_device_hooks_for_testing(nullptr);
  g_tracking = nullptr;
}

}  // namespace
}  // namespace brovane::testing

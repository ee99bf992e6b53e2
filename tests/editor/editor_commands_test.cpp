// The command runners and the frame's bookkeeping, on a headless editor with a test
// panel that runs commands inside its frame: auditions and their note-offs, unknown,
// failing and state-changing commands run at once or on their own thread, replies by
// tag, the status line's life, unclaimed dropped files, the credit link and the file
// dialog.
#include <pthread.h>

#include <thread>

#include "clap-plugins/gui/commands.hpp"
#include "clap-plugins/slots.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/child_process_support.hpp"

namespace brovane::testing {
namespace {

using namespace std::chrono_literals;

// A headless editor whose test panel runs the action it is given in the next frame.
struct CommandRig {
  // Members are built in declaration order: the panel is installed before the editor exists, and
  // the callbacks it reaches through this are declared ahead of it. On the way out the instance
  // goes before its host and the panel, so keep that order.
  explicit CommandRig(const char* device = "compressor")
      : panel([this](EditorPanelContext& editor, Ui& ui, const Rect&, PanelSnapshot* snapshot) {
          // A frame without a snapshot leaves the last seen text in place instead of clearing it.
          if (snapshot) seen_state = snapshot->state_text;
          if (action) std::exchange(action, nullptr)(editor);
          if (each_frame) each_frame(editor, ui);
        }),
        inst(device, host.clap()),
        state(headless_editor(inst)) {}

  // Called without an argument it empties action, so the frame runs the editor's own bookkeeping
  // and no command.
  void frame(std::function<void(EditorPanelContext&)> a = nullptr) {
    action = std::move(a);
    headless_frame(state);
  }
  // Frames until the reply of `tag` has been filed (command threads take a moment).
  bool wait_for_reply(std::string_view tag) {
    // Only looks at the reply and leaves it filed, so a test can still read it from the state or
    // take it with take_reply.
    return wait_until([&] { return state.replies.count(std::string(tag)) > 0; }, [&] { frame(); });
  }
  PluginInstance& st() { return inst.state(); }

  std::function<void(EditorPanelContext&)> action;
  std::function<void(EditorPanelContext&, Ui&)> each_frame;
  std::optional<std::string> seen_state;
  ScopedTestPanel panel;
  GuiHost host;
  Instance inst;
  // Refers into the editor that inst owns, so it must not be used once the gui has been destroyed.
  EditorState& state;
};

// Stand-in handlers for one test.
struct ScopedCommands {
  // The handler is one global slot and the destructor sets it to null, not to an earlier handler,
  // so two of these must not be nested.
  explicit ScopedCommands(TestCommandHandler h) { set_test_command_handler(std::move(h)); }
  ~ScopedCommands() { set_test_command_handler(nullptr); }
};

// Answers the test_ commands and returns nullopt for other names, which leaves them unknown to the
// runner. Run asynchronously it executes on the command's thread, so it touches nothing but its
// arguments and the snapshot.
std::optional<CommandReply> test_commands(std::string_view name, const nlohmann::json& args,
                                         PanelSnapshot& snapshot) {
  if (name == "test_fail") {
    // Edits the snapshot before failing, so a test can show that a failed command's edits are
    // dropped: neither 0.1 nor "broken" may reach the instance.
    snapshot.params["mix"] = 0.1;
    snapshot.state_text = "broken";
    return CommandReply::failure("the test command failed");
  }
  if (name == "test_load") {
    snapshot.params["mix"] = args.value("mix", 0.5);
    snapshot.state_text = args.value("state", std::string("loaded"));
    return CommandReply::success({{"loaded", true}});
  }
  if (name == "test_slow") {
    // Blocks the calling thread, so the tests start it with run_command_async; run at once it
    // would hold up the frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(args.value("ms", 0)));
    return CommandReply::success(args.value("answer", 0));
  }
  if (name == "test_thread") {
    // Linux limits a thread name to 16 bytes with its terminator, so this buffer holds the longest
    // one.
    char thread_name[16] = {};
    pthread_getname_np(pthread_self(), thread_name, sizeof thread_name);
    return CommandReply::success(std::string(thread_name));
  }
  return std::nullopt;
}

TEST(EditorCommands, AuditionsPlayANoteAndScheduleItsRelease) {
  struct Case {
    const char* name;
    nlohmann::json args;
    std::optional<std::pair<int, int>> note;  // key, velocity
  };
  // Keys and velocities are clamped: note 200 becomes 127, velocity 0 becomes 1 and 300 becomes
  // 127. A pad that is negative or not an integer, such as -1 or 38.0, falls back to key 60, and a
  // missing velocity to 110.
  const Case cases[] = {
      {"thrumel_audition", {{"pad", 38}}, std::pair{38, 110}},
      {"thrumel_audition", {{"note", 200}, {"velocity", 0}}, std::pair{127, 1}},
      {"thrumel_audition", {{"note", 64}, {"velocity", 300}}, std::pair{64, 127}},
      {"thrumel_audition", {{"pad", -1}}, std::pair{60, 110}},
      {"thrumel_audition", {{"pad", 38.0}}, std::pair{60, 110}},
      {"zarv_audition", nlohmann::json::object(), std::pair{60, 110}},
      {"snib_audition", {{"slice", 3}}, std::nullopt},  // nothing the slicer can resolve
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    CommandRig rig;
    // Creating the editor may already have asked the host to process, so the check below compares
    // with this count instead of with zero.
    const int processes = rig.host.process_requests;
    rig.frame([&](EditorPanelContext& e) { e.run_command(c.name, c.args); });
    // Drains the ring completely, so a surplus event would fail the count below.
    std::vector<UiEvent> events;
    while (auto e = rig.st().ui_events_out.pop()) events.push_back(*e);
    // A slice that cannot be resolved is passed over silently: no note, no scheduled release and
    // no message on the status line.
    if (!c.note) {
      EXPECT_TRUE(events.empty());
      EXPECT_TRUE(rig.state.note_offs.empty());
      EXPECT_FALSE(rig.state.status);
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, static_cast<int>(UiEventKind::NoteOn));
    EXPECT_EQ(events[0].key, c.note->first);
    EXPECT_EQ(events[0].velocity, c.note->second);
    ASSERT_EQ(rig.state.note_offs.size(), 1u);
    EXPECT_EQ(rig.state.note_offs[0].key, c.note->first);
    EXPECT_GT(rig.host.process_requests, processes);
    EXPECT_GE(rig.host.flush_requests, 1);
  }
}

// The slicer's audition plays the slice's pad note for the slice's own length.
TEST(EditorCommands, SnibAuditionPlaysTheSliceForItsLength) {
  struct Case {
    nlohmann::json args;
    int key;
    int velocity;
    double seconds;
  };
  // Slice 1 runs from 9 to 9.25, so it sounds for 0.25 s on key 36 + 1 = 37. Slice 0 is 9 s long
  // but its release comes after 4 s, which shows the cap. The last case names no slice and takes
  // the length of the selected one, slice 1.
  const Case cases[] = {
      {{{"slice", 1}}, 37, 110, 0.25},
      {{{"slice", 0}, {"velocity", 0}}, 36, 1, 4.0},
      {{{"note", 64}, {"velocity", 90}}, 64, 90, 0.25},  // the selected slice's length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    CommandRig rig("snib");
    rig.st().pending_state = R"({"source":null,"from":"","how":"notes","slices":[{"s":0,"e":9},{"s":9,"e":9.25}]})";
    // The editor reads a new state text when the generation changes, so the frame after this has
    // to come before the slice is selected and auditioned.
    ++rig.st().state_generation;
    rig.frame();
    rig.frame([](EditorPanelContext& e) {
      const ParamEdit edit{"slice", 1.0};
      e.edit_params(std::span(&edit, 1), false);
    });
    // The command reads the clock somewhere between these two readings, so the release must fall
    // between before and after plus the length, however slow the frame is. The 1e-9 covers
    // rounding.
    const double before = rig.state.now();
    rig.frame([&](EditorPanelContext& e) { e.run_command("snib_audition", c.args); });
    const double after = rig.state.now();
    std::vector<UiEvent> events;
    while (auto e = rig.st().ui_events_out.pop()) {
      // The slice edit above may have left events of its own in the ring, so only note-ons are
      // counted.
      if (e->kind == static_cast<int>(UiEventKind::NoteOn)) events.push_back(*e);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, c.key);
    EXPECT_EQ(events[0].velocity, c.velocity);
    ASSERT_EQ(rig.state.note_offs.size(), 1u);
    EXPECT_GE(rig.state.note_offs[0].due, before + c.seconds - 1e-9);
    EXPECT_LE(rig.state.note_offs[0].due, after + c.seconds + 1e-9);
  }
}

TEST(EditorCommands, ANoteOffGoesOutWhenDueAndWaitsWhileTheRingIsFull) {
  CommandRig rig;
  rig.frame([](EditorPanelContext& e) { e.run_command("thrumel_audition", {{"pad", 38}}); });
  ASSERT_TRUE(rig.st().ui_events_out.pop());  // the note-on
  const double due = rig.state.note_offs.at(0).due;
  // Puts the editor's clock 0.05 s before the release. Plain assignment works because the offset
  // is still zero here; later steps add to it.
  rig.state.clock_offset = due - rig.state.now() - 0.05;
  rig.frame();
  EXPECT_FALSE(rig.st().ui_events_out.pop());  // not yet
  EXPECT_EQ(rig.state.note_offs.size(), 1u);

  // Due, but the ring is full: the note-off waits in order for room.
  while (rig.st().ui_events_in.free_space() > 0) {
    // A false result means the ring took the event, as it must while there is free space.
    ASSERT_FALSE(rig.st().ui_events_in.push(UiEvent::set_value(0, 0.0)));
  }
  // From 0.05 s before the release to 0.05 s after it.
  rig.state.clock_offset += 0.1;
  rig.frame();
  // The release has left the schedule for the waiting list, so it is neither lost nor sent a
  // second time while the ring has no room.
  EXPECT_TRUE(rig.state.note_offs.empty());
  EXPECT_EQ(rig.st().ui_events_waiting.size(), 1u);
  while (rig.st().ui_events_out.pop()) {
  }
  // With the ring drained above, this frame moves the waiting note-off into it, and the pop below
  // finds it first.
  rig.frame();
  EXPECT_TRUE(rig.st().ui_events_waiting.empty());
  const auto off = rig.st().ui_events_out.pop();
  ASSERT_TRUE(off);
  EXPECT_EQ(off->kind, static_cast<int>(UiEventKind::NoteOff));
  EXPECT_EQ(off->key, 38);
}

TEST(EditorCommands, ChordAuditionsNeedARunningChordTool) {
  CommandRig rig;
  // The default rig edits a compressor, so there is no chord tool to play the chord and the
  // command ends in an error on the status line.
  rig.frame([](EditorPanelContext& e) { e.run_command("tamrisk_audition", {{"chord", "Am"}}); });
  ASSERT_TRUE(rig.state.status);
  EXPECT_EQ(*rig.state.status, "Tamrisk is not running yet");
  EXPECT_TRUE(rig.state.status_is_error);
  EXPECT_FALSE(rig.st().ui_events_out.pop());
}

TEST(EditorCommands, ChordAuditionsReachTheRunningChordToolOfThisEditor) {
  CommandRig rig("tamrisk");
  // Without activation the tool would not count as running and both auditions below would be
  // refused.
  ASSERT_TRUE(rig.inst->activate(rig.inst.get(), 48000.0, 1, 1024));
  rig.frame();
  rig.frame([](EditorPanelContext& e) { e.run_command("tamrisk_audition", {{"chord", "Hzz"}}); });
  ASSERT_TRUE(rig.state.status);
  EXPECT_TRUE(rig.state.status_is_error);
  // Clears the error left by the unreadable chord, so an empty status below proves that the slot
  // audition raised none.
  rig.state.status.reset();
  rig.frame([](EditorPanelContext& e) { e.run_command("tamrisk_audition", {{"slot", 0}}); });
  EXPECT_FALSE(rig.state.status);
  brovane::testing::PortBuffers io{256};
  brovane::testing::InputEvents in;
  brovane::testing::OutputEvents out;
  const clap_process_t p = io.process(256, 0, in.clap(), out.clap());
  EXPECT_EQ(rig.inst->process(rig.inst.get(), &p), CLAP_PROCESS_CONTINUE);
  int ons = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The upper four bits of a MIDI status byte give the message and the lower four the channel,
    // so the mask counts note-ons on any channel: 0x93 becomes 0x90.
    if (out.header(i).type == CLAP_EVENT_MIDI && (out.as<clap_event_midi_t>(i).data[0] & 0xF0) == 0x90) ++ons;
  }
  EXPECT_EQ(ons, 5);
  rig.inst->deactivate(rig.inst.get());
}

TEST(EditorCommands, UnknownAndFailingCommandsChangeNothing) {
  ScopedCommands commands(test_commands);
  CommandRig rig;
  const double mix = get_param(rig.st(), "mix");
  const std::uint64_t generation = rig.st().state_generation;
  rig.frame([](EditorPanelContext& e) {
    // Sets a message first so that the check can tell silence from a cleared line: an unknown
    // command run at once leaves the status as it was.
    e.set_status("earlier", false);
    e.run_command("no_such_command", {{"x", 1}});
  });
  ASSERT_TRUE(rig.state.status);
  EXPECT_EQ(*rig.state.status, "earlier");
  EXPECT_FALSE(rig.state.status_is_error);

  rig.frame([](EditorPanelContext& e) { e.run_command("test_fail", nlohmann::json::object()); });
  EXPECT_EQ(*rig.state.status, "the test command failed");
  EXPECT_TRUE(rig.state.status_is_error);

  rig.frame([](EditorPanelContext& e) {
    // Unlike the direct call, an asynchronous one must answer under its tag, or a panel would wait
    // for ever. The two threads may finish in either order, so each tag is awaited.
    e.run_command_async("no_such_command", "t_unknown", nlohmann::json::object());
    e.run_command_async("test_fail", "t_fail", nlohmann::json::object());
  });
  ASSERT_TRUE(rig.wait_for_reply("t_unknown"));
  ASSERT_TRUE(rig.wait_for_reply("t_fail"));
  std::optional<CommandReply> unknown, failed;
  rig.frame([&](EditorPanelContext& e) {
    unknown = e.take_reply("t_unknown");
    failed = e.take_reply("t_fail");
  });
  ASSERT_TRUE(unknown && failed);
  EXPECT_FALSE(unknown->ok());
  EXPECT_EQ(unknown->message(), "That lives in Brovane");
  EXPECT_FALSE(failed->ok());
  EXPECT_EQ(failed->message(), "the test command failed");
  // Taking a reply removes it, so a second take under the same tag finds nothing.
  rig.frame([&](EditorPanelContext& e) { EXPECT_FALSE(e.take_reply("t_unknown")); });

  // Holds for all four commands together: the failing one wrote to its snapshot on both paths, yet
  // no parameter, state text, dirty mark or event came of it.
  EXPECT_EQ(get_param(rig.st(), "mix"), mix);
  EXPECT_EQ(rig.st().state_generation, generation);
  EXPECT_FALSE(rig.st().pending_state);
  EXPECT_EQ(rig.host.dirty_marks, 0);
  EXPECT_FALSE(rig.st().ui_events_out.pop());
}

TEST(EditorCommands, AStateChangeBumpsTheGenerationMarksDirtyAndAuditionsAtMostEvery40Ms) {
  ScopedCommands commands(test_commands);
  CommandRig rig;
  ASSERT_TRUE(rig.inst->activate(rig.inst.get(), 48000.0, 1, 1024));
  const std::uint64_t generation = rig.st().state_generation;

  rig.frame([](EditorPanelContext& e) { e.run_command("test_load", {{"mix", 0.25}, {"state", "first"}}); });
  // The command changed a parameter and the state text, but counts as one change: one generation
  // step and one dirty mark.
  EXPECT_EQ(rig.st().state_generation, generation + 1);
  EXPECT_EQ(rig.st().pending_state, std::optional<std::string>("first"));
  EXPECT_EQ(rig.host.dirty_marks, 1);
  EXPECT_EQ(get_param(rig.st(), "mix"), 0.25);
  EXPECT_FALSE(rig.st().audition_wanted);  // the first is heard at once
  rig.frame();
  EXPECT_EQ(rig.seen_state, std::optional<std::string>("first"));  // the snapshot follows

  // Frames can take longer than 40 ms on a loaded machine: the last audition is placed
  // on the clock instead of racing it.
  ASSERT_TRUE(rig.st().last_audition);
  // An hour ahead, the last audition can never look 40 ms old, so the second one keeps waiting no
  // matter how long the frames take.
  rig.st().last_audition = std::chrono::steady_clock::now() + 1h;
  rig.frame([](EditorPanelContext& e) { e.run_command("test_load", {{"mix", 0.5}, {"state", "second"}}); });
  EXPECT_EQ(rig.st().state_generation, generation + 2);
  EXPECT_TRUE(rig.st().audition_wanted);  // within 40 ms of the last: it waits
  rig.frame();
  EXPECT_TRUE(rig.st().audition_wanted);
  // Now 45 ms ago, just past the 40 ms spacing, so the next frame plays the waiting audition and
  // clears the flag.
  rig.st().last_audition = std::chrono::steady_clock::now() - 45ms;
  rig.frame();
  EXPECT_FALSE(rig.st().audition_wanted);

  // The same state again changes nothing.
  rig.frame([](EditorPanelContext& e) { e.run_command("test_load", {{"mix", 0.5}, {"state", "second"}}); });
  // Three loads have run but only two changed anything, so the generation and the dirty marks both
  // stand at two.
  EXPECT_EQ(rig.st().state_generation, generation + 2);
  EXPECT_EQ(rig.host.dirty_marks, 2);
  rig.inst->deactivate(rig.inst.get());
}

TEST(EditorCommands, AsynchronousRepliesApplyTheirEditsOnTheMainThreadUnderTheirTags) {
  ScopedCommands commands(test_commands);
  CommandRig rig;
  // No state is given, so the handler's default "loaded" is what must arrive, along with the mix.
  rig.frame([](EditorPanelContext& e) { e.run_command_async("test_load", "t_load", {{"mix", 0.75}}); });
  ASSERT_TRUE(rig.wait_for_reply("t_load"));
  EXPECT_EQ(get_param(rig.st(), "mix"), 0.75);
  EXPECT_EQ(rig.st().pending_state, std::optional<std::string>("loaded"));
  std::optional<CommandReply> reply;
  rig.frame([&](EditorPanelContext& e) { reply = e.take_reply("t_load"); });
  ASSERT_TRUE(reply && reply->ok());
  EXPECT_EQ(reply->value(), (nlohmann::ordered_json{{"loaded", true}}));

  rig.frame([](EditorPanelContext& e) { e.run_command_async("test_thread", "t_thread", nullptr); });
  ASSERT_TRUE(rig.wait_for_reply("t_thread"));
  // The name shows that the command ran on its own thread and not on the one that runs the frames.
  EXPECT_EQ(rig.state.replies.at("t_thread").value(), "brovane-panel");

  // Two requests under one tag: the later reply replaces an unread earlier one.
  rig.frame([](EditorPanelContext& e) {
    // The second request sleeps for 150 ms, so its answer is expected last. The first wait may end
    // on answer 1, which is why the value is then polled until it turns to 2.
    e.run_command_async("test_slow", "t_same", {{"ms", 0}, {"answer", 1}});
    e.run_command_async("test_slow", "t_same", {{"ms", 150}, {"answer", 2}});
  });
  ASSERT_TRUE(rig.wait_for_reply("t_same"));
  EXPECT_TRUE(wait_until([&] { return rig.state.replies.at("t_same").value() == 2; }, [&] { rig.frame(); }));
}

TEST(EditorCommands, ACommandThreadOutlivingTheEditorDropsItsReply) {
  ScopedCommands commands(test_commands);
  // A weak pointer does not keep the channel alive, so it shows when the last owner, the command's
  // thread, has let go.
  std::weak_ptr<ReplyChannel> channel;
  {
    CommandRig rig;
    rig.frame([](EditorPanelContext& e) { e.run_command_async("test_slow", "t", {{"ms", 100}}); });
    // Must be copied before the destroy call, which takes the editor's state with it while the
    // command is still sleeping.
    channel = rig.state.reply_channel;
    gui_of(rig.inst)->destroy(rig.inst.get());
  }
  // The thread still holds the channel; once it has sent into the closed channel, it goes.
  EXPECT_TRUE(wait_until([&] { return channel.expired(); }));
}

TEST(EditorCommands, TheStatusLineShowsForSixSecondsAndUnclaimedDropsGoAfterHalfASecond) {
  CommandRig rig;
  PaintRecorder recorder;
  rig.state.ctx->set_recorder(&recorder);
  rig.frame([](EditorPanelContext& e) { e.set_status("kit loaded", false); });
  rig.frame();
  EXPECT_EQ(recorder.texts("kit loaded").size(), 1u);
  // 5.9 s is still inside the six seconds; the 0.2 s added next makes 6.1 and the credit text
  // takes the line back.
  rig.state.clock_offset += 5.9;
  rig.frame();
  EXPECT_EQ(recorder.texts("kit loaded").size(), 1u);
  rig.state.clock_offset += 0.2;
  rig.frame();
  EXPECT_TRUE(recorder.texts("kit loaded").empty());
  EXPECT_EQ(recorder.texts("made by Brovane, the free DAW").size(), 1u);

  // An error shows in the error colour.
  rig.frame([](EditorPanelContext& e) { e.run_command("tamrisk_audition", nlohmann::json::object()); });
  rig.frame();
  const auto errors = recorder.texts("Tamrisk is not running yet");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->fill, Rgba::hex(0xE06A5E));
  rig.state.ctx->set_recorder(nullptr);

  namespace in = platform::input;
  rig.state.input_events.push_back(in::PointerMoved{40, 40});
  rig.state.input_events.push_back(in::FilesDropped{{"/tmp/a.wav", "/tmp/b.wav"}});
  rig.frame();
  ASSERT_TRUE(rig.state.dropped_files);
  EXPECT_EQ(rig.state.dropped_files->size(), 2u);
  EXPECT_EQ(*rig.state.input.pointer, (Vec2{40, 40}));
  // 0.4 s after the drop the files are still offered; the next step makes 0.6 s, past the half
  // second.
  rig.state.clock_offset += 0.4;
  rig.frame();
  EXPECT_TRUE(rig.state.dropped_files);
  rig.state.clock_offset += 0.2;
  rig.frame();
  EXPECT_FALSE(rig.state.dropped_files);
  rig.state.input_events.push_back(in::FilesDropped{{}});  // an empty drop changes nothing
  rig.frame();
  EXPECT_FALSE(rig.state.dropped_files);

  // Files dragged over the window reach the panels until the drag leaves.
  std::vector<bool> over;
  const auto seen = [&over](EditorPanelContext& e) { over.push_back(e.files_dragged_over()); };
  rig.state.input_events.push_back(in::PointerMoved{60, 30});
  rig.state.input_events.push_back(in::FilesHovering{true});
  rig.frame(seen);
  // No new event comes before this frame, yet it must still report the drag: the hovering state
  // lasts until an event ends it.
  rig.frame(seen);
  rig.state.input_events.push_back(in::FilesHovering{false});
  rig.frame(seen);
  EXPECT_EQ(over, (std::vector<bool>{true, true, false}));
}

TEST(EditorCommands, TheCreditLinkOpensTheVendorsSite) {
  FakeTools tools;
  // A script that records its arguments stands in for xdg-open, so the click opens no browser.
  tools.write_tool("xdg-open", record_args(tools, "xdg-open"));
  CommandRig rig;
  PaintRecorder recorder;
  rig.state.ctx->set_recorder(&recorder);
  rig.frame();
  const auto credit = recorder.texts("made by Brovane, the free DAW");
  ASSERT_EQ(credit.size(), 1u);
  const Vec2 at = credit[0]->rect.center();
  // The headless frame is 1040 by 640, so the credit ends 16 from the right edge and lies within
  // the bottom 22.
  EXPECT_NEAR(credit[0]->rect.right, 1040.0f - 16.0f, 1.0f);
  EXPECT_GE(credit[0]->rect.top, 640.0f - 22.0f);
  rig.state.ctx->set_recorder(nullptr);

  namespace in = platform::input;
  rig.state.input_events.push_back(in::PointerMoved{at.x, at.y});
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.state.cursor, CursorShape::PointingHand);
  // Press and release go into separate frames, as from a real pointer, with the pointer already
  // resting on the link.
  rig.state.input_events.push_back(in::Button{platform::PointerButton::primary, true, at.x, at.y, {}});
  rig.frame();
  rig.state.input_events.push_back(in::Button{platform::PointerButton::primary, false, at.x, at.y, {}});
  rig.frame();
  // The tool runs as a process of its own, so its record can appear some time after the click.
  EXPECT_TRUE(wait_until([&] { return !tools.recorded_args("xdg-open").empty(); }));
  EXPECT_EQ(tools.recorded_args("xdg-open"), (std::vector<std::string>{"https://brovane.com"}));
}

TEST(EditorCommands, AFileRequestIsServedByTheDialogAndFiledUnderItsTag) {
  FakeTools tools;
  // The path holds a space and echo ends it with a newline, so the expected pick shows that the
  // line is kept whole and the newline dropped.
  tools.write_tool("zenity", record_args(tools, "zenity") + "\necho /tmp/picked kit.wav");
  CommandRig rig;
  rig.frame([](EditorPanelContext& e) {
    e.request_file_picker({"tm_file", "Load a sample", "Audio", {"wav", "flac"}});
  });
  ASSERT_TRUE(rig.state.file_request);
  std::optional<FilePick> pick;
  ASSERT_TRUE(wait_until([&] {
    // A headless editor has no host timer, so the test ticks by hand to get the dialog served; the
    // pick is then taken inside a frame.
    editor_tick(rig.st());
    rig.frame([&](EditorPanelContext& e) { pick = e.take_file_pick("tm_file"); });
    return pick.has_value();
  }));
  EXPECT_EQ(pick->path, std::optional<std::string>("/tmp/picked kit.wav"));
  const auto args = tools.recorded_args("zenity");
  EXPECT_NE(std::find(args.begin(), args.end(), "--title=Load a sample"), args.end());

  // A dialog that gives no path files "cancelled".
  tools.write_tool("zenity", "exit 1");
  rig.frame([](EditorPanelContext& e) { e.request_file_picker({"tm_file", "Load", "Audio", {"wav"}}); });
  // The pick from the first dialog would satisfy the wait at once, so it is cleared before waiting
  // for the second.
  pick.reset();
  ASSERT_TRUE(wait_until([&] {
    editor_tick(rig.st());
    rig.frame([&](EditorPanelContext& e) { pick = e.take_file_pick("tm_file"); });
    return pick.has_value();
  }));
  // The pick itself has arrived and only its path is empty, which lets a panel tell a cancelled
  // dialog from one still open.
  EXPECT_FALSE(pick->path);
}

}  // namespace
}  // namespace brovane::testing

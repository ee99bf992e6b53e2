// The factory, edit controller, state and main-thread work of the VST3 face over the
// probe library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clap-plugins/vst3/class_id.hpp"
#include "clap-plugins/vst3/utf16_text.hpp"
#include "tests/vst3/probe_session.hpp"

namespace {

using vst3::host::narrow;

// A name-based UUID depends only on its input, so the same CLAP id has to give the same 16 bytes
// in every build. Hosts store the class id in their projects; if one of these values changed,
// saved projects would no longer find the plugin.
TEST(BridgeFactory, ClassIdsAreTheNameBasedUuidsHostsKnow) {
  struct IdCase {
    const char* clap_id;
    const char* hex;
  };
  for (const IdCase& c : {IdCase{"com.brovane.compressor", "E39869A466BB585880290D58BAF79524"},
                          IdCase{"com.brovane.synth", "5B81178B7704815AB2241B2FB17407CB"},
                          IdCase{"com.brovane.tamrisk", "4CF921645771235B848A0364A544AEAD"}}) {
    const vst3::Tuid id = brovane::vst3bridge::class_id_for(c.clap_id);
    EXPECT_EQ(vst3::host::id_hex(id.bytes), c.hex) << c.clap_id;
  }
}

TEST(BridgeFactory, OneAudioModuleClassPerDescriptorAndNoObjectForAForeignId) {
  // The counts checked below live in a record that the probe library shares between tests. This
  // test opens no probe::Session, so it clears the record itself.
  probe::reset_record();
  vst3::IPluginFactory3* f = brovane::vst3bridge::make_factory(&probe::entry);
  ASSERT_TRUE(f);
  vst3::PFactoryInfo info{};
  ASSERT_EQ(f->getFactoryInfo(&info), vst3::kResultOk);
  EXPECT_STREQ(info.vendor, "Brovane");
  EXPECT_STREQ(info.url, "https://example.org");
  EXPECT_STREQ(info.email, "");
  ASSERT_EQ(f->countClasses(), 1);
  vst3::PClassInfo2 c{};
  ASSERT_EQ(f->getClassInfo2(0, &c), vst3::kResultOk);
  EXPECT_STREQ(c.category, "Audio Module Class");
  EXPECT_STREQ(c.name, "Probe");
  EXPECT_STREQ(c.subCategories, "Fx|Tools");
  EXPECT_STREQ(c.vendor, "Brovane");
  EXPECT_STREQ(c.version, "1.0.0");
  EXPECT_EQ(c.cardinality, vst3::kManyInstances);
  vst3::PClassInfoW w{};
  ASSERT_EQ(f->getClassInfoUnicode(0, &w), vst3::kResultOk);
  EXPECT_EQ(narrow(w.name), "Probe");
  // A host may list classes through either info call, so both have to give the same 16 id bytes.
  EXPECT_EQ(0, std::memcmp(w.cid, c.cid, 16));
  EXPECT_EQ(f->getClassInfo2(1, &c), vst3::kInvalidArgument);

  // The foreign id differs from the real one in a single bit of its last byte, so a lookup that
  // compared fewer than 16 bytes would wrongly accept it.
  char foreign[16];
  std::memcpy(foreign, c.cid, 16);
  foreign[15] ^= 1;
  // Starting from a non-null pointer makes the null check below prove that the factory cleared the
  // result on failure.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(f->createInstance(foreign, vst3::IComponent::iid.bytes, &obj), vst3::kResultOk);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(probe::record().instances, 0);

  // The class is listed as an audio module, yet it is asked for its edit controller interface
  // here: one object serves both roles.
  ASSERT_EQ(f->createInstance(c.cid, vst3::IEditController::iid.bytes, &obj), vst3::kResultOk);
  auto* controller = static_cast<vst3::IEditController*>(obj);
  // The query adds a reference to the same object. Releasing the component therefore leaves a
  // count of 1 and keeps the CLAP instance alive; only the release through the controller brings
  // it to 0 and destroys it.
  auto* component = vst3::host::query<vst3::IComponent>(controller);
  ASSERT_TRUE(component);
  EXPECT_EQ(component->release(), 1u);
  EXPECT_EQ(probe::record().destroyed, 0);
  EXPECT_EQ(controller->release(), 0u);
  EXPECT_EQ(probe::record().destroyed, 1) << "the last release destroys the CLAP instance";
  f->release();
}

TEST(BridgeController, ParameterInfoAndTheConversionRules) {
  probe::Session s;
  ASSERT_EQ(s.controller->getParameterCount(), 4);
  struct InfoCase {
    int index;
    vst3::ParamID id;
    const char* title;
    vst3::int32 steps;
    double default_normalized;
  };
  // A step count of 0 means a continuous parameter, and 2 means three values, 0, 1 and 2. Fixed
  // has a range of zero width and must still report a usable default of 0.
  for (const InfoCase& c : {InfoCase{0, probe::kGain, "Gain", 0, 0.5}, InfoCase{1, probe::kMode, "Mode", 2, 0.0},
                            InfoCase{2, probe::kFixed, "Fixed", 0, 0.0}}) {
    vst3::ParameterInfo info{};
    ASSERT_EQ(s.controller->getParameterInfo(c.index, info), vst3::kResultOk);
    EXPECT_EQ(info.id, c.id);
    EXPECT_EQ(narrow(info.title), c.title);
    EXPECT_EQ(narrow(info.units), "");
    EXPECT_EQ(info.stepCount, c.steps) << c.title;
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, c.default_normalized) << c.title;
  }
  struct ValueCase {
    vst3::ParamID id;
    double normalized, plain;
  };
  // Mode has three values, so the plain value is the normalized one times 3, rounded down and
  // capped at 2: 0.34 gives 1.02 and so 1, 0.66 gives 1.98 and still 1, 0.67 gives 2.01 and so 2,
  // and 1.0 gives 3, capped to 2. Gain is linear from 0 to 2, so 0.25 becomes 0.5. Fixed gives 5
  // whatever the input.
  for (const ValueCase& c : {ValueCase{probe::kMode, 0.3, 0.0}, ValueCase{probe::kMode, 0.34, 1.0},
                             ValueCase{probe::kMode, 0.66, 1.0}, ValueCase{probe::kMode, 0.67, 2.0},
                             ValueCase{probe::kMode, 1.0, 2.0}, ValueCase{probe::kGain, 0.25, 0.5},
                             ValueCase{probe::kFixed, 0.9, 5.0}})
    EXPECT_DOUBLE_EQ(s.controller->normalizedParamToPlain(c.id, c.normalized), c.plain)
        << c.id << " at " << c.normalized;
  // The way back divides by the step count, 1 / 2 = 0.5, not by the number of values. It
  // round-trips, since 0.5 times 3 is 1.5, which rounds down to 1.
  EXPECT_DOUBLE_EQ(s.controller->plainParamToNormalized(probe::kMode, 1.0), 0.5);
  // Normalizing divides by the width of the range, which is zero here; the result has to be 0 and
  // not a NaN.
  EXPECT_DOUBLE_EQ(s.controller->plainParamToNormalized(probe::kFixed, 5.0), 0.0) << "an empty range";
  EXPECT_DOUBLE_EQ(s.controller->getParamNormalized(probe::kGain), 0.5);
}

TEST(BridgeController, ValueTextsStayWithinTheFieldAndParseBackAsUtf8) {
  probe::Session s;
  vst3::String128 text{};
  // Normalized 0.25 is plain gain 0.5, and the instance writes its text from the plain value.
  ASSERT_EQ(s.controller->getParamStringByValue(probe::kGain, 0.25, text), vst3::kResultOk);
  EXPECT_EQ(narrow(text), "50 %");
  // 126 letters then a two-unit character: it does not fit in 127 units and is left out whole.
  ASSERT_EQ(s.controller->getParamStringByValue(probe::kLong, 0.5, text), vst3::kResultOk);
  std::size_t units = 0;
  while (text[units]) ++units;
  EXPECT_EQ(units, 126u);
  EXPECT_EQ(text[125], u'x');

  // The start value lies outside 0 to 1, so a parse that reports success without writing a result
  // cannot pass.
  vst3::ParamValue v = -1;
  vst3::char16 half[] = u"half";
  ASSERT_EQ(s.controller->getParamValueByString(probe::kGain, half, v), vst3::kResultOk);
  EXPECT_DOUBLE_EQ(v, 0.5);
  // The accented letters take two bytes each in UTF-8, so the instance recognizes this word only
  // if the bridge converts the text properly and doesn't just cut each unit down to one byte.
  vst3::char16 ete[] = u"\u00e9t\u00e9";
  ASSERT_EQ(s.controller->getParamValueByString(probe::kGain, ete, v), vst3::kResultOk);
  EXPECT_DOUBLE_EQ(v, 1.0);
  // The high surrogate is followed by a plain letter, so the text has no valid UTF-8 form. The
  // call must refuse it instead of passing a damaged string on to the instance.
  vst3::char16 broken[] = {u'h', 0xD800, u'a', 0};  // an unpaired high surrogate
  EXPECT_EQ(s.controller->getParamValueByString(probe::kGain, broken, v), vst3::kResultFalse);
  // The opposite case: a low surrogate with no high one before it.
  vst3::char16 lone_low[] = {0xDC00, 0};
  EXPECT_EQ(s.controller->getParamValueByString(probe::kGain, lone_low, v), vst3::kResultFalse);
  EXPECT_EQ(s.controller->getParamStringByValue(999, 0.5, text), vst3::kResultFalse);
}

TEST(BridgeText, Utf16FieldNeverEndsInHalfAPair) {
  // Four-byte characters from the start: 63 pairs fill 126 units of a 128-unit field,
  // and a 64th pair would need units 126 and 127 (127 is the terminator).
  std::string many;
  // Each four-byte sequence becomes a surrogate pair, so 70 of them need 140 units and overflow
  // the 128-unit field.
  for (int i = 0; i < 70; ++i) many += "\xF0\x9F\x8E\xB5";
  vst3::char16 out[128];
  brovane::vst3bridge::utf8_to_utf16(many, out, 128);
  std::size_t units = 0;
  while (out[units]) ++units;
  EXPECT_EQ(units, 126u);
  // The last unit written must be a low surrogate, which shows that the final pair was stored
  // whole.
  EXPECT_TRUE(out[125] >= 0xDC00 && out[125] <= 0xDFFF);
}

TEST(BridgeState, BytesPassThroughInPiecesAndBadStreamsAreRefused) {
  probe::Session s;
  s.component->setActive(1);
  s.processor->setProcessing(1);
  // The gain is moved off its default through a process call, so the saved state holds a value
  // that a fresh instance would not show by itself.
  s.changes_in.add(probe::kGain, 0, 0.75);
  s.run(8);
  vst3::host::MemoryStream saved;
  ASSERT_EQ(s.component->getState(&saved), vst3::kResultOk);
  // The state is the instance's own 12 bytes, starting with its four-letter tag; the bridge adds
  // no header or padding.
  ASSERT_EQ(saved.bytes().size(), 12u);
  EXPECT_EQ(0, std::memcmp(saved.bytes().data(), "PRB1", 4));

  probe::Session fresh;
  // Pieces of 17 and 23 bytes hold the whole state at once, 5 splits it into 5, 5 and 2, and 1
  // needs twelve reads. Loading must go on reading until the stream ends and not take a short read
  // as the end.
  for (int piece : {17, 23, 5, 1}) {
    vst3::host::MemoryStream in(saved.bytes());
    in.read_piece = piece;
    ASSERT_EQ(fresh.component->setState(&in), vst3::kResultOk) << piece;
    EXPECT_DOUBLE_EQ(fresh.controller->getParamNormalized(probe::kGain), 0.75) << piece;
  }
  vst3::host::MemoryStream again;
  ASSERT_EQ(fresh.component->getState(&again), vst3::kResultOk);
  EXPECT_EQ(again.bytes(), saved.bytes());

  // This state has a valid tag but other contents, so loading it would move the gain. Hosts hand
  // the component's state to the controller as well; since both are one object that already has
  // its state, the call reports success and leaves the values alone.
  vst3::host::MemoryStream other_state(std::vector<std::uint8_t>{'P', 'R', 'B', '1', 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(fresh.controller->setComponentState(&other_state), vst3::kResultOk);
  EXPECT_DOUBLE_EQ(fresh.controller->getParamNormalized(probe::kGain), 0.75) << "not loaded a second time";

  // An empty stream and 12 bytes without the right tag are both refused, and the gain loaded
  // earlier must survive both attempts.
  vst3::host::MemoryStream empty;
  EXPECT_EQ(fresh.component->setState(&empty), vst3::kResultFalse);
  vst3::host::MemoryStream garbage(std::vector<std::uint8_t>(12, 0x5A));
  EXPECT_EQ(fresh.component->setState(&garbage), vst3::kResultFalse);
  EXPECT_DOUBLE_EQ(fresh.controller->getParamNormalized(probe::kGain), 0.75);

  vst3::host::MemoryStream short_write;
  // The stream takes only 7 of the 12 bytes. A cut-off state must be reported as a failure, or the
  // host would store it as complete.
  short_write.write_limit = 7;
  EXPECT_EQ(fresh.component->getState(&short_write), vst3::kResultFalse);
}

TEST(BridgeMainThread, ALatencyChangeGivesOneLatencyRestartAndTheNewLatency) {
  probe::Session s;
  s.component->setActive(1);
  s.processor->setProcessing(1);
  // The probe holds the new latency back until it is activated again and asks for a restart from
  // its process call. The order follows CLAP, where latency may change only during activation.
  probe::record().next_latency = 64;
  probe::record().ask_restart = true;
  s.run(16);
  // The value is still the old 0, because the instance has not been reactivated yet.
  EXPECT_EQ(s.processor->getLatencySamples(), 0u);  // a host call on the main thread serves the request
  // The host restarts the way the SDK's sequence does.
  s.processor->setProcessing(0);
  s.component->setActive(0);
  s.component->setActive(1);
  EXPECT_EQ(s.processor->getLatencySamples(), 64u);
  s.processor->setProcessing(1);
  s.run(16);
  // One more main-thread call after the restart would deliver a request that was still pending, so
  // a duplicate would show up in the count below.
  s.controller->getParamNormalized(probe::kGain);
  int restarts = 0;
  for (const auto& call : s.handler.calls) {
    if (call.kind != 'r') continue;
    ++restarts;
    EXPECT_EQ(call.flags, vst3::kLatencyChanged);
  }
  EXPECT_EQ(restarts, 1);
}

TEST(BridgeMainThread, DirtyStateAndRescansReachTheHandlerOnTheMainThread) {
  struct RequestCase {
    // A pointer to member selects which request the probe makes, so both kinds run through the
    // same steps.
    bool probe::Record::*flag;
    char kind;
    vst3::int32 flags;
  };
  for (const RequestCase& c : {RequestCase{&probe::Record::ask_dirty, 'd', 0},
                               RequestCase{&probe::Record::ask_rescan, 'r', vst3::kParamValuesChanged}}) {
    probe::Session s;
    s.component->setActive(1);
    s.processor->setProcessing(1);
    probe::record().*c.flag = true;
    s.run(16);
    EXPECT_TRUE(s.handler.calls.empty()) << c.kind << ": nothing from the audio thread";
    // An ordinary parameter read is enough to deliver the request, because the bridge serves
    // pending main-thread work whenever the host calls it there.
    s.controller->getParamNormalized(probe::kGain);
    ASSERT_EQ(s.handler.calls.size(), 1u) << c.kind;
    EXPECT_EQ(s.handler.calls[0].kind, c.kind);
    EXPECT_EQ(s.handler.calls[0].flags, c.flags);
  }
}

TEST(BridgeMainThread, CallbacksRunAtTheNextHostCallWithNoRunLoopAnywhere) {
  probe::Session s;
  s.component->setActive(1);
  s.processor->setProcessing(1);
  // The probe requests the callback during process. It has to wait, since CLAP runs that callback
  // on the main thread, and without a run loop the next host call is the only chance to serve it.
  probe::record().ask_callback = true;
  s.run(16);
  EXPECT_EQ(probe::record().main_thread_callbacks, 0);
  s.controller->getParamNormalized(probe::kGain);
  EXPECT_EQ(probe::record().main_thread_callbacks, 1);
}

TEST(BridgeMainThread, TheHostContextsRunLoopDrivesAnIdleTimerUntilRelease) {
  // The loop and the context are declared outside the inner block so that they outlive the
  // session, and the timer list can be checked after the session is gone.
  vst3::host::ManualRunLoop loop;
  vst3::host::HostContext context(&loop);
  {
    probe::Session s(&context);
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers[0].ms, 20u);
    s.component->setActive(1);
    s.processor->setProcessing(1);
    probe::record().ask_callback = true;
    probe::record().begin_gesture = true;
    s.changes_in.add(probe::kGain, 0, 0.1);
    s.run(16);
    // No host call is made between the process call and this point, so the timer alone has to run
    // the callback and deliver the edits.
    loop.fire_timers();
    EXPECT_EQ(probe::record().main_thread_callbacks, 1);
    ASSERT_GE(s.handler.calls.size(), 2u);
    // VST3 expects the begin of an edit before its values. The value 0.75 comes from the instance
    // and not from the host's 0.1, and it also appears in the output parameter changes of the
    // block.
    EXPECT_EQ(s.handler.calls[0].kind, 'b');
    EXPECT_EQ(s.handler.calls[1].kind, 'p');
    EXPECT_DOUBLE_EQ(s.handler.calls[1].value, 0.75);
    EXPECT_DOUBLE_EQ(s.changes_out.last_value(probe::kGain), 0.75);
    // Under the instance's own gesture the host's values for it are ignored.
    probe::record().events.clear();
    s.changes_in.add(probe::kGain, 0, 0.1);
    s.run(16);
    EXPECT_TRUE(probe::record().events.empty());
    // The end of the gesture is noted in the process call but reaches the handler only when the
    // timer fires.
    probe::record().end_gesture = true;
    s.run(16);
    loop.fire_timers();
    EXPECT_EQ(s.handler.calls.back().kind, 'e');
    s.changes_in.add(probe::kGain, 0, 0.1);
    s.run(16);
    // Exactly one event arrives: points dropped during the gesture are not replayed later.
    EXPECT_EQ(probe::record().events.size(), 1u) << "after the gesture the host's values count again";
  }
  EXPECT_TRUE(loop.timers.empty()) << "released: no timer left registered";
}

}  // namespace

namespace bridge_resize {

// A host frame that answers a resize request by calling onSize on the view straight away, inside
// resizeView. It counts the requests and notes how often the instance's size had been set when the
// request came in, so a test can tell which happened first.
class ResizingFrame : public vst3::host::Held<vst3::IPlugFrame> {
 public:
  vst3::tresult queryInterface(const char* iid, void** obj) override {
    return answer(iid, obj, {&vst3::IPlugFrame::iid}, static_cast<vst3::IPlugFrame*>(this));
  }
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* r) override {
    ++resizes;
    // Read before onSize, which itself leads to a set-size call and would raise the count.
    set_size_calls_inside = probe::record().gui_set_size_calls;
    return view->onSize(r);
  }
  int resizes = 0;
  // Stays at -1 if resizeView is never called, which no real count can equal.
  int set_size_calls_inside = -1;
};

TEST(BridgeEditor, TheInstancesResizeRequestReachesTheFrameAtTheNextMainThreadTurn) {
  probe::Session s;
  vst3::IPlugView* view = s.controller->createView("editor");
  ASSERT_TRUE(view);
  ResizingFrame frame;
  view->setFrame(&frame);
  // The request is made as a plugin would make it, through the GUI extension of the host that the
  // bridge gave to the instance.
  const auto* gui =
      static_cast<const clap_host_gui_t*>(probe::record().host->get_extension(probe::record().host, CLAP_EXT_GUI));
  ASSERT_TRUE(gui);
  EXPECT_FALSE(gui->request_resize(probe::record().host, 640, 400)) << "not attached: nothing to resize";
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  // Taken after attaching, so that set-size calls made while the view opens don't count.
  const int set_size_before = probe::record().gui_set_size_calls;
  EXPECT_TRUE(gui->request_resize(probe::record().host, 640, 400));
  EXPECT_EQ(frame.resizes, 0) << "never from inside the instance's own call";
  s.controller->getParamNormalized(probe::kGain);
  EXPECT_EQ(frame.resizes, 1);
  // On entry to resizeView the count is still the old one: the instance gets its new size only
  // through the frame's onSize, not before the host has been asked.
  EXPECT_EQ(frame.set_size_calls_inside, set_size_before);
  EXPECT_EQ(probe::record().gui_width, 640u);
  EXPECT_EQ(probe::record().gui_height, 400u);
  vst3::ViewRect size{};
  ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
  EXPECT_EQ(size.right - size.left, 640);
  EXPECT_EQ(size.bottom - size.top, 400);
  // A width of zero is refused at once, even though the view is attached.
  EXPECT_FALSE(gui->request_resize(probe::record().host, 0, 400));
  view->removed();
  // The frame lives on this test's stack, so the view has to drop its pointer to it before the
  // frame goes away.
  view->setFrame(nullptr);
  view->release();
}

}  // namespace bridge_resize

/*
 * Loads a plug-in module and implements the host objects that the plug-in calls back into.
 * Module::open maps the library, runs its entry function and fetches the factory; the destructor
 * lets go of them in reverse. The stream, the queues and the event list each pair their storage
 * with a position or a count, and refuse an index out of range or an addition when full. The
 * component handler logs calls, while the run loop keeps its registrations until the caller fires
 * them or the plug-in withdraws them.
 */
#include "platform/vst3/host_kit.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vst3::host {

// "/p/Foo.vst3" becomes "/p/Foo.vst3/Contents/x86_64-linux/Foo.so"; the library must carry the
// bundle's own stem.
std::string bundle_library(const std::string& bundle) {
  namespace fs = std::filesystem;
  const fs::path path(bundle);
  if (path.extension() != ".vst3") return bundle;
  const std::string stem = path.filename().replace_extension().string();
  return (path / "Contents" / "x86_64-linux" / (stem + ".so")).string();
}

// ModuleEntry is optional, but when present it has to succeed before the factory is asked for.
// Each early return destroys `m`, which closes a library already loaded.
std::variant<Module, std::string> Module::open(const std::string& bundle) {
  Module m;
  m.path_ = bundle_library(bundle);
  auto lib = brovane::platform::DynamicLibrary::open(m.path_);
  if (auto* error = std::get_if<std::string>(&lib)) return *error;
  m.library_ = std::move(std::get<brovane::platform::DynamicLibrary>(lib));
  auto entry = reinterpret_cast<ModuleEntryProc>(m.library_.symbol("ModuleEntry"));
  auto get_factory = reinterpret_cast<GetFactoryProc>(m.library_.symbol("GetPluginFactory"));
  if (!get_factory) return std::string("no GetPluginFactory in ") + m.path_;
  if (entry && !entry(nullptr)) return std::string("ModuleEntry refused ") + m.path_;
  m.factory_ = get_factory();
  if (!m.factory_) return std::string("GetPluginFactory gave no factory in ") + m.path_;
  return m;
}

Module::Module(Module&& other) noexcept
    : library_(std::move(other.library_)), factory_(other.factory_), path_(std::move(other.path_)) {
  // Otherwise both destructors would release the one factory. The library's own move empties the
  // source's handle, so ModuleExit is not called for it either.
  other.factory_ = nullptr;
}

// The order matters: the factory's code lives in the library, so it is released first, then
// ModuleExit runs, and only after this body does library_ unmap the module.
Module::~Module() {
  if (factory_) factory_->release();
  if (library_.is_open())
    if (auto exit = reinterpret_cast<ModuleExitProc>(library_.symbol("ModuleExit"))) exit();
}

// ---- MemoryStream ----

tresult MemoryStream::queryInterface(const char* iid, void** obj) {
  return answer(iid, obj, {&IBStream::iid}, static_cast<IBStream*>(this));
}

tresult MemoryStream::read(void* buffer, int32 bytes, int32* bytes_read) {
  if (bytes < 0 || (!buffer && bytes > 0)) return kInvalidArgument;
  // pos_ never passes the end, because seek clamps it and write grows the bytes first, so the
  // subtraction cannot wrap. At the end n is 0 and the result is still kResultOk.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes), bytes_.size() - pos_);
  if (read_piece > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(read_piece));
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  if (bytes_read) *bytes_read = static_cast<int32>(n);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 bytes, int32* bytes_written) {
  if (bytes < 0 || (!buffer && bytes > 0)) return kInvalidArgument;
  std::size_t n = static_cast<std::size_t>(bytes);
  if (write_limit >= 0) {
    // The limit is a position in the stream, not a size per call: with a limit of 10 and pos_ at
    // 8, a write of 5 stores 2. The result stays kResultOk, so only bytes_written shows the short
    // write.
    const auto room = static_cast<std::size_t>(write_limit) > pos_ ? static_cast<std::size_t>(write_limit) - pos_ : 0;
    n = std::min(n, room);
  }
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
  if (n) std::memcpy(bytes_.data() + pos_, buffer, n);
  pos_ += n;
  if (bytes_written) *bytes_written = static_cast<int32>(n);
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  // Any mode other than set or current counts from the end.
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(pos_) : static_cast<int64>(bytes_.size());
  const int64 target = base + pos;
  if (target < 0) return kInvalidArgument;
  // A target past the end stops at the end: seeking to 20 in 10 bytes gives 10, and `result`
  // reports that.
  pos_ = static_cast<std::size_t>(std::min<int64>(target, static_cast<int64>(bytes_.size())));
  if (result) *result = static_cast<int64>(pos_);
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = static_cast<int64>(pos_);
  return kResultOk;
}

// ---- parameter changes ----

tresult ParamQueue::queryInterface(const char* iid, void** obj) {
  return answer(iid, obj, {&IParamValueQueue::iid}, static_cast<IParamValueQueue*>(this));
}

tresult ParamQueue::getPoint(int32 index, int32& offset, ParamValue& value) {
  if (index < 0 || index >= count_) return kInvalidArgument;
  offset = points_[index].offset;
  value = points_[index].value;
  return kResultOk;
}

// Points stay in the order they were added; they are not sorted by offset.
tresult ParamQueue::addPoint(int32 offset, ParamValue value, int32& index) {
  if (count_ >= kCapacity) return kResultFalse;
  points_[count_] = {offset, value};
  index = count_++;
  return kResultOk;
}

tresult ParameterChanges::queryInterface(const char* iid, void** obj) {
  return answer(iid, obj, {&IParameterChanges::iid}, static_cast<IParameterChanges*>(this));
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
  return index >= 0 && index < count_ ? &queues_[index] : nullptr;
}

// Keeps one queue per parameter: a known id gets its existing queue back. The pointers refer to
// the fixed array, so adding further queues does not move them.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (int32 i = 0; i < count_; ++i)
    if (queues_[i].getParameterId() == id) {
      index = i;
      return &queues_[i];
    }
  if (count_ >= kCapacity) return nullptr;
  // clear() only zeroes the count, so this slot may still hold an earlier block's id and points.
  queues_[count_].reset(id);
  index = count_;
  return &queues_[count_++];
}

// "Last" means the point added last, whatever its offset. A queue without points counts as no
// value.
ParamValue ParameterChanges::last_value(ParamID id) {
  for (int32 i = 0; i < count_; ++i) {
    if (queues_[i].getParameterId() != id || queues_[i].getPointCount() == 0) continue;
    int32 offset = 0;
    ParamValue v = -1;
    queues_[i].getPoint(queues_[i].getPointCount() - 1, offset, v);
    return v;
  }
  return -1;
}

// `index` first receives the queue's index and then the point's; neither is used. When the queues
// or the points are full, the point is dropped.
void ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
  int32 index = 0;
  if (IParamValueQueue* q = addParameterData(id, index)) q->addPoint(offset, value, index);
}

// ---- events ----

tresult EventList::queryInterface(const char* iid, void** obj) {
  return answer(iid, obj, {&IEventList::iid}, static_cast<IEventList*>(this));
}

tresult EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= count_) return kInvalidArgument;
  e = events_[index];
  return kResultOk;
}

tresult EventList::addEvent(Event& e) {
  if (count_ >= kCapacity) return kResultFalse;
  events_[count_++] = e;
  return kResultOk;
}

// ---- component handler ----

tresult ComponentHandler::queryInterface(const char* iid, void** obj) {
  // The second interface is a separate member object, so it needs its own pointer. It forwards its
  // reference counting and queries here, so both faces share one count and one FUnknown.
  if (obj && same_id(iid, IComponentHandler2::iid)) {
    *obj = static_cast<IComponentHandler2*>(&second_);
    addRef();
    return kResultOk;
  }
  return answer(iid, obj, {&IComponentHandler::iid}, static_cast<IComponentHandler*>(this));
}

tresult ComponentHandler::beginEdit(ParamID id) {
  calls.push_back({'b', id, 0.0, 0});
  return kResultOk;
}
tresult ComponentHandler::performEdit(ParamID id, ParamValue value) {
  calls.push_back({'p', id, value, 0});
  return kResultOk;
}
tresult ComponentHandler::endEdit(ParamID id) {
  calls.push_back({'e', id, 0.0, 0});
  return kResultOk;
}
tresult ComponentHandler::restartComponent(int32 flags) {
  calls.push_back({'r', 0, 0.0, flags});
  return kResultOk;
}
tresult ComponentHandler::Second::setDirty(TBool state) {
  // The state travels in the value field; the id stays 0 because the flag concerns no single
  // parameter.
  h_.calls.push_back({'d', 0, static_cast<double>(state), 0});
  return kResultOk;
}

// ---- run loop ----

tresult ManualRunLoop::queryInterface(const char* iid, void** obj) {
  return answer(iid, obj, {&IRunLoop::iid}, static_cast<IRunLoop*>(this));
}

tresult ManualRunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  if (!handler) return kInvalidArgument;
  // The list owns one reference for each registration, given back by unregisterEventHandler.
  handler->addRef();
  watches.push_back({handler, fd});
  return kResultOk;
}

tresult ManualRunLoop::unregisterEventHandler(IEventHandler* handler) {
  // Removes the first match only, with its one reference; a handler registered for two descriptors
  // needs two calls.
  auto it = std::find_if(watches.begin(), watches.end(), [&](const Watch& w) { return w.handler == handler; });
  if (it == watches.end()) return kInvalidArgument;
  watches.erase(it);
  handler->release();
  return kResultOk;
}

tresult ManualRunLoop::registerTimer(ITimerHandler* handler, TimerInterval ms) {
  if (!handler) return kInvalidArgument;
  handler->addRef();
  timers.push_back({handler, ms});
  return kResultOk;
}

tresult ManualRunLoop::unregisterTimer(ITimerHandler* handler) {
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
  if (it == timers.end()) return kInvalidArgument;
  // The entry goes before the reference, so the list never holds a handler that this release has
  // freed.
  timers.erase(it);
  handler->release();
  return kResultOk;
}

void ManualRunLoop::fire_timers() {
  const std::vector<Timer> now = timers;
  for (const Timer& t : now) {
    // A handler may unregister itself inside onTimer, which drops the list's reference; this extra
    // one keeps it alive until the call returns.
    t.handler->addRef();
    t.handler->onTimer();
    t.handler->release();
  }
}

// ---- host context ----

tresult HostContext::queryInterface(const char* iid, void** obj) {
  // The run loop is another object with its own count, so the reference is taken on it and not on
  // this context.
  if (obj && loop_ && same_id(iid, IRunLoop::iid)) {
    *obj = loop_;
    loop_->addRef();
    return kResultOk;
  }
  return answer(iid, obj, {&IHostApplication::iid}, static_cast<IHostApplication*>(this));
}

tresult HostContext::getName(String128 name) {
  widen("plughost", name, 128);
  return kResultOk;
}

// ---- text ----

std::string narrow(const char16* text) {
  std::string out;
  // Null text gives an empty string, and at most 4096 units are converted.
  for (std::size_t i = 0; text && text[i] && i < 4096; ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The capacity counts the terminator and must be at least 1, as the final zero is written even for
// empty text. Longer text is cut; a byte that starts none of the forms below is skipped.
void widen(const std::string& text, char16* out, std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n + 1 < capacity; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out[n++] = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9. The bounds test above keeps a sequence cut off at the
      // end of the text from being read past it.
      out[n++] = static_cast<char16>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      i += 1;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      out[n++] = static_cast<char16>(((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                                     (static_cast<unsigned char>(text[i + 2]) & 0x3F));
      i += 2;
    }
  }
  out[n] = 0;
}

std::string id_hex(const char* bytes16) {
  std::string out;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    // Without the cast a negative char would widen to FFFFFFxx, and the three-byte buffer would
    // keep just "FF".
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes16[i]));
    out += two;
  }
  return out;
}

}  // namespace vst3::host

#pragma once
// The host side of VST3 for our own tools and tests: loading a bundle, and the objects a
// host hands to a plug-in (streams, parameter changes, event lists, the component
// handler, a run loop and the host context). Storage is made up front, so the process
// path allocates nothing.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/os/dynamic_library.hpp"
#include "platform/vst3/vst3_interfaces.hpp"

namespace vst3::host {

// An object on the stack or in a record: its reference count is counted, never freed.
template <class Face>
class Held : public Face {
 public:
  uint32 addRef() override { return ++refs_; }
  uint32 release() override { return --refs_; }
  uint32 references() const { return refs_; }

 protected:
  tresult answer(const char* iid, void** obj, std::initializer_list<const Tuid*> ids, void* face) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!same_id(iid, FUnknown::iid)) {
      bool found = false;
      for (const Tuid* id : ids) found = found || same_id(iid, *id);
      if (!found) return kNoInterface;
    }
    *obj = face;
    addRef();
    return kResultOk;
  }

 private:
  uint32 refs_ = 1;
};

// A loaded bundle (NAME.vst3/Contents/x86_64-linux/NAME.so) with its factory.
class Module {
 public:
  static std::variant<Module, std::string> open(const std::string& bundle);
  Module(Module&&) noexcept;
  Module& operator=(Module&&) = delete;
  ~Module();
  IPluginFactory* factory() const { return factory_; }
  const std::string& library_path() const { return path_; }

 private:
  Module() = default;
  brovane::platform::DynamicLibrary library_;
  IPluginFactory* factory_ = nullptr;
  std::string path_;
};

// The library inside a bundle folder (a path to the .so itself is returned as it is).
std::string bundle_library(const std::string& bundle);

// A byte stream in memory. Reads hand out at most `read_piece` bytes at a time (0: all
// asked); writes beyond `write_limit` bytes are short (negative: no limit).
class MemoryStream : public Held<IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  tresult queryInterface(const char* iid, void** obj) override;
  tresult read(void* buffer, int32 bytes, int32* bytes_read) override;
  tresult write(void* buffer, int32 bytes, int32* bytes_written) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  void rewind() { pos_ = 0; }
  int32 read_piece = 0;
  int64 write_limit = -1;

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// One parameter's points in a block.
class ParamQueue : public Held<IParamValueQueue> {
 public:
  struct Point {
    int32 offset;
    ParamValue value;
  };
  static constexpr int32 kCapacity = 64;
  tresult queryInterface(const char* iid, void** obj) override;
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return count_; }
  tresult getPoint(int32 index, int32& offset, ParamValue& value) override;
  tresult addPoint(int32 offset, ParamValue value, int32& index) override;
  void reset(ParamID id) {
    id_ = id;
    count_ = 0;
  }

 private:
  ParamID id_ = 0;
  int32 count_ = 0;
  Point points_[kCapacity] = {};
};

class ParameterChanges : public Held<IParameterChanges> {
 public:
  static constexpr int32 kCapacity = 256;
  tresult queryInterface(const char* iid, void** obj) override;
  int32 getParameterCount() override { return count_; }
  IParamValueQueue* getParameterData(int32 index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;
  void clear() { count_ = 0; }
  // The last value of `id` in this block, or -1.
  ParamValue last_value(ParamID id);
  // Adds one point (making the queue when needed).
  void add(ParamID id, int32 offset, ParamValue value);

 private:
  int32 count_ = 0;
  ParamQueue queues_[kCapacity];
};

class EventList : public Held<IEventList> {
 public:
  static constexpr int32 kCapacity = 512;
  tresult queryInterface(const char* iid, void** obj) override;
  int32 getEventCount() override { return count_; }
  tresult getEvent(int32 index, Event& e) override;
  tresult addEvent(Event& e) override;
  void clear() { count_ = 0; }

 private:
  int32 count_ = 0;
  Event events_[kCapacity] = {};
};

// Records what the plug-in asks of the host.
class ComponentHandler : public Held<IComponentHandler> {
 public:
  struct Call {
    char kind;  // 'b' begin, 'p' perform, 'e' end, 'r' restart, 'd' dirty
    ParamID id;
    double value;
    int32 flags;
  };
  tresult queryInterface(const char* iid, void** obj) override;
  tresult beginEdit(ParamID id) override;
  tresult performEdit(ParamID id, ParamValue value) override;
  tresult endEdit(ParamID id) override;
  tresult restartComponent(int32 flags) override;
  std::vector<Call> calls;

 private:
  class Second : public IComponentHandler2 {
   public:
    explicit Second(ComponentHandler& h) : h_(h) {}
    tresult queryInterface(const char* iid, void** obj) override { return h_.queryInterface(iid, obj); }
    uint32 addRef() override { return h_.addRef(); }
    uint32 release() override { return h_.release(); }
    tresult setDirty(TBool state) override;
    tresult requestOpenEditor(FIDString) override { return kResultOk; }
    tresult startGroupEdit() override { return kResultOk; }
    tresult finishGroupEdit() override { return kResultOk; }

   private:
    ComponentHandler& h_;
  };
  Second second_{*this};
};

// A run loop the caller turns by hand: timers and fd handlers are only recorded.
class ManualRunLoop : public Held<IRunLoop> {
 public:
  struct Timer {
    ITimerHandler* handler;
    TimerInterval ms;
  };
  struct Watch {
    IEventHandler* handler;
    FileDescriptor fd;
  };
  tresult queryInterface(const char* iid, void** obj) override;
  tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override;
  tresult unregisterEventHandler(IEventHandler* handler) override;
  tresult registerTimer(ITimerHandler* handler, TimerInterval ms) override;
  tresult unregisterTimer(ITimerHandler* handler) override;
  // Fires every registered timer once (a copy of the list: handlers may unregister).
  void fire_timers();
  std::vector<Timer> timers;
  std::vector<Watch> watches;
};

// The host context handed to initialize and setHostContext: IHostApplication, and the
// run loop when one is given.
class HostContext : public Held<IHostApplication> {
 public:
  explicit HostContext(IRunLoop* loop = nullptr) : loop_(loop) {}
  tresult queryInterface(const char* iid, void** obj) override;
  tresult getName(String128 name) override;
  tresult createInstance(char*, char*, void** obj) override {
    if (obj) *obj = nullptr;
    return kResultFalse;
  }

 private:
  IRunLoop* loop_;
};

// queryInterface into a typed pointer (null when absent); the caller releases it.
template <class Face>
Face* query(FUnknown* object) {
  void* out = nullptr;
  if (!object || object->queryInterface(Face::iid.bytes, &out) != kResultOk) return nullptr;
  return static_cast<Face*>(out);
}

// Text helpers for tools: UTF-16 to UTF-8 and back (ASCII-safe, for names and values).
std::string narrow(const char16* text);
void widen(const std::string& text, char16* out, std::size_t capacity);
std::string id_hex(const char* bytes16);

}  // namespace vst3::host

/*
 * Lets a host and a plug-in call each other through pure virtual methods. Control enters at the
 * factory, which lists classes by index and creates objects by class id; queryInterface then leads
 * from one interface of an object to another, with the iid constants as the keys. Components
 * handle buses, state and audio, controllers handle parameters and views, and handlers, frames and
 * run loops are the way back into the host. Streams carry state; parameter queues and event lists
 * carry what happens within one audio block.
 */
#pragma once
// The VST3 interfaces this project implements or calls, as C++ abstract classes: the
// first word of an object is its vtable pointer and the slots follow the declaration
// order, three FUnknown slots first. No interface declares a destructor (it would take
// vtable slots); objects are destroyed through release().
#include "platform/vst3/vst3_types.hpp"

namespace vst3 {

class FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  // The id is 16 raw bytes that may include zeros, so it is compared with same_id and not as a
  // string. In an implementation the parameter hides the class constant, which then needs its
  // qualified name. The void pointer drops the type: convert to the requested interface before
  // storing, since the bases of one object can lie at different addresses.
  virtual tresult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
};

class IPluginBase : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // Both ids are 16 raw bytes despite the string type. The stored pointer has the type named by
  // iid, and its reference belongs to the caller.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Derivation only appends slots: counted from 0, FUnknown takes 0 to 2, IPluginFactory 3 to 6,
// getClassInfo2 is 7, and IPluginFactory3 adds 8 and 9. One pointer can therefore answer for all
// these ids, and inserting a method earlier would shift every later slot.
class IPluginFactory2 : public IPluginFactory {
 public:
  static constexpr Tuid iid = make_tuid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  static constexpr Tuid iid = make_tuid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  virtual tresult read(void* buffer, int32 bytes, int32* bytes_read) = 0;
  virtual tresult write(void* buffer, int32 bytes, int32* bytes_written) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
};

class IComponent : public IPluginBase {
 public:
  static constexpr Tuid iid = make_tuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  virtual tresult getControllerClassId(char* class_id) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  // The usual order is setupProcessing while inactive, setActive(1), setProcessing(1), the process
  // calls, then the two switches off in reverse.
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

// Derives from FUnknown and not from IComponent, so an object that implements both has two
// FUnknown bases; a plain conversion to FUnknown is ambiguous and has to go through one of them.
class IAudioProcessor : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                                     int32 num_outs) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolic_sample_size) = 0;
  virtual uint32 getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
  virtual uint32 getProcessContextRequirements() = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
 public:
  static constexpr Tuid iid = make_tuid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
  // Receives the state the component wrote, so both sides must agree on its layout; setState below
  // takes the controller's own.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 index, ParameterInfo& info) = 0;
  // An array parameter is really a pointer: sizeof(text) gives 8, not 256, and a writer has to
  // stop after 127 characters and a terminator.
  virtual tresult getParamStringByValue(ParamID id, ParamValue normalized, String128 text) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* text, ParamValue& normalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue normalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plain) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(class IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

class IComponentHandler : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
  // A user's change runs beginEdit, one or more performEdit, then endEdit for the same id, so that
  // the host can record it as one gesture.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue normalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
};

class IComponentHandler2 : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
  virtual tresult setDirty(TBool state) = 0;
  virtual tresult requestOpenEditor(FIDString name) = 0;
  virtual tresult startGroupEdit() = 0;
  virtual tresult finishGroupEdit() = 0;
};

class IHostApplication : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
  virtual tresult getName(String128 name) = 0;
  virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;
};

class IParamValueQueue : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  virtual tresult getPoint(int32 index, int32& sample_offset, ParamValue& value) = 0;
  virtual tresult addPoint(int32 sample_offset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  // The id goes by reference, which the ABI passes as an address; taking it by value would put the
  // number itself in that register and break the call.
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

class IEventList : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
  virtual int32 getEventCount() = 0;
  virtual tresult getEvent(int32 index, Event& event) = 0;
  virtual tresult addEvent(Event& event) = 0;
};

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  // With the X11 type, parent holds the window id itself converted to a pointer, so it is cast
  // back to an integer and not dereferenced.
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16 key_code, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16 key_code, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* new_size) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  // A view that wants another size asks here; the host answers by calling the view's onSize.
  virtual tresult resizeView(IPlugView* view, ViewRect* new_size) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
  virtual tresult setContentScaleFactor(float factor) = 0;
};

class IEventHandler : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
  virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
  virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
 public:
  static constexpr Tuid iid = make_tuid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  // Takes no descriptor: the handler pointer alone names the registration, so it has to be the
  // same pointer that was registered.
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

// The module's exported entry: the caller owns one reference of the factory.
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

}  // namespace vst3

/*
 * Fixes the numbers and memory layouts that a host and a plug-in exchange, so the order or width
 * of a field or the value of a constant cannot change without breaking binary callers. Ids are
 * built by make_tuid, at compile time for constants, and compared by same_id. Other constants
 * select how struct fields are read: the sample size picks the buffer pointer, state bits tell
 * which transport fields hold data, and an event's type picks its union member.
 */
#pragma once
// The VST3 plug-in ABI on Linux x86-64 as this project uses it: basic types, result
// codes, constants and the plain structs, written for binary compatibility with every
// VST3 host (natural alignment, default calling convention). The sizes and offsets are
// checked at the bottom.
#include <cstddef>
#include <cstdint>

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using SpeakerArrangement = uint64;
using FileDescriptor = int;
using TimerInterval = uint64;
using AttrID = const char*;

// Result codes: Linux values, not the Windows HRESULTs.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
// Shares 0 with kResultOk. The failure codes are mostly positive, so success is tested by
// comparing with 0 and not by sign.
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte interface or class id: the big-endian bytes of its four declared words.
struct Tuid {
  char bytes[16];
};

// Shifts by 24, 16, 8 and 0 put the highest byte of each word first, whatever the byte order of
// the machine: 0x22888DDB becomes 22 88 8D DB, and the third word starts at byte 8. char is signed
// on this platform, so 0x83 is stored as -125; compare the bytes as memory and not as numbers.
constexpr Tuid make_tuid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  Tuid id{};
  const uint32 words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) id.bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
  return id;
}

bool same_id(const char* a, const Tuid& b) noexcept;

// ---- factory ----
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr int32 kFactoryClassesDiscardable = 1;
inline constexpr int32 kFactoryUnicode = 16;
inline constexpr const char* kAudioModuleClass = "Audio Module Class";

struct PFactoryInfo {
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  char cid[16];
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

// The first 116 bytes match PClassInfo, so the new fields start where that one ends.
struct PClassInfo2 {
  char cid[16];
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

// Only name, vendor, version and sdkVersion are wide. name takes 128 bytes instead of 64, which
// moves classFlags from 116 to 180, so from name on this is no longer laid out like PClassInfo2.
struct PClassInfoW {
  char cid[16];
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

// ---- buses ----
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr uint32 kDefaultActive = 1;
// One bit per speaker, so the channel count is the number of set bits: 0x3 has two, and kMono has
// one, bit 19.
inline constexpr SpeakerArrangement kStereo = 0x3;
inline constexpr SpeakerArrangement kMono = 0x80000;

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// ---- processing ----
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // Bit n stands for channel n; a set bit marks that channel as silent.
  uint64 silenceFlags;
  // Both members share the same 8 bytes; symbolicSampleSize in ProcessData tells which one
  // applies, kSample32 for float and kSample64 for double.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

// Only named here because vst3_interfaces.hpp includes this header; including it back would be a
// cycle, and pointers need no definition.
class IParameterChanges;
class IEventList;
struct ProcessContext;

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // May be 0 when the host only delivers parameter changes, so a block without samples still has
  // its queues read.
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

// ProcessContext.state bits
inline constexpr uint32 kPlaying = 0x2;
inline constexpr uint32 kCycleActive = 0x4;
inline constexpr uint32 kRecording = 0x8;
// A Valid bit covers its field in ProcessContext: without kTempoValid, for example, tempo must not
// be used.
inline constexpr uint32 kProjectTimeMusicValid = 0x200;
inline constexpr uint32 kTempoValid = 0x400;
inline constexpr uint32 kBarPositionValid = 0x800;
inline constexpr uint32 kCycleValid = 0x1000;
inline constexpr uint32 kTimeSigValid = 0x2000;

// chord at 88 takes 4 bytes, samplesToNextClock ends at 108, and the 8-byte alignment rounds the
// size up to 112.
struct ProcessContext {
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  double projectTimeMusic;
  double barPositionMusic;
  double cycleStartMusic;
  double cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

// ---- events ----
inline constexpr uint16 kNoteOnEvent = 0;
inline constexpr uint16 kNoteOffEvent = 1;

struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};

// Not a prefix of NoteOnEvent: velocity is at offset 4 and tuning at 12, while NoteOnEvent has
// tuning at 4 and velocity at 8, so the two union members cannot be read through each other.
struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent {
  uint32 size;
  uint32 type;
  const uint8* bytes;
};

struct Event {
  int32 busIndex;
  int32 sampleOffset;
  double ppqPosition;
  uint16 flags;
  uint16 type;
  // type has to be checked before a member is read. The fields above end at byte 20, but the
  // pointer in DataEvent aligns the union to 8, so it starts at 24.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    unsigned char other[24];  // the largest typed event (note expression text)
  };
};

// ---- parameters ----
inline constexpr int32 kCanAutomate = 1;
inline constexpr int32 kIsReadOnly = 2;
inline constexpr int32 kIsList = 8;
inline constexpr int32 kIsHidden = 16;
inline constexpr int32 kIsBypass = 0x10000;
inline constexpr UnitID kRootUnitId = 0;

// The id and three 256-byte texts end at 772, and stepCount brings the offset to 776, already a
// multiple of 8, so no padding is needed before the double.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // 0 means continuous; n steps give n + 1 values, so 3 steps lie at normalized 0, 1/3, 2/3 and 1.
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

// restartComponent flags
inline constexpr int32 kReloadComponent = 0x1;
inline constexpr int32 kIoChanged = 0x2;
inline constexpr int32 kParamValuesChanged = 0x4;
inline constexpr int32 kLatencyChanged = 0x8;

// ---- streams ----
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

// ---- editor ----
inline constexpr const char* kEditorViewName = "editor";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Holds edges, not a size: width is right - left and height is bottom - top.
struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

// A moved field fails the build here instead of being misread across the binary border; a size
// check alone would miss two swapped fields of equal width, hence the offsets.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
              offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 && offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, barPositionMusic) == 48 && offsetof(ProcessContext, cycleStartMusic) == 56 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16);
static_assert(sizeof(Event) == 48 && offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 &&
              offsetof(Event, noteOn) == 24);
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(ViewRect) == 16);

}  // namespace vst3

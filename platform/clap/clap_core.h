/* The core of the CLAP 1.2.10 plug-in ABI as this project uses it: version, entry,
 * plugin factory, descriptor, host, plugin, process data, events, event lists and
 * streams. Written for binary compatibility with every CLAP host: field order, types
 * and ids match the published ABI; the sizes and offsets are checked at the bottom. */
#ifndef BROVANE_PLATFORM_CLAP_CORE_H
#define BROVANE_PLATFORM_CLAP_CORE_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* C calling convention everywhere; no attribute is needed on x86-64 Linux. */
#define CLAP_ABI

/* ---- version ---- */
typedef struct clap_version {
  /* Three 32-bit numbers take 12 bytes, so a pointer that follows this struct starts at 16 after 4
     bytes of padding. The host, descriptor and entry structs all rely on that. */
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1u
#define CLAP_VERSION_MINOR 2u
#define CLAP_VERSION_REVISION 10u
/* A brace list, so it fits only where a clap_version_t is initialised, such as the first field of
   the descriptor or the entry. */
#define CLAP_VERSION_INIT {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION}

/* Every 1.x version is compatible; 0.x versions were development drafts. */
static inline bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

/* ---- ids and fixed text sizes ---- */
typedef uint32_t clap_id;
/* Reserved as "no id", so a real port or parameter must not use this value. */
#define CLAP_INVALID_ID UINT32_MAX
/* The size counts the terminating zero, leaving 255 bytes of text. It is part of the binary
   layout: another value would move each field that follows such an array in the info structs. */
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

/* ---- fixed-point timeline values ---- */
typedef int64_t clap_beattime;
/* Both timeline types are plain 64-bit integers, so the compiler does not catch beats passed as
   seconds. */
typedef int64_t clap_sectime;
/* The low 31 bits hold the fraction: 1.5 beats is stored as 3221225472. Divide by the factor as a
   double to get beats back; an integer division would drop the fraction. The LL suffix matters
   because 1 << 31 does not fit a 32-bit int. */
#define CLAP_BEATTIME_FACTOR (1LL << 31)
/* The same scale for seconds: 0.25 s is stored as 536870912. */
#define CLAP_SECTIME_FACTOR (1LL << 31)

/* ---- events ---- */
typedef struct clap_event_header {
  /* The header is the first member of each event struct, so a pointer to it can be cast to the
     whole event once the type is known. The size lets a reader copy or pass over an event it does
     not understand. */
  uint32_t size;     /* size of the whole event, header included */
  /* Counted from the first frame of the current block, so it stays below frames_count. Splitting
     the block at these offsets gives sample-accurate changes. */
  uint32_t time;     /* frame offset inside the block */
  /* Test this before type: the same type number can mean something else in another event space. */
  uint16_t space_id; /* CLAP_CORE_EVENT_SPACE_ID for the core events */
  uint16_t type;
  uint32_t flags;
} clap_event_header_t;

#define CLAP_CORE_EVENT_SPACE_ID 0

/* Bits to be combined in header.flags: a live event that should not be recorded carries 1 | 2 = 3. */
enum clap_event_flags {
  CLAP_EVENT_IS_LIVE = 1 << 0,
  CLAP_EVENT_DONT_RECORD = 1 << 1,
};

enum {
  /* Plain numbers, not bits, so compare type with ==. The type decides which struct the header is
     cast to: 0 to 3 share clap_event_note, 5 is clap_event_param_value, and 7 and 8 share
     clap_event_param_gesture. */
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,
  /* Sent by the plug-in to tell the host that a voice has finished; NOTE_OFF only releases the
     key, and the voice may ring on after it. */
  CLAP_EVENT_NOTE_END = 3,
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  /* A value event sets the parameter, while a modulation event is an offset on top of it and
     leaves the stored value alone. */
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  /* Begin and end enclose the value events of one user action, so the host can treat them as a
     single touch when it records automation. */
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

/* Note on, off, choke and end. -1 in note_id, port_index, channel or key is a wildcard. */
typedef struct clap_event_note {
  clap_event_header_t header;
  /* To match an event against a voice, compare each of the four address fields and let -1 match
     anything: key 60 with the other three at -1 reaches every voice on key 60. */
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  /* The key ends at byte 26 and a double needs an 8-byte boundary, so 6 bytes of padding put this
     at 32. */
  double velocity; /* 0 .. 1 */
} clap_event_note_t;

typedef struct clap_event_param_value {
  clap_event_header_t header;
  clap_id param_id;
  /* The pointer the plug-in gave out in clap_param_info.cookie, which saves a lookup. It may be
     null, in which case param_id has to be used. */
  void *cookie;
  /* With -1 in this field and the three after it the change applies to the whole parameter; other
     values narrow it to matching notes. */
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  /* In the parameter's own range from min_value to max_value, not scaled to 0 .. 1. */
  double value;
} clap_event_param_value_t;

typedef struct clap_event_param_gesture {
  clap_event_header_t header;
  /* A gesture carries no value; the header's type tells whether it begins or ends. */
  clap_id param_id;
} clap_event_param_gesture_t;

typedef struct clap_event_midi {
  clap_event_header_t header;
  uint16_t port_index;
  /* One short MIDI 1.0 message with the status byte first: 0x90, 60, 100 is a note on for key 60
     on the first channel. Three bytes after port_index end at 21, and the struct is padded to 24. */
  uint8_t data[3];
} clap_event_midi_t;

enum clap_transport_flags {
  /* The HAS bits say which groups of fields in clap_event_transport hold real data. Without
     HAS_TEMPO, for example, tempo must not be used. */
  CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
  CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
  CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
  CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
  CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
  CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
  CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

typedef struct clap_event_transport {
  clap_event_header_t header;
  uint32_t flags;
  /* Fixed point, see CLAP_BEATTIME_FACTOR. The 64-bit alignment leaves 4 bytes of padding after
     flags. */
  clap_beattime song_pos_beats;
  clap_sectime song_pos_seconds;
  double tempo;     /* beats per minute */
  /* The tempo n frames later is tempo + n * tempo_inc: 120 with an increment of 0.001 reaches
     120.1 after 100 frames. */
  double tempo_inc; /* tempo increment per frame until the next transport event */
  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;
  /* The beat position where the current bar begins. In 4/4 at song position 9.5, bar_start is 8
     and bar_number is 2, so the playhead is 1.5 beats into the bar. */
  clap_beattime bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
} clap_event_transport_t;

/* Input events are sorted by time; the list belongs to the host. */
typedef struct clap_input_events {
  /* Private to whoever provides the list. The functions take the list itself as their argument so
     they can find it again. */
  void *ctx;
  uint32_t(CLAP_ABI *size)(const struct clap_input_events *list);
  /* The result points into the list's own storage, so an event needed after the process call has
     to be copied. */
  const clap_event_header_t *(CLAP_ABI *get)(const struct clap_input_events *list,
                                             uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
  /* Events go in by rising time, as in the input list. The push takes a copy, so the event may
     live on the caller's stack. */
  void *ctx;
  /* false when the event could not be pushed */
  bool(CLAP_ABI *try_push)(const struct clap_output_events *list,
                           const clap_event_header_t *event);
} clap_output_events_t;

/* ---- audio buffers and the process call ---- */
typedef struct clap_audio_buffer {
  /* Indexed by channel, then frame: data32[1][0] is the first sample of the second channel. A
     block uses either this or data64, and 64-bit data needs a port that declared support for it. */
  float **data32;
  double **data64;
  uint32_t channel_count;
  uint32_t latency;
  /* Bit n says that channel n holds one value for the whole block; 1 on a stereo buffer means only
     the first channel is constant. It is a hint, so the samples still have to be filled in. */
  uint64_t constant_mask;
} clap_audio_buffer_t;

typedef int32_t clap_process_status;
enum {
  /* Zero is the failure here, unlike the common convention where zero means success. */
  CLAP_PROCESS_ERROR = 0,
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  /* Asks the host to use the tail extension's length to decide when processing may stop. */
  CLAP_PROCESS_TAIL = 3,
  /* Nothing more to do until a new event or a change on an audio input. */
  CLAP_PROCESS_SLEEP = 4,
};

typedef struct clap_process {
  int64_t steady_time; /* -1 when the host has none */
  /* Varies from block to block within the range passed to activate, so buffers are sized for the
     maximum there. */
  uint32_t frames_count;
  const clap_event_transport_t *transport; /* none when the host has no transport */
  /* One entry per port, in the order of the audio ports extension, with the length in
     audio_inputs_count. Input and output may share memory when the ports are declared as an
     in-place pair. */
  const clap_audio_buffer_t *audio_inputs;
  clap_audio_buffer_t *audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events_t *in_events;
  const clap_output_events_t *out_events;
} clap_process_t;

/* ---- streams (state) ---- */
typedef struct clap_istream {
  /* A read may deliver fewer bytes than asked for, so a reader loops until it has them all or gets
     0 or -1. */
  void *ctx;
  /* bytes read, 0 at the end, -1 on error */
  int64_t(CLAP_ABI *read)(const struct clap_istream *stream, void *buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
  /* A write may also take only part of the data; go on from the returned count until everything is
     out. */
  void *ctx;
  /* bytes written, -1 on error */
  int64_t(CLAP_ABI *write)(const struct clap_ostream *stream, const void *buffer,
                           uint64_t size);
} clap_ostream_t;

/* ---- host ---- */
typedef struct clap_host {
  clap_version_t clap_version;
  /* Belongs to the host; a plug-in leaves it alone. */
  void *host_data;
  const char *name;
  const char *vendor;
  const char *url;
  const char *version;
  /* Returns null when the host lacks the extension. Otherwise cast the result to the struct that
     belongs to the id, such as clap_host_params_t for "clap.params". */
  const void *(CLAP_ABI *get_extension)(const struct clap_host *host, const char *extension_id);
  /* The three requests only ask: the host acts later, so a caller cannot count on the effect when
     the call returns. A restart means deactivate followed by activate. */
  void(CLAP_ABI *request_restart)(const struct clap_host *host);
  void(CLAP_ABI *request_process)(const struct clap_host *host);
  void(CLAP_ABI *request_callback)(const struct clap_host *host);
} clap_host_t;

/* ---- plugin descriptor and plugin ---- */
typedef struct clap_plugin_descriptor {
  clap_version_t clap_version;
  /* Saved projects find the plug-in by this text, and create_plugin receives it, so it has to stay
     the same between releases. */
  const char *id;
  const char *name;
  const char *vendor;
  const char *url;
  const char *manual_url;
  const char *support_url;
  const char *version;
  const char *description;
  const char *const *features; /* terminated by a null pointer */
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
  const clap_plugin_descriptor_t *desc;
  /* Where the plug-in keeps its own instance; each callback gets the clap_plugin pointer and
     reaches its object through this. */
  void *plugin_data;
  /* The calls nest: init, activate, start_processing, process for each block, stop_processing,
     deactivate, destroy. Host extensions are looked up from init onwards, not while the instance
     is being created. */
  bool(CLAP_ABI *init)(const struct clap_plugin *plugin);
  void(CLAP_ABI *destroy)(const struct clap_plugin *plugin);
  /* Runs on the main thread, so this is the place to allocate for max_frames_count; process runs
     on the audio thread and should not allocate. */
  bool(CLAP_ABI *activate)(const struct clap_plugin *plugin, double sample_rate,
                           uint32_t min_frames_count, uint32_t max_frames_count);
  void(CLAP_ABI *deactivate)(const struct clap_plugin *plugin);
  bool(CLAP_ABI *start_processing)(const struct clap_plugin *plugin);
  void(CLAP_ABI *stop_processing)(const struct clap_plugin *plugin);
  /* Clears running voices and signal history such as delay lines and filters, but keeps parameter
     values. */
  void(CLAP_ABI *reset)(const struct clap_plugin *plugin);
  clap_process_status(CLAP_ABI *process)(const struct clap_plugin *plugin,
                                         const clap_process_t *process);
  const void *(CLAP_ABI *get_extension)(const struct clap_plugin *plugin, const char *id);
  /* The answer to the host's request_callback, a way to move work from the audio thread to the
     main thread. */
  void(CLAP_ABI *on_main_thread)(const struct clap_plugin *plugin);
} clap_plugin_t;

/* ---- plugin factory ---- */
#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory {
  uint32_t(CLAP_ABI *get_plugin_count)(const struct clap_plugin_factory *factory);
  const clap_plugin_descriptor_t *(CLAP_ABI *get_plugin_descriptor)(
      const struct clap_plugin_factory *factory, uint32_t index);
  /* Returns null when the id is unknown or creation fails. The caller owns the result and ends it
     with its destroy function, then calls init before anything else. */
  const clap_plugin_t *(CLAP_ABI *create_plugin)(const struct clap_plugin_factory *factory,
                                                 const clap_host_t *host,
                                                 const char *plugin_id);
} clap_plugin_factory_t;

/* ---- entry (the exported symbol "clap_entry") ---- */
typedef struct clap_plugin_entry {
  clap_version_t clap_version;
  /* Called before get_factory. A false result means the library cannot be used. */
  bool(CLAP_ABI *init)(const char *plugin_path);
  void(CLAP_ABI *deinit)(void);
  /* Compare the id by text, not by pointer, since the caller's string is a different object. An
     unknown id gets null. */
  const void *(CLAP_ABI *get_factory)(const char *factory_id);
} clap_plugin_entry_t;

#define CLAP_ENTRY_SYMBOL "clap_entry"

/* ---- layout checks (x86-64) ---- */
#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(clap_version_t) == 12, "clap_version");
/* A size check alone misses two swapped fields of equal size, so the offsets are checked too. */
static_assert(sizeof(clap_event_header_t) == 16, "clap_event_header");
static_assert(offsetof(clap_event_header_t, time) == 4, "clap_event_header.time");
static_assert(offsetof(clap_event_header_t, space_id) == 8, "clap_event_header.space_id");
static_assert(offsetof(clap_event_header_t, type) == 10, "clap_event_header.type");
static_assert(offsetof(clap_event_header_t, flags) == 12, "clap_event_header.flags");
/* The fields end at 16 + 4 + 2 + 2 + 2 = 26; padding to 32 and an 8-byte double make 40. */
static_assert(sizeof(clap_event_note_t) == 40, "clap_event_note");
static_assert(offsetof(clap_event_note_t, note_id) == 16, "clap_event_note.note_id");
static_assert(offsetof(clap_event_note_t, port_index) == 20, "clap_event_note.port_index");
static_assert(offsetof(clap_event_note_t, channel) == 22, "clap_event_note.channel");
static_assert(offsetof(clap_event_note_t, key) == 24, "clap_event_note.key");
static_assert(offsetof(clap_event_note_t, velocity) == 32, "clap_event_note.velocity");
static_assert(sizeof(clap_event_param_value_t) == 56, "clap_event_param_value");
static_assert(offsetof(clap_event_param_value_t, param_id) == 16, "param_value.param_id");
static_assert(offsetof(clap_event_param_value_t, cookie) == 24, "param_value.cookie");
static_assert(offsetof(clap_event_param_value_t, note_id) == 32, "param_value.note_id");
static_assert(offsetof(clap_event_param_value_t, key) == 40, "param_value.key");
static_assert(offsetof(clap_event_param_value_t, value) == 48, "param_value.value");
static_assert(sizeof(clap_event_param_gesture_t) == 20, "clap_event_param_gesture");
static_assert(offsetof(clap_event_param_gesture_t, param_id) == 16, "gesture.param_id");
static_assert(sizeof(clap_event_midi_t) == 24, "clap_event_midi");
static_assert(offsetof(clap_event_midi_t, port_index) == 16, "midi.port_index");
static_assert(offsetof(clap_event_midi_t, data) == 18, "midi.data");
/* 20 bytes up to flags, 4 of padding, nine 8-byte fields and 8 bytes of bar number and time
   signature: 24 + 72 + 8 = 104. */
static_assert(sizeof(clap_event_transport_t) == 104, "clap_event_transport");
static_assert(offsetof(clap_event_transport_t, flags) == 16, "transport.flags");
static_assert(offsetof(clap_event_transport_t, song_pos_beats) == 24, "transport.song_pos_beats");
static_assert(offsetof(clap_event_transport_t, tempo) == 40, "transport.tempo");
static_assert(offsetof(clap_event_transport_t, bar_start) == 88, "transport.bar_start");
static_assert(offsetof(clap_event_transport_t, bar_number) == 96, "transport.bar_number");
static_assert(offsetof(clap_event_transport_t, tsig_num) == 100, "transport.tsig_num");
static_assert(offsetof(clap_event_transport_t, tsig_denom) == 102, "transport.tsig_denom");
static_assert(sizeof(clap_input_events_t) == 24, "clap_input_events");
static_assert(sizeof(clap_output_events_t) == 16, "clap_output_events");
static_assert(sizeof(clap_audio_buffer_t) == 32, "clap_audio_buffer");
static_assert(offsetof(clap_audio_buffer_t, channel_count) == 16, "audio_buffer.channel_count");
static_assert(offsetof(clap_audio_buffer_t, latency) == 20, "audio_buffer.latency");
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == 24, "audio_buffer.constant_mask");
static_assert(sizeof(clap_process_t) == 64, "clap_process");
static_assert(offsetof(clap_process_t, frames_count) == 8, "process.frames_count");
static_assert(offsetof(clap_process_t, transport) == 16, "process.transport");
static_assert(offsetof(clap_process_t, audio_inputs) == 24, "process.audio_inputs");
static_assert(offsetof(clap_process_t, audio_outputs) == 32, "process.audio_outputs");
static_assert(offsetof(clap_process_t, audio_inputs_count) == 40, "process.audio_inputs_count");
static_assert(offsetof(clap_process_t, audio_outputs_count) == 44, "process.audio_outputs_count");
static_assert(offsetof(clap_process_t, in_events) == 48, "process.in_events");
static_assert(offsetof(clap_process_t, out_events) == 56, "process.out_events");
static_assert(sizeof(clap_istream_t) == 16, "clap_istream");
static_assert(sizeof(clap_ostream_t) == 16, "clap_ostream");
/* 16 bytes for the padded version and nine pointers of 8 bytes: 16 + 72 = 88. */
static_assert(sizeof(clap_host_t) == 88, "clap_host");
static_assert(offsetof(clap_host_t, host_data) == 16, "host.host_data");
static_assert(offsetof(clap_host_t, get_extension) == 56, "host.get_extension");
static_assert(offsetof(clap_host_t, request_callback) == 80, "host.request_callback");
static_assert(sizeof(clap_plugin_descriptor_t) == 88, "clap_plugin_descriptor");
static_assert(offsetof(clap_plugin_descriptor_t, id) == 16, "descriptor.id");
static_assert(offsetof(clap_plugin_descriptor_t, description) == 72, "descriptor.description");
static_assert(offsetof(clap_plugin_descriptor_t, features) == 80, "descriptor.features");
/* Twelve pointers. process is the tenth, so it lies at 9 * 8 = 72; a function inserted before it
   would make a host call the wrong one. */
static_assert(sizeof(clap_plugin_t) == 96, "clap_plugin");
static_assert(offsetof(clap_plugin_t, plugin_data) == 8, "plugin.plugin_data");
static_assert(offsetof(clap_plugin_t, init) == 16, "plugin.init");
static_assert(offsetof(clap_plugin_t, process) == 72, "plugin.process");
static_assert(offsetof(clap_plugin_t, get_extension) == 80, "plugin.get_extension");
static_assert(offsetof(clap_plugin_t, on_main_thread) == 88, "plugin.on_main_thread");
static_assert(sizeof(clap_plugin_factory_t) == 24, "clap_plugin_factory");
static_assert(sizeof(clap_plugin_entry_t) == 40, "clap_plugin_entry");
static_assert(offsetof(clap_plugin_entry_t, init) == 16, "entry.init");
static_assert(offsetof(clap_plugin_entry_t, deinit) == 24, "entry.deinit");
static_assert(offsetof(clap_plugin_entry_t, get_factory) == 32, "entry.get_factory");
#endif

#ifdef __cplusplus
}
#endif

#endif

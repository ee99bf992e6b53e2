/* The CLAP 1.2.10 extensions this project offers or calls: audio ports, note ports,
 * params, state, latency, tail, render, gui, timer support, posix fd support on the
 * plug-in side; latency, params, state, timer support, posix fd support, thread check
 * and log on the host side. Sizes and key offsets are checked at the bottom. */
#ifndef BROVANE_PLATFORM_CLAP_EXT_H
#define BROVANE_PLATFORM_CLAP_EXT_H

#include "platform/clap/clap_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- audio ports ---- */
#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
/* Port types are compared as text and have to agree with channel_count: 1 for mono, 2 for stereo. */
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"

enum {
  /* At most one port per direction is the main one, and it belongs at index 0. */
  CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
  /* Without this bit the host supplies data32 only. PREFERS_64BITS makes sense only together with
     it. */
  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
  /* Ports with this bit must all get the same sample width in one process call, so a processing
     loop need not mix float and double. */
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
  /* The lasting name of the port; the index passed to get is only its place in the list. */
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  /* Only the pointer is handed over, so the text must outlive the call; a string constant such as
     CLAP_PORT_STEREO does. */
  const char *port_type;
  /* The id of the port in the other direction that may share its buffer. Processing then has to
     read an input sample before it writes the output at the same place. */
  clap_id in_place_pair; /* CLAP_INVALID_ID when there is none */
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
  /* Inputs and outputs are counted and indexed separately: the host asks count for one direction,
     then get for 0 up to count - 1. An index outside that range gets false and no usable info. */
  uint32_t(CLAP_ABI *count)(const clap_plugin_t *plugin, bool is_input);
  bool(CLAP_ABI *get)(const clap_plugin_t *plugin, uint32_t index, bool is_input,
                      clap_audio_port_info_t *info);
} clap_plugin_audio_ports_t;

/* ---- note ports ---- */
#define CLAP_EXT_NOTE_PORTS "clap.note-ports"

enum clap_note_dialect {
  /* Bits, since a port can accept several dialects at once: CLAP and MIDI together are 1 | 2 = 3. */
  CLAP_NOTE_DIALECT_CLAP = 1 << 0,
  CLAP_NOTE_DIALECT_MIDI = 1 << 1,
  CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
  CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info {
  clap_id id;
  uint32_t supported_dialects;
  /* Exactly one bit, and one that is also set in supported_dialects. */
  uint32_t preferred_dialect;
  char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports {
  /* The same walk as for audio ports: count per direction, then get by index. */
  uint32_t(CLAP_ABI *count)(const clap_plugin_t *plugin, bool is_input);
  bool(CLAP_ABI *get)(const clap_plugin_t *plugin, uint32_t index, bool is_input,
                      clap_note_port_info_t *info);
} clap_plugin_note_ports_t;

/* ---- params ---- */
#define CLAP_EXT_PARAMS "clap.params"

enum {
  /* Whole-number values; the double in an event is converted to an integer, so 2.0 means step 2. */
  CLAP_PARAM_IS_STEPPED = 1 << 0,
  CLAP_PARAM_IS_PERIODIC = 1 << 1,
  CLAP_PARAM_IS_HIDDEN = 1 << 2,
  CLAP_PARAM_IS_READONLY = 1 << 3,
  /* Lets the host tie its own bypass switch to this parameter, which is a stepped one from 0 to 1. */
  CLAP_PARAM_IS_BYPASS = 1 << 4,
  /* The four bits below refine this one: they say whether automation may also address single
     notes, keys, channels or ports through the fields of the value event. */
  CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
  CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
  CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
  CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
  CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
  /* Whether CLAP_EVENT_PARAM_MOD is accepted, with the same four refinements as automation. */
  CLAP_PARAM_IS_MODULATABLE = 1 << 10,
  CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
  CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
  CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
  CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
  /* While the plug-in is active, a change must come in through process and not through flush. */
  CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
  /* The steps are named choices, so it goes with IS_STEPPED and value_to_text should give a text
     for each step. */
  CLAP_PARAM_IS_ENUM = 1 << 16,
};
/* A fixed 32-bit type, because the size of an enum is up to the compiler while the struct field
   must be 4 bytes. */
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
  /* Saved automation refers to this number, so it must not change between releases, even when the
     order by index does. */
  clap_id id;
  clap_param_info_flags flags;
  /* Comes back in clap_event_param_value.cookie, so it must stay valid as long as the host may
     send events. */
  void *cookie;
  char name[CLAP_NAME_SIZE];
  /* A path with slashes that groups parameters in the host's list, such as "eq/low"; empty puts
     the parameter at the top level. */
  char module[CLAP_PATH_SIZE];
  /* Plain units, the same scale as event values, get_value and the text functions. The default
     lies between the two limits. */
  double min_value;
  double max_value;
  double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
  uint32_t(CLAP_ABI *count)(const clap_plugin_t *plugin);
  /* Takes an index from 0 to count - 1, while the functions after it take the id. Mixing them up
     compiles, as both are 32-bit numbers. */
  bool(CLAP_ABI *get_info)(const clap_plugin_t *plugin, uint32_t param_index,
                           clap_param_info_t *param_info);
  bool(CLAP_ABI *get_value)(const clap_plugin_t *plugin, clap_id param_id, double *out_value);
  /* The capacity includes the terminating zero, so 8 leaves room for 7 bytes of text. */
  bool(CLAP_ABI *value_to_text)(const clap_plugin_t *plugin, clap_id param_id, double value,
                                char *out_buffer, uint32_t out_buffer_capacity);
  /* The inverse of value_to_text: text produced there should be understood here, including its
     unit. */
  bool(CLAP_ABI *text_to_value)(const clap_plugin_t *plugin, clap_id param_id,
                                const char *param_value_text, double *out_value);
  /* Carries parameter events both ways when no audio is being processed. It never runs at the same
     time as process, so both can share the event code. */
  void(CLAP_ABI *flush)(const clap_plugin_t *plugin, const clap_input_events_t *in,
                        const clap_output_events_t *out);
} clap_plugin_params_t;

enum {
  /* Tells the host what to read again: the values, the text shown for them, or the info such as
     the name. The bits can be combined. */
  CLAP_PARAM_RESCAN_VALUES = 1 << 0,
  CLAP_PARAM_RESCAN_TEXT = 1 << 1,
  CLAP_PARAM_RESCAN_INFO = 1 << 2,
  /* For changes that affect the parameter list itself, such as an added or removed parameter;
     allowed only while the plug-in is deactivated. */
  CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;

enum {
  /* Says what the host should drop for one parameter id: everything, only automation or only
     modulation. */
  CLAP_PARAM_CLEAR_ALL = 1 << 0,
  CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
  CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
  void(CLAP_ABI *rescan)(const clap_host_t *host, clap_param_rescan_flags flags);
  void(CLAP_ABI *clear)(const clap_host_t *host, clap_id param_id, clap_param_clear_flags flags);
  /* Asks for a later flush or process call, so that a change made in the editor reaches the host
     even while audio is stopped. Not meant for the audio thread. */
  void(CLAP_ABI *request_flush)(const clap_host_t *host);
} clap_host_params_t;

/* ---- state ---- */
#define CLAP_EXT_STATE "clap.state"

typedef struct clap_plugin_state {
  /* load has to understand what save wrote, also from older releases, so a format number at the
     front is useful. Both streams may move fewer bytes than asked for, and a false result reports
     failure. */
  bool(CLAP_ABI *save)(const clap_plugin_t *plugin, const clap_ostream_t *stream);
  bool(CLAP_ABI *load)(const clap_plugin_t *plugin, const clap_istream_t *stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
  /* Tells the host that the saved state has changed, for changes it cannot see as parameter
     events. */
  void(CLAP_ABI *mark_dirty)(const clap_host_t *host);
} clap_host_state_t;

/* ---- latency ---- */
#define CLAP_EXT_LATENCY "clap.latency"

typedef struct clap_plugin_latency {
  /* In frames at the current sample rate: 5 ms at 48000 is 240. */
  uint32_t(CLAP_ABI *get)(const clap_plugin_t *plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
  /* The latency may change only during activate. An active plug-in asks for a restart first and
     reports the new number there. */
  void(CLAP_ABI *changed)(const clap_host_t *host);
} clap_host_latency_t;

/* ---- tail ---- */
#define CLAP_EXT_TAIL "clap.tail"

typedef struct clap_plugin_tail {
  /* In frames, so it depends on the sample rate: a tail of 2 s at 48000 is 96000. */
  uint32_t(CLAP_ABI *get)(const clap_plugin_t *plugin); /* INT32_MAX: infinite */
} clap_plugin_tail_t;

/* ---- render ---- */
#define CLAP_EXT_RENDER "clap.render"

enum {
  CLAP_RENDER_REALTIME = 0,
  /* Rendering faster or slower than real time, so slower but better processing is affordable. */
  CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render {
  /* True for a plug-in that cannot run faster than real time, for example one that drives
     hardware. */
  bool(CLAP_ABI *has_hard_realtime_requirement)(const clap_plugin_t *plugin);
  bool(CLAP_ABI *set)(const clap_plugin_t *plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

/* ---- gui ---- */
#define CLAP_EXT_GUI "clap.gui"
/* Names of window systems, used by is_api_supported, create and clap_window.api. Compare them as
   text. */
#define CLAP_WINDOW_API_WIN32 "win32"
#define CLAP_WINDOW_API_COCOA "cocoa"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_WAYLAND "wayland"

typedef void *clap_hwnd;
typedef void *clap_nsview;
/* Matches the type of an X11 window id without including the Xlib headers; on x86-64 Linux it is 8
   bytes. */
typedef unsigned long clap_xwnd;

typedef struct clap_window {
  /* Decides which union member is valid, so test it first: with "x11" only the x11 member may be
     read. */
  const char *api;
  union {
    clap_nsview cocoa;
    clap_xwnd x11;
    clap_hwnd win32;
    void *ptr;
  };
} clap_window_t;

typedef struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  /* The two ratio numbers below count only when this is set; 16 and 9 ask for a 16:9 window. */
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
  /* A floating window is created by the plug-in itself and goes with set_transient, an embedded
     one goes into the host's window through set_parent. */
  bool(CLAP_ABI *is_api_supported)(const clap_plugin_t *plugin, const char *api, bool is_floating);
  bool(CLAP_ABI *get_preferred_api)(const clap_plugin_t *plugin, const char **api,
                                    bool *is_floating);
  /* Comes before the size, parent and show calls, and destroy ends what it started. The usual path
     for an embedded editor is create, set_scale, get_size, set_parent, show. */
  bool(CLAP_ABI *create)(const clap_plugin_t *plugin, const char *api, bool is_floating);
  void(CLAP_ABI *destroy)(const clap_plugin_t *plugin);
  bool(CLAP_ABI *set_scale)(const clap_plugin_t *plugin, double scale);
  bool(CLAP_ABI *get_size)(const clap_plugin_t *plugin, uint32_t *width, uint32_t *height);
  bool(CLAP_ABI *can_resize)(const clap_plugin_t *plugin);
  bool(CLAP_ABI *get_resize_hints)(const clap_plugin_t *plugin, clap_gui_resize_hints_t *hints);
  /* Changes both numbers in place to the nearest size the editor can take and does not resize; the
     host passes the result to set_size. */
  bool(CLAP_ABI *adjust_size)(const clap_plugin_t *plugin, uint32_t *width, uint32_t *height);
  bool(CLAP_ABI *set_size)(const clap_plugin_t *plugin, uint32_t width, uint32_t height);
  bool(CLAP_ABI *set_parent)(const clap_plugin_t *plugin, const clap_window_t *window);
  bool(CLAP_ABI *set_transient)(const clap_plugin_t *plugin, const clap_window_t *window);
  void(CLAP_ABI *suggest_title)(const clap_plugin_t *plugin, const char *title);
  bool(CLAP_ABI *show)(const clap_plugin_t *plugin);
  bool(CLAP_ABI *hide)(const clap_plugin_t *plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
  void(CLAP_ABI *resize_hints_changed)(const clap_host_t *host);
  /* True means the host has accepted the request, not that the window already has the new size. */
  bool(CLAP_ABI *request_resize)(const clap_host_t *host, uint32_t width, uint32_t height);
  bool(CLAP_ABI *request_show)(const clap_host_t *host);
  bool(CLAP_ABI *request_hide)(const clap_host_t *host);
  /* With was_destroyed set the window is already gone, and the host follows with the editor's
     destroy call so the plug-in can free the rest. */
  void(CLAP_ABI *closed)(const clap_host_t *host, bool was_destroyed);
} clap_host_gui_t;

/* ---- timer support ---- */
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"

typedef struct clap_plugin_timer_support {
  /* timer_id is the number register_timer wrote, which tells several timers of one plug-in apart. */
  void(CLAP_ABI *on_timer)(const clap_plugin_t *plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
  /* The id is valid only when the result is true. The host may use a longer period than asked for,
     so measure elapsed time instead of counting calls. */
  bool(CLAP_ABI *register_timer)(const clap_host_t *host, uint32_t period_ms, clap_id *timer_id);
  bool(CLAP_ABI *unregister_timer)(const clap_host_t *host, clap_id timer_id);
} clap_host_timer_support_t;

/* ---- posix fd support ---- */
#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"

enum {
  /* Used in both directions: at registration the bits name the events to wait for, in on_fd they
     name the ones that happened. */
  CLAP_POSIX_FD_READ = 1 << 0,
  CLAP_POSIX_FD_WRITE = 1 << 1,
  CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support {
  /* Runs on the main thread. Read until nothing is left, or the host may call again at once for
     the same data. */
  void(CLAP_ABI *on_fd)(const clap_plugin_t *plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
  bool(CLAP_ABI *register_fd)(const clap_host_t *host, int fd, clap_posix_fd_flags_t flags);
  bool(CLAP_ABI *modify_fd)(const clap_host_t *host, int fd, clap_posix_fd_flags_t flags);
  /* Call this before closing the descriptor: the system can give the same number to another file,
     and the host would then watch that one. */
  bool(CLAP_ABI *unregister_fd)(const clap_host_t *host, int fd);
} clap_host_posix_fd_support_t;

/* ---- thread check (host) ---- */
#define CLAP_EXT_THREAD_CHECK "clap.thread-check"

typedef struct clap_host_thread_check {
  /* Both answers concern the calling thread, which suits assertions at the start of functions
     bound to one thread. */
  bool(CLAP_ABI *is_main_thread)(const clap_host_t *host);
  bool(CLAP_ABI *is_audio_thread)(const clap_host_t *host);
} clap_host_thread_check_t;

/* ---- log (host) ---- */
#define CLAP_EXT_LOG "clap.log"

enum {
  /* The numbers 0 to 4 rise in severity; 5 and 6 instead name the side that broke the rules of the
     interface. */
  CLAP_LOG_DEBUG = 0,
  CLAP_LOG_INFO = 1,
  CLAP_LOG_WARNING = 2,
  CLAP_LOG_ERROR = 3,
  CLAP_LOG_FATAL = 4,
  CLAP_LOG_HOST_MISBEHAVING = 5,
  CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log {
  /* Can be called from any thread, so messages from the audio thread are possible; the text must
     then be built without allocating. */
  void(CLAP_ABI *log)(const clap_host_t *host, clap_log_severity severity, const char *msg);
} clap_host_log_t;

/* ---- layout checks (x86-64) ---- */
#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(clap_audio_port_info_t) == 288, "clap_audio_port_info");
static_assert(offsetof(clap_audio_port_info_t, name) == 4, "audio_port_info.name");
static_assert(offsetof(clap_audio_port_info_t, flags) == 260, "audio_port_info.flags");
static_assert(offsetof(clap_audio_port_info_t, channel_count) == 264, "audio_port_info.channel_count");
/* channel_count ends at 268 and a pointer needs a multiple of 8, hence 272. */
static_assert(offsetof(clap_audio_port_info_t, port_type) == 272, "audio_port_info.port_type");
static_assert(offsetof(clap_audio_port_info_t, in_place_pair) == 280, "audio_port_info.in_place_pair");
static_assert(sizeof(clap_plugin_audio_ports_t) == 16, "clap_plugin_audio_ports");
/* 12 bytes of numbers and 256 of text make 268. Nothing here needs more than 4-byte alignment, so
   no padding follows. */
static_assert(sizeof(clap_note_port_info_t) == 268, "clap_note_port_info");
static_assert(offsetof(clap_note_port_info_t, supported_dialects) == 4, "note_port_info.supported");
static_assert(offsetof(clap_note_port_info_t, preferred_dialect) == 8, "note_port_info.preferred");
static_assert(offsetof(clap_note_port_info_t, name) == 12, "note_port_info.name");
static_assert(sizeof(clap_plugin_note_ports_t) == 16, "clap_plugin_note_ports");
/* 4 + 4 + 8 for id, flags and cookie, 256 + 1024 for the texts and 24 for three doubles make 1320. */
static_assert(sizeof(clap_param_info_t) == 1320, "clap_param_info");
static_assert(offsetof(clap_param_info_t, flags) == 4, "param_info.flags");
static_assert(offsetof(clap_param_info_t, cookie) == 8, "param_info.cookie");
static_assert(offsetof(clap_param_info_t, name) == 16, "param_info.name");
static_assert(offsetof(clap_param_info_t, module) == 272, "param_info.module");
static_assert(offsetof(clap_param_info_t, min_value) == 1296, "param_info.min_value");
static_assert(offsetof(clap_param_info_t, max_value) == 1304, "param_info.max_value");
static_assert(offsetof(clap_param_info_t, default_value) == 1312, "param_info.default_value");
static_assert(sizeof(clap_plugin_params_t) == 48, "clap_plugin_params");
static_assert(offsetof(clap_plugin_params_t, flush) == 40, "plugin_params.flush");
static_assert(sizeof(clap_host_params_t) == 24, "clap_host_params");
static_assert(sizeof(clap_plugin_state_t) == 16, "clap_plugin_state");
static_assert(sizeof(clap_host_state_t) == 8, "clap_host_state");
static_assert(sizeof(clap_plugin_latency_t) == 8, "clap_plugin_latency");
static_assert(sizeof(clap_host_latency_t) == 8, "clap_host_latency");
static_assert(sizeof(clap_plugin_tail_t) == 8, "clap_plugin_tail");
static_assert(sizeof(clap_plugin_render_t) == 16, "clap_plugin_render");
/* 8 bytes for the name pointer and 8 for the union, whose members share offset 8. */
static_assert(sizeof(clap_window_t) == 16, "clap_window");
static_assert(offsetof(clap_window_t, x11) == 8, "window.x11");
static_assert(sizeof(clap_gui_resize_hints_t) == 12, "clap_gui_resize_hints");
/* Three bools take 3 bytes and one byte of padding brings the first 32-bit number to 4. */
static_assert(offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4, "resize_hints.width");
static_assert(offsetof(clap_gui_resize_hints_t, aspect_ratio_height) == 8, "resize_hints.height");
/* Fifteen function pointers. set_parent is the eleventh, at 10 * 8 = 80, and hide is the last, at
   112. */
static_assert(sizeof(clap_plugin_gui_t) == 120, "clap_plugin_gui");
static_assert(offsetof(clap_plugin_gui_t, set_parent) == 80, "plugin_gui.set_parent");
static_assert(offsetof(clap_plugin_gui_t, hide) == 112, "plugin_gui.hide");
static_assert(sizeof(clap_plugin_timer_support_t) == 8, "clap_plugin_timer_support");
static_assert(sizeof(clap_host_timer_support_t) == 16, "clap_host_timer_support");
static_assert(sizeof(clap_plugin_posix_fd_support_t) == 8, "clap_plugin_posix_fd_support");
static_assert(sizeof(clap_host_posix_fd_support_t) == 24, "clap_host_posix_fd_support");
static_assert(sizeof(clap_host_thread_check_t) == 16, "clap_host_thread_check");
static_assert(sizeof(clap_host_log_t) == 8, "clap_host_log");
#endif

#ifdef __cplusplus
}
#endif

#endif

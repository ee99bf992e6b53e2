/* The two information factories that the CLAP-to-VST3 and CLAP-to-AUv2 wrapper kits
 * ask a CLAP library for, next to "clap.plugin-factory". */
#ifndef BROVANE_PLATFORM_CLAP_FACTORY_INFO_H
#define BROVANE_PLATFORM_CLAP_FACTORY_INFO_H

#include "platform/clap/clap_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- VST3 ---- */
#define CLAP_PLUGIN_FACTORY_INFO_VST3 "clap.plugin-factory-info-as-vst3/0"

typedef uint8_t array_of_16_bytes[16];

/* Every field may be null; the kit then derives a value from the descriptor. */
typedef struct clap_plugin_info_as_vst3 {
  const char *vendor;
  const array_of_16_bytes *componentId;
  const char *features; /* VST3 sub-categories, "|"-separated */
} clap_plugin_info_as_vst3_t;

typedef struct clap_plugin_factory_as_vst3 {
  const char *vendor;
  const char *vendor_url;
  const char *email_contact;
  const clap_plugin_info_as_vst3_t *(CLAP_ABI *get_vst3_info)(
      const struct clap_plugin_factory_as_vst3 *factory, uint32_t index);
} clap_plugin_factory_as_vst3_t;

/* ---- AUv2 ---- */
#define CLAP_PLUGIN_FACTORY_INFO_AUV2 "clap.plugin-factory-info-as-auv2.draft0"

typedef struct clap_plugin_info_as_auv2 {
  char au_type[5]; /* "aumu", "aufx" or "aumi", NUL-terminated */
  char au_subt[5]; /* four-character subtype, NUL-terminated */
} clap_plugin_info_as_auv2_t;

typedef struct clap_plugin_factory_as_auv2 {
  const char *manufacturer_code;
  const char *manufacturer_name;
  bool(CLAP_ABI *get_auv2_info)(const struct clap_plugin_factory_as_auv2 *factory,
                                uint32_t index, clap_plugin_info_as_auv2_t *info);
} clap_plugin_factory_as_auv2_t;

#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(clap_plugin_info_as_vst3_t) == 24, "clap_plugin_info_as_vst3");
static_assert(offsetof(clap_plugin_info_as_vst3_t, features) == 16, "info_as_vst3.features");
static_assert(sizeof(clap_plugin_factory_as_vst3_t) == 32, "clap_plugin_factory_as_vst3");
static_assert(offsetof(clap_plugin_factory_as_vst3_t, get_vst3_info) == 24, "as_vst3.get_vst3_info");
static_assert(sizeof(clap_plugin_info_as_auv2_t) == 10, "clap_plugin_info_as_auv2");
static_assert(offsetof(clap_plugin_info_as_auv2_t, au_subt) == 5, "info_as_auv2.au_subt");
static_assert(sizeof(clap_plugin_factory_as_auv2_t) == 24, "clap_plugin_factory_as_auv2");
static_assert(offsetof(clap_plugin_factory_as_auv2_t, get_auv2_info) == 16, "as_auv2.get_auv2_info");
#endif

#ifdef __cplusplus
}
#endif

#endif

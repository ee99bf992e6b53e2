/* Everything of the CLAP ABI that this project declares. */
#ifndef BROVANE_PLATFORM_CLAP_H
#define BROVANE_PLATFORM_CLAP_H
#include "platform/clap/clap_core.h"
#include "platform/clap/clap_ext.h"
#include "platform/clap/clap_factory_info.h"
#endif

#pragma once
// CLAP state streams over a host's IBStream. A host stream may read fewer bytes than
// asked; a short write is a failure, never a success.
#include "platform/clap/clap.h"
#include "platform/vst3/vst3_interfaces.hpp"

namespace brovane::vst3bridge {

struct StreamReader {
  explicit StreamReader(vst3::IBStream* stream);
  vst3::IBStream* stream;
  clap_istream_t clap;
};

struct StreamWriter {
  explicit StreamWriter(vst3::IBStream* stream);
  vst3::IBStream* stream;
  bool failed = false;
  clap_ostream_t clap;
};

}  // namespace brovane::vst3bridge

#pragma once
// The plug-in files this tree builds, by device id.
#include <vector>

namespace brovane::testing {

struct BuiltFile {
  const char* device;
  const char* path;
};

inline std::vector<BuiltFile> built_plugin_files() {
  std::vector<BuiltFile> out = {{"compressor", BROVANE_COMPRESSOR_CLAP}};
#ifdef BROVANE_SYNTH_CLAP
  out.push_back({"synth", BROVANE_SYNTH_CLAP});
#endif
#ifdef BROVANE_TAMRISK_CLAP
  out.push_back({"tamrisk", BROVANE_TAMRISK_CLAP});
#endif
  return out;
}

}  // namespace brovane::testing

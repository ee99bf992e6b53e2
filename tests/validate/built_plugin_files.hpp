/*
 * Lists the built plug-in files as pairs of device id and path: the compressor is a fixed entry,
 * the others join when the build defines their path macro, so callers loop over what exists.
 */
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
#ifdef BROVANE_TUNE_CLAP
  out.push_back({"tune", BROVANE_TUNE_CLAP});
#endif
#ifdef BROVANE_VOCODER_CLAP
  out.push_back({"vocoder", BROVANE_VOCODER_CLAP});
#endif
  return out;
}

}  // namespace brovane::testing

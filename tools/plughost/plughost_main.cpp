// plughost: loads CLAP plug-in files the way a host does and reports what a host sees.
//   plughost info FILE.clap
//   plughost render FILE.clap --in in.wav [--sidechain sc.wav] --out out.wav [--param id=value ...]
//   plughost gen --out loop.wav [--sidechain-out key.wav]
//   plughost state save FILE.clap OUT.json [--param id=value ...] | state load FILE.clap IN.json
//   plughost validate FILE.clap [--seed N] [--only NAME,...]
//   plughost decode FILE [--rate R] [--raw OUT.f32] [--wav OUT.wav --bits B] [--overview N]
//   plughost nam FILE.nam [--in MONO.f32 --out MONO.f32] [--block N]
//   plughost vst3 info|render|state|validate BUNDLE.vst3 ...
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plughost/commands.hpp"

namespace {

constexpr const char* kUsage =
    "usage: plughost <command> [arguments]\n"
    "commands:\n"
    "  info FILE.clap   entry, factories, descriptors, instance ports, parameters, latency,\n"
    "                   tail and extensions, VST3 and AUv2 records as JSON\n"
    "  render FILE.clap --in in.wav [--sidechain sc.wav] --out out.wav [--param id=value ...]\n"
    "                   [--rate 48000] [--block 512] [--report json|text]\n"
    "  gen --out loop.wav [--sidechain-out key.wav] [--rate 48000] [--seconds 4] [--bpm 120]\n"
    "  kitgen OUT --drums drums.clap --reverb reverb.clap\n"
    "                   the drum machine's factory kits rendered by the drum kit, with their packs\n"
    "  state save FILE.clap OUT.json [--param id=value ...]\n"
    "                   the plug-in's saved state, after the values given, written to OUT.json\n"
    "  state load FILE.clap IN.json\n"
    "                   the state loaded into a fresh instance; its values as JSON\n"
    "  validate FILE.clap [--seed N] [--only NAME[,NAME...]] [--timeout S] [--list]\n"
    "                   the validation checks, one line each, and the count of passes and failures\n"
    "  decode FILE [--rate R] [--raw OUT.f32] [--wav OUT.wav --bits B] [--overview N]\n"
    "                   the audio file through the plug-ins' decoder: channels, rate, frames as JSON\n"
    "  nam FILE.nam [--in MONO.f32 --out MONO.f32] [--block N]\n"
    "                   a NAM capture as the amp matcher reads it, as JSON; raw mono floats\n"
    "                   through its model at its own rate\n"
    "  vst3 info|render|state|validate BUNDLE.vst3 ...\n"
    "                   the same views of a VST3 bundle, through its factory\n";

struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string>);
};

constexpr Command kCommands[] = {
    {"info", brovane::plughost::run_info},
    {"render", brovane::plughost::run_render},
    {"gen", brovane::plughost::run_gen},
    {"kitgen", brovane::plughost::run_kitgen},
    {"state", brovane::plughost::run_state},
    {"validate", brovane::plughost::run_validate},
    {"decode", brovane::plughost::run_decode},
    {"nam", brovane::plughost::run_nam},
    {"vst3", brovane::plughost::run_vst3},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string_view name = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (c.name == name) {
      try {
        return c.run(args);
      } catch (const std::exception& e) {
        std::cerr << "plughost: " << e.what() << "\n";
        return 1;
      }
    }
  }
  std::cerr << "plughost: unknown command '" << name << "'\n" << kUsage;
  return 2;
}

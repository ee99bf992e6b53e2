#pragma once
// The subcommands of plughost. Each returns the process exit code and writes its
// result to standard output, its error messages to standard error.
#include <span>
#include <string>

namespace brovane::plughost {

// plughost info FILE.clap: entry version, factories answered, descriptors with what an
// instance offers (extensions, ports, parameters, latency, tail), and the VST3 and AUv2
// information records, as JSON.
int run_info(std::span<const std::string> args);

// plughost render FILE.clap --in in.wav [--sidechain sc.wav] --out out.wav [--param id=value ...]
// [--rate R] [--block N] [--report json|text]: the input through the plug-in as a host runs it.
int run_render(std::span<const std::string> args);

// plughost gen --out loop.wav [--sidechain-out key.wav] [--rate R] [--seconds S] [--bpm B]: a
// drum-like test loop and its kick-only sidechain key.
int run_gen(std::span<const std::string> args);

// plughost state save FILE.clap OUT.json [--param id=value ...]: the plug-in's saved state
// (after the values given) written to OUT.json; plughost state load FILE.clap IN.json: the
// state loaded into a fresh instance, its values printed as JSON (or the refusal).
int run_state(std::span<const std::string> args);

// plughost validate FILE.clap [--seed N] [--only NAME,...] [--timeout S] [--list]: the
// validation checks, one line each (name, pass/fail/skip, reason) and "N passed, N failed";
// exit code 1 when any check failed.
int run_validate(std::span<const std::string> args);

// plughost decode FILE [--rate R] [--raw OUT.f32] [--wav OUT.wav --bits B] [--overview N]: the
// file through the plug-ins' decoder; channels, rate and frames as JSON, or the message and
// exit code 1.
int run_decode(std::span<const std::string> args);

// plughost nam FILE.nam [--in MONO.f32 --out MONO.f32] [--block N]: a Neural Amp Modeler
// capture read as the amp matcher loads one; name, file, architecture, rate, summary,
// cabinet, weight count and pre-roll as JSON (or {"error": text} and exit code 1), and
// with --in the raw mono floats run through its model at its own rate.
int run_nam(std::span<const std::string> args);

// plughost vst3 info|render|state|validate BUNDLE.vst3: the same views of a VST3 bundle,
// through its exported factory only.
int run_vst3(std::span<const std::string> args);

// plughost kitgen OUT --drums drums.clap --reverb reverb.clap: the drum machine's factory
// kits rendered by the basic drum kit (kit folders in OUT/kits, packs and their index in
// OUT/packs).
int run_kitgen(std::span<const std::string> args);

}  // namespace brovane::plughost

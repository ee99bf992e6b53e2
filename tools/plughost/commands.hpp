#pragma once
// The subcommands of plughost. Each returns the process exit code and writes its
// result to standard output, its error messages to standard error.
#include <span>
#include <string>

namespace brovane::plughost {

// plughost info FILE.clap: entry version, factories answered, descriptors and the
// VST3 and AUv2 information records, as JSON.
int run_info(std::span<const std::string> args);

}  // namespace brovane::plughost

// plughost: loads CLAP plug-in files the way a host does and reports what a host sees.
//   plughost info FILE.clap
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plughost/commands.hpp"

namespace {

constexpr const char* kUsage =
    "usage: plughost <command> [arguments]\n"
    "commands:\n"
    "  info FILE.clap   entry, factories, descriptors, VST3 and AUv2 records as JSON\n";

struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string>);
};

constexpr Command kCommands[] = {
    {"info", brovane::plughost::run_info},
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

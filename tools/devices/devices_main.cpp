// Prints every device of the engine: id, display name, parameter count and
// whether the registry can build its processor yet. With --ids: one line per device a
// plug-in file can expose (the plug-in table's rows), its id and "processor" or
// "no-processor", for scripts.
#include <cstdio>
#include <string>
#include <string_view>

#include "clap-plugins/plugin_table.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/processor.hpp"

int main(int argc, char** argv) {
  using namespace brovane;
  const auto has_processor = [](const BuiltinSpec* s) { return create_builtin_processor(s->id) != nullptr; };
  if (argc == 2 && std::string_view(argv[1]) == "--ids") {
    for (const PluginRow& row : plugin_table()) {
      const bool ready = create_builtin_processor(row.id) != nullptr;
      std::printf("%s %s\n", std::string(row.id).c_str(), ready ? "processor" : "no-processor");
    }
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "usage: brovane-devices [--ids]\n");
    return 2;
  }
  int buildable = 0, total = 0;
  auto print = [&](const BuiltinSpec* s) {
    const bool built = has_processor(s);
    buildable += built ? 1 : 0;
    ++total;
    std::printf("%-12s %-24s %4zu params  %s%s\n", std::string(s->id).c_str(),
                std::string(s->name).c_str(), s->params.size(),
                s->instrument ? "instrument  " : "effect      ",
                built ? "processor ready" : "processor not built yet");
  };
  for (const BuiltinSpec* s : builtin_spec_table()) print(s);
  for (const BuiltinSpec* s : builtin_specs_kept_apart()) print(s);
  std::printf("%d devices described, %d with a processor\n", total, buildable);
  return 0;
}

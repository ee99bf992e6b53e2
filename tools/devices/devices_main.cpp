// Prints every device of the engine: id, display name, parameter count and
// whether the registry can build its processor yet.
#include <cstdio>
#include <string>

#include "engine/builtin_spec.hpp"
#include "engine/processor.hpp"

int main() {
  using namespace brovane;
  int buildable = 0, total = 0;
  auto print = [&](const BuiltinSpec* s) {
    const bool built = create_builtin_processor(s->id) != nullptr;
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

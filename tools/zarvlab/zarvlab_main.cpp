// zarv-lab eval: one JSON request a line on standard input, one answer a line on standard
// output (engine/devices/zarv/library/zarv_lab.hpp describes both).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "engine/devices/zarv/library/zarv_lab.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "eval") {
    std::fputs("usage: zarv-lab eval  (one JSON request {\"fn\": name, \"args\": [...]} a line on standard input)\n",
               stderr);
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << brovane::zarv::zarv_lab_eval(line) << '\n' << std::flush;
  }
  return 0;
}

/*
 * Writes the message and a newline to stderr and flushes before aborting, because abort need not
 * flush open streams.
 */
#include "clap-plugins/defect.hpp"

#include <cstdio>
#include <cstdlib>

namespace brovane {

void stop_on_table_fault(std::string_view message) noexcept {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace brovane

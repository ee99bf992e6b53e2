#pragma once
// The symbols a shared object exports, read from its ELF dynamic symbol table: what a
// loader can bind to. Every offset and size in the file is checked; a damaged file
// gives a message, never a read outside the bytes.
#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace brovane::plughost {

// Defined, globally visible names (global, weak or unique binding, default or
// protected visibility; sections and file names left out), in table order.
std::variant<std::vector<std::string>, std::string> exported_symbols(std::span<const std::byte> image);

// The same for a file (read whole, at most 1 GiB).
std::variant<std::vector<std::string>, std::string> exported_symbols_of_file(const std::string& path);

}  // namespace brovane::plughost

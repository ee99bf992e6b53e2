#pragma once
// The engine's JSON layer: strict reading (cursor, documents, records) and writing.
#include "engine/json/cursor.hpp"    // IWYU pragma: export
#include "engine/json/document.hpp"  // IWYU pragma: export
#include "engine/json/error.hpp"     // IWYU pragma: export
#include "engine/json/record.hpp"    // IWYU pragma: export
#include "engine/json/writer.hpp"    // IWYU pragma: export

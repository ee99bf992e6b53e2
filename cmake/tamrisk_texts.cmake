# brovane_tamrisk_texts(OUT): writes the chord tool's library texts as a source file of
# their bytes into the current build folder and names it in OUT; editing one re-runs the
# configure step, which writes them again.
function(brovane_tamrisk_texts out)
  set(tamrisk_texts sets progressions)
  set(tamrisk_embedded ${CMAKE_CURRENT_BINARY_DIR}/embedded/tamrisk_texts.cpp)
  set(tamrisk_embedded_content "// Written by the configure step from engine/devices/tamrisk/data.\n#include \"engine/devices/tamrisk/library/embedded_texts.hpp\"\n\nnamespace brovane::tamrisk {\n")
  foreach(text ${tamrisk_texts})
    set(path ${PROJECT_SOURCE_DIR}/engine/devices/tamrisk/data/${text}.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} bytes HEX)
    string(LENGTH "${bytes}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
    string(APPEND tamrisk_embedded_content "namespace {\nconst unsigned char ${text}_bytes[${size} + 1] = {\n${bytes}0};\n}  // namespace\n"
      "std::string_view embedded_${text}_text() { return {reinterpret_cast<const char*>(${text}_bytes), ${size}}; }\n")
  endforeach()
  string(APPEND tamrisk_embedded_content "}  // namespace brovane::tamrisk\n")
  file(CONFIGURE OUTPUT ${tamrisk_embedded} CONTENT "${tamrisk_embedded_content}")
  set(${out} ${tamrisk_embedded} PARENT_SCOPE)
endfunction()

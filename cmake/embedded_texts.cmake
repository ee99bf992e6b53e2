# brovane_embed_files(OUT NAME HEADER NAMESPACE DIR EXT KIND FILE...): writes the files
# DIR/FILE.EXT as a source file of their bytes, embedded/NAME.cpp in the current build folder,
# defining `std::string_view embedded_<FILE>_<KIND>()` in NAMESPACE (declared in HEADER), and
# names it in OUT; editing a file re-runs the configure step, which writes them again.
function(brovane_embed_files out name header namespace dir ext kind)
  set(embedded ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${dir})
  set(content "// Written by the configure step from ${from}.\n#include \"${header}\"\n\nnamespace ${namespace} {\n")
  foreach(text ${ARGN})
    set(path ${dir}/${text}.${ext})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} bytes HEX)
    string(LENGTH "${bytes}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
    string(APPEND content "namespace {\nconst unsigned char ${text}_bytes[${size} + 1] = {\n${bytes}0};\n}  // namespace\n"
      "std::string_view embedded_${text}_${kind}() { return {reinterpret_cast<const char*>(${text}_bytes), ${size}}; }\n")
  endforeach()
  string(APPEND content "}  // namespace ${namespace}\n")
  file(CONFIGURE OUTPUT ${embedded} CONTENT "${content}")
  set(${out} ${embedded} PARENT_SCOPE)
endfunction()

# brovane_embed_texts(OUT NAME HEADER NAMESPACE DIR TEXT...): the texts DIR/TEXT.txt, each
# as `std::string_view embedded_<TEXT>_text()`.
function(brovane_embed_texts out name header namespace dir)
  brovane_embed_files(embedded ${name} ${header} ${namespace} ${dir} txt text ${ARGN})
  set(${out} ${embedded} PARENT_SCOPE)
endfunction()

# brovane_library_texts(OUT): every embedded library text of the engine (the chord tool's
# sets and progressions, the wavetable synthesizer's and Glorn's factory presets), their sources in OUT.
function(brovane_library_texts out)
  brovane_embed_texts(tamrisk tamrisk_texts engine/devices/tamrisk/library/embedded_texts.hpp brovane::tamrisk
    ${PROJECT_SOURCE_DIR}/engine/devices/tamrisk/data sets progressions)
  brovane_embed_texts(zarv zarv_texts engine/devices/zarv/library/factory_presets.hpp brovane::zarv
    ${PROJECT_SOURCE_DIR}/engine/devices/zarv factory_presets)
  brovane_embed_texts(glorn glorn_texts engine/devices/glorn/glorn_presets.hpp brovane::glorn
    ${PROJECT_SOURCE_DIR}/engine/devices/glorn glorn_presets)
  set(${out} ${tamrisk} ${zarv} ${glorn} PARENT_SCOPE)
endfunction()

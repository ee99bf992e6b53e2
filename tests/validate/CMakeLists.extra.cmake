# validate_tests run plughost validate against the built plug-in files and against a
# small fixture plug-in whose deliberate faults the checks must catch; they hold our own
# files against the engine's tables (which plughost never sees), and test the
# validator's ELF reader and guarded buffers directly.
if(NOT TARGET validate_tests)
  return()
endif()

# The fixture exports only clap_entry (the second build also a forgotten debugging hook).
function(brovane_validator_fixture name exports)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(WRITE ${map} "{\n  global:\n    ${exports};\n  local:\n    *;\n};\n")
  add_library(${name} MODULE ${PROJECT_SOURCE_DIR}/tests/validate/fixture/fixture_plugin.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".clap" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--exclude-libs,ALL)
endfunction()
brovane_validator_fixture(validator_fixture "clap_entry")
brovane_validator_fixture(validator_fixture_exports "clap_entry; fixture_debug_hook")
target_compile_definitions(validator_fixture_exports PRIVATE FIXTURE_EXTRA_EXPORT)
# A build that calls a function no library defines.
brovane_validator_fixture(validator_fixture_unresolved "clap_entry")
target_compile_definitions(validator_fixture_unresolved PRIVATE FIXTURE_UNRESOLVED)

target_sources(validate_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/plughost/elf_symbols.cpp
               ${PROJECT_SOURCE_DIR}/tools/plughost/validate_audio.cpp
               ${PROJECT_SOURCE_DIR}/tools/plughost/validate_rng.cpp)
brovane_test_paths(validate_tests
  BROVANE_SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>"
  BROVANE_VALIDATOR_FIXTURE "$<TARGET_FILE:validator_fixture>"
  BROVANE_VALIDATOR_FIXTURE_EXPORTS "$<TARGET_FILE:validator_fixture_exports>"
  BROVANE_VALIDATOR_FIXTURE_UNRESOLVED "$<TARGET_FILE:validator_fixture_unresolved>")
add_dependencies(validate_tests plughost validator_fixture validator_fixture_exports validator_fixture_unresolved)

# The whole battery against every plug-in file this tree builds.
foreach(id compressor synth zarv drums tamrisk gate deesser limiter multiband transient buscomp clipper phaser flanger tremolo saturator bassenh tubeeq retro imager chorus fet opto delay reverb amp tune eq resonance halftime rider voice vocoder glorn
    dolvek thrumel sampled snib ott pump gater shimmer shifter autowah distortion)
  if(TARGET ${id}.clap)
    string(TOUPPER ${id} upper)
    brovane_test_paths(validate_tests BROVANE_${upper}_CLAP "$<TARGET_FILE:${id}.clap>")
    add_dependencies(validate_tests ${id}.clap)
    add_test(NAME validate.${id} COMMAND plughost validate $<TARGET_FILE:${id}.clap>)
    set_tests_properties(validate.${id} PROPERTIES LABELS validate)
  endif()
endforeach()

# vst3_tests drive the VST3 face over a CLAP entry of their own and through the built
# bundles, directly and through plughost.
target_link_libraries(vst3_tests PRIVATE brovane_vst3)
brovane_test_paths(vst3_tests
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>"
  BROVANE_COMPRESSOR_VST3 "$<TARGET_PROPERTY:compressor.clap,BROVANE_VST3_BUNDLE>")
add_dependencies(vst3_tests compressor.clap plughost)
foreach(id synth tamrisk tune)
  if(TARGET ${id}.clap)
    string(TOUPPER ${id} upper)
    brovane_test_paths(vst3_tests BROVANE_${upper}_VST3 "$<TARGET_PROPERTY:${id}.clap,BROVANE_VST3_BUNDLE>")
    add_dependencies(vst3_tests ${id}.clap)
  endif()
endforeach()
# The bundle tests drive a bundle with plughost's own session and write and read WAV files
# with its audio-file helpers.
pkg_check_modules(VST3_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_sources(vst3_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/plughost/vst3_session.cpp
               ${PROJECT_SOURCE_DIR}/tools/plughost/audio_file.cpp)
target_link_libraries(vst3_tests PRIVATE PkgConfig::VST3_TEST_SNDFILE)
brovane_test_paths(vst3_tests BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>")

# The VST3 validation battery against every bundle the tests know.
foreach(id compressor synth tamrisk tune)
  if(TARGET ${id}.clap)
    add_test(NAME validate_vst3.${id}
             COMMAND plughost vst3 validate $<TARGET_PROPERTY:${id}.clap,BROVANE_VST3_BUNDLE>)
    set_tests_properties(validate_vst3.${id} PROPERTIES LABELS validate)
  endif()
endforeach()

# The editor test embeds the view in a parent window on its own Xvfb server.
find_package(X11 REQUIRED)
target_sources(vst3_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/x_test_host.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/child_process_support.cpp)
target_link_libraries(vst3_tests PRIVATE X11::X11)

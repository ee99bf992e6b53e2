# The Ardour checks run Debian's Ardour (scripts/test installs it) against the
# compressor's bundle (and the pitch correction's, when built), and render the same tone
# through the CLAP file for reference.
brovane_test_paths(ardour_tests
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>"
  BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>"
  BROVANE_COMPRESSOR_VST3 "$<TARGET_PROPERTY:compressor.clap,BROVANE_VST3_BUNDLE>"
  BROVANE_ARDOUR_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/ardour/session")
add_dependencies(ardour_tests compressor.clap plughost)
pkg_check_modules(ARDOUR_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_sources(ardour_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/plughost/audio_file.cpp)
target_link_libraries(ardour_tests PRIVATE PkgConfig::ARDOUR_TEST_SNDFILE)
# The pitch correction's bundle, played MIDI notes by Ardour, when this tree builds it.
if(TARGET tune.clap)
  brovane_test_paths(ardour_tests BROVANE_TUNE_VST3 "$<TARGET_PROPERTY:tune.clap,BROVANE_VST3_BUNDLE>")
  add_dependencies(ardour_tests tune.clap)
endif()
# A crash report preloaded into Ardour's processes: it names the module of every frame of
# a crash, so a crash in our bundle fails the checks and one in Ardour's code is retried.
add_library(ardour_crash_report MODULE ${CMAKE_CURRENT_SOURCE_DIR}/ardour/crash_report/crash_report.c)
set_target_properties(ardour_crash_report PROPERTIES PREFIX "")
target_link_libraries(ardour_crash_report PRIVATE ${CMAKE_DL_LIBS})
brovane_test_paths(ardour_tests BROVANE_ARDOUR_CRASH_REPORT "$<TARGET_FILE:ardour_crash_report>")
add_dependencies(ardour_tests ardour_crash_report)

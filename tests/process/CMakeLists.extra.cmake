if(NOT TARGET process_tests)
  return()
endif()
# process_tests render through the built compressor.clap, directly and through plughost.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE_FOR_TESTS REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(process_tests PRIVATE PkgConfig::SNDFILE_FOR_TESTS)
brovane_test_paths(process_tests
  BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>"
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>")
add_dependencies(process_tests compressor.clap plughost)
# The instruments played through plughost's notes, when this tree builds their files.
if(TARGET synth.clap)
  brovane_test_paths(process_tests BROVANE_SYNTH_CLAP "$<TARGET_FILE:synth.clap>")
  add_dependencies(process_tests synth.clap)
endif()
# The pitch correction rendered through plughost, when this tree builds its file.
if(TARGET tune.clap)
  brovane_test_paths(process_tests BROVANE_TUNE_CLAP "$<TARGET_FILE:tune.clap>")
  add_dependencies(process_tests tune.clap)
endif()
# The half-time effect rendered through plughost's playing transport, when this tree
# builds its file.
if(TARGET halftime.clap)
  brovane_test_paths(process_tests BROVANE_HALFTIME_CLAP "$<TARGET_FILE:halftime.clap>")
  add_dependencies(process_tests halftime.clap)
endif()
# The chord tool's output events rendered through plughost, when this tree builds its file.
if(TARGET tamrisk.clap)
  brovane_test_paths(process_tests BROVANE_TAMRISK_CLAP "$<TARGET_FILE:tamrisk.clap>")
  add_dependencies(process_tests tamrisk.clap)
endif()
# Glorn's pattern rendered through plughost against a stopped and a playing host, when
# this tree builds its file.
if(TARGET glorn.clap)
  brovane_test_paths(process_tests BROVANE_GLORN_CLAP "$<TARGET_FILE:glorn.clap>")
  add_dependencies(process_tests glorn.clap)
endif()

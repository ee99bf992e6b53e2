# clap_tests drive the built plug-in files directly and through plughost.
target_compile_definitions(clap_tests PRIVATE BROVANE_NM="${CMAKE_NM}")
brovane_test_paths(clap_tests
  BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>"
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>")
add_dependencies(clap_tests compressor.clap plughost)
foreach(id synth tamrisk)
  if(TARGET ${id}.clap)
    string(TOUPPER ${id} upper)
    brovane_test_paths(clap_tests BROVANE_${upper}_CLAP "$<TARGET_FILE:${id}.clap>")
    add_dependencies(clap_tests ${id}.clap)
  endif()
endforeach()
brovane_test_paths(clap_tests BROVANE_HOST_VIEW_GOLDEN "${CMAKE_CURRENT_SOURCE_DIR}/clap/host_view.golden")

if(NOT TARGET state_tests)
  return()
endif()
# state_tests load and save through the built compressor.clap and plughost as well.
brovane_test_paths(state_tests
  BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>"
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>")
add_dependencies(state_tests compressor.clap plughost)

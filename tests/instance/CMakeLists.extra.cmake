if(NOT TARGET instance_tests)
  return()
endif()
# instance_tests drive the built compressor.clap and plughost as well as in-process instances.
brovane_test_paths(instance_tests
  BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>"
  BROVANE_PLUGHOST "$<TARGET_FILE:plughost>")
add_dependencies(instance_tests compressor.clap plughost)

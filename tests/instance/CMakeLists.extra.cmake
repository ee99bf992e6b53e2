if(NOT TARGET instance_tests)
  return()
endif()
# instance_tests drive the built compressor.clap and plughost as well as in-process instances.
target_compile_definitions(instance_tests PRIVATE
  BROVANE_COMPRESSOR_CLAP="$<TARGET_FILE:compressor.clap>"
  BROVANE_PLUGHOST="$<TARGET_FILE:plughost>")
add_dependencies(instance_tests compressor.clap plughost)

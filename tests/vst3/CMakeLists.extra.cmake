# vst3_tests drive the VST3 face over a CLAP entry of their own and through the built
# bundles, directly and through plughost.
target_link_libraries(vst3_tests PRIVATE brovane_vst3)
target_compile_definitions(vst3_tests PRIVATE
  BROVANE_PLUGHOST="$<TARGET_FILE:plughost>"
  BROVANE_COMPRESSOR_VST3="$<TARGET_PROPERTY:compressor.clap,BROVANE_VST3_BUNDLE>")
add_dependencies(vst3_tests compressor.clap plughost)
foreach(id synth tamrisk)
  if(TARGET ${id}.clap)
    string(TOUPPER ${id} upper)
    target_compile_definitions(vst3_tests PRIVATE BROVANE_${upper}_VST3="$<TARGET_PROPERTY:${id}.clap,BROVANE_VST3_BUNDLE>")
    add_dependencies(vst3_tests ${id}.clap)
  endif()
endforeach()

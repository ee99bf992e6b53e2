# The VST3 activation race drives the compressor's bundle through plughost's VST3 session.
target_sources(concurrency_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/plughost/vst3_session.cpp)
target_link_libraries(concurrency_tests PRIVATE brovane_vst3)
brovane_test_paths(concurrency_tests BROVANE_COMPRESSOR_VST3 "$<TARGET_PROPERTY:compressor.clap,BROVANE_VST3_BUNDLE>")
add_dependencies(concurrency_tests compressor.clap)

# The WAV writer's files are read back by libsndfile, an independent reader.
pkg_check_modules(ASSET_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(assets_tests PRIVATE PkgConfig::ASSET_TEST_SNDFILE)

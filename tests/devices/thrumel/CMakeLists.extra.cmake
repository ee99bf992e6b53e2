# The pack download tests run their own HTTP and HTTPS server (OpenSSL's TLS) and read
# saved FLAC files back with libFLAC's decoder.
pkg_check_modules(THRUMEL_TEST_TLS REQUIRED IMPORTED_TARGET libssl libcrypto zlib flac)
target_link_libraries(thrumel_tests PRIVATE PkgConfig::THRUMEL_TEST_TLS)
# The factory kits the build renders, read and installed by the tests.
if(TARGET factory_kits)
  add_dependencies(thrumel_tests factory_kits)
  brovane_test_paths(thrumel_tests BROVANE_FACTORY_KITS "${BROVANE_FACTORY_KITS}")
endif()

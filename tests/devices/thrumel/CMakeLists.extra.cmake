# The pack download tests run their own HTTP and HTTPS server (OpenSSL's TLS) and read
# saved FLAC files back with libFLAC's decoder.
pkg_check_modules(THRUMEL_TEST_TLS REQUIRED IMPORTED_TARGET libssl libcrypto zlib flac)
target_link_libraries(thrumel_tests PRIVATE PkgConfig::THRUMEL_TEST_TLS)

# scripts/install puts this tree's own plug-in files into a temporary home, and every
# installed file passes plughost validate. Release trees only: the suite builds every
# device with a processor there.
if(BROVANE_SANITIZE)
  return()
endif()
add_test(NAME install
         COMMAND ${dir}/check-install ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} $<TARGET_FILE:plughost>)
set_tests_properties(install PROPERTIES PROCESSORS 4 TIMEOUT 600)

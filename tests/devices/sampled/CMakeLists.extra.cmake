# The demo instruments are rendered into the build tree before the tests read them.
add_dependencies(sampled_tests kesh-demo-instruments)
file(RELATIVE_PATH kesh_demo_relative ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR}/instruments)
target_compile_definitions(sampled_tests PRIVATE BROVANE_KESH_DEMO_DIR="${kesh_demo_relative}")

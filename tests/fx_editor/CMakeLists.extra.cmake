# fx_editor_tests drive the built compressor.clap's editor on their own Xvfb server.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
# The editor tests' leak-check set-up: Mesa's GLX driver stays loaded and its own
# allocations are excused.
target_sources(fx_editor_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/x_test_host.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/child_process_support.cpp
               ${PROJECT_SOURCE_DIR}/tests/editor/leak_check.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/zarv_panel_twin.cpp)
target_link_libraries(fx_editor_tests PRIVATE X11::X11 OpenGL::OpenGL OpenGL::GLX)
brovane_test_paths(fx_editor_tests BROVANE_COMPRESSOR_CLAP "$<TARGET_FILE:compressor.clap>")
add_dependencies(fx_editor_tests compressor.clap)
# The effect editors' end-to-end tests run for the plug-in files this tree builds.
foreach(id gate limiter multiband buscomp clipper fet deesser imager chorus amp tubeeq saturator bassenh phaser flanger tremolo synth glorn delay reverb vocoder rider voice resonance halftime tune eq zarv thrumel snib)
  if(TARGET ${id}.clap)
    string(TOUPPER ${id} upper)
    brovane_test_paths(fx_editor_tests BROVANE_${upper}_CLAP "$<TARGET_FILE:${id}.clap>")
    add_dependencies(fx_editor_tests ${id}.clap)
  endif()
endforeach()

# window_tests talk to their own Xvfb server directly (Xlib, GLX, OpenGL).
set(OpenGL_GL_PREFERENCE GLVND)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_sources(window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/x_test_host.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/child_process_support.cpp)
target_link_libraries(window_tests PRIVATE X11::X11 OpenGL::OpenGL OpenGL::GLX)
# The cursor test reads the pointer's picture through XFixes.
target_link_libraries(window_tests PRIVATE X11::Xfixes)

# editor_tests drive the editor in a parent window on their own Xvfb server.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_sources(editor_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/x_test_host.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/child_process_support.cpp)
target_link_libraries(editor_tests PRIVATE X11::X11 OpenGL::OpenGL OpenGL::GLX)

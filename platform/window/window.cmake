# Linked by the platform layer for the editor window (Xlib, GLX, OpenGL).
set(OpenGL_GL_PREFERENCE GLVND)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(brovane_platform PRIVATE X11::X11 OpenGL::OpenGL OpenGL::GLX)

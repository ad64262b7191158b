# plot and mesh_gl: the pick (CPU pass against selection mode) and a frame of
# eight sheets (vertex arrays against immediate mode). Both need a display and
# a GL context (Xvfb with Mesa).
if(KORVALE_BUILD_GUI AND TARGET Korvale::mesh_gl)
  set(korvale_plot_bench_deps Korvale::mesh_gl Korvale::plot Korvale::plot_core Korvale::mesh
      Qt6::Gui Qt6::OpenGL OpenGL::GL OpenGL::GLU)
  korvale_add_bench(bench_pick SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pick.cpp
                    DEPS ${korvale_plot_bench_deps})
  korvale_add_bench(bench_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_frame.cpp
                    DEPS ${korvale_plot_bench_deps})
endif()

# plot and block_gl: the pick (CPU pass against selection mode), frames of many
# blocks (the scene renderer against every point) and drag steps of the real
# plot window. They need a display and a GL context (Xvfb with Mesa).
if(KORVALE_BUILD_GUI AND TARGET Korvale::block_gl AND TARGET korvale_plot_fixture)
  set(korvale_plot_bench_deps Korvale::block_gl Korvale::plot Korvale::plot_core Korvale::mesh korvale_plot_fixture
      Qt6::Widgets Qt6::OpenGL Qt6::Test OpenGL::GL OpenGL::GLU)
  korvale_add_bench(bench_pick SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pick.cpp
                    DEPS ${korvale_plot_bench_deps} korvale_selection_reference)
  korvale_add_bench(bench_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_frame.cpp
                    DEPS ${korvale_plot_bench_deps} korvale_demgen_core Korvale::block_scene)
endif()

# app: the load of a 999-row block in the viewer, from the double click on its
# catalogue entry to the frame drawn after the load, against the conversion
# alone, and 256 such loads one after another; a 10 m XML DEM tile likewise. Needs a display (Xvfb with
# Mesa). The files come from memgen's sheet generator and demgen's tiles.
if(KORVALE_BUILD_GUI AND TARGET Korvale::app)
  korvale_add_bench(bench_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_load.cpp
                    DEPS Korvale::app Korvale::block Korvale::mesh Korvale::block_gl Korvale::plot Qt6::Test korvale_memgen_core korvale_demgen_core)
endif()

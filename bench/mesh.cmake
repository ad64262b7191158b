# mesh: the whole conversion of a 999-row file, and both exports of a 999-row
# block against writing the same bytes from memory.
korvale_add_bench(bench_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mesh.cpp
                  DEPS Korvale::mesh Korvale::geo)

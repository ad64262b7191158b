# geo: per-point projection against the row routine on one 200 x 200 block.
korvale_add_bench(bench_geo SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_geo.cpp DEPS Korvale::geo)

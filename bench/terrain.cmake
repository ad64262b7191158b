# terrain: encoding the tiles of a tile folder again, on every core, with the
# codec they are in: the floor that a whole --tiles run is measured against
# (bench/tiles_bench.sh names the folder in KORVALE_BENCH_TILES).
korvale_add_bench(bench_terrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_terrain.cpp DEPS Korvale::tiles Korvale::base)

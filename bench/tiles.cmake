# tiles: PNG and lossless WebP encoding of 256- and 512-pixel terrain tiles,
# and writing 100,000 tiny tiles to each container (tiles per second, the
# process's peak memory).
korvale_add_bench(bench_tiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tiles.cpp DEPS Korvale::tiles)

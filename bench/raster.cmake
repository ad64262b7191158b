# raster: each relief kernel over a 4500 x 1500 grid on one thread (cells
# per second), the pipeline over the same grid on 1 to all threads, the
# sampler filling Web Mercator tiles, the pyramid's halving and the height
# encoder.
korvale_add_bench(bench_raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_raster.cpp DEPS Korvale::raster Korvale::base)

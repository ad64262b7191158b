# dem: parsing a 10 m XML DEM tile (843,750 points) from memory, and reading
# a zip of 100 5 m tiles (list and every tile) on one core and on all cores,
# against unzip -p of the same archive to /dev/null. The tiles come from
# demgen's generator.
korvale_add_bench(bench_dem SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dem.cpp DEPS Korvale::dem korvale_demgen_core)

# catalog: the catalogue's walk of a large tree (default /usr) against the
# walk with a stat per entry that it replaced, and against find(1).
korvale_add_bench(bench_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_search.cpp
                  DEPS Korvale::catalog Korvale::mesh)

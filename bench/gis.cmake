# gis: one sheet written as a GeoTIFF through the GIS module against GDAL alone
# writing the same bytes from memory, with the module's own steps added one by
# one to show where the difference goes. The sheet comes from memgen's
# generator; the module is loaded from where the build puts it.
if(TARGET korvale_gis)
  find_package(GDAL CONFIG REQUIRED)
  korvale_add_bench(bench_gis SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_gis.cpp
                    DEPS Korvale::gis_loader Korvale::mesh korvale_memgen_core GDAL::GDAL)
  target_compile_definitions(bench_gis PRIVATE KORVALE_GIS_DIR="$<TARGET_FILE_DIR:korvale_gis>")
endif()

# Where an installation puts the programs, the GIS module and the datum grid,
# and the relative paths between them that the programs follow at run time.
# Only relative paths are compiled in, so an installed tree still works when
# moved (a package unpacked into any root). In the build tree everything lies
# in build/bin, the module beside the programs and the grid in datum/ beside
# the module; the programs look there first.
#
# Linux and the BSDs: bin/, lib/korvale/ (lib/<multiarch>/korvale/ on
# Debian, whatever the prefix: GNUInstallDirs takes the multiarch directory
# for /usr alone; there the module stays out of the directories ldconfig
# reads, which a private library has no business in), share/korvale/datum/.
# Windows and macOS keep the build tree's layout: the module beside the
# programs, datum/ beside it.
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
  set(korvale_lib_dir ${CMAKE_INSTALL_LIBDIR})
  if(CMAKE_LIBRARY_ARCHITECTURE AND korvale_lib_dir STREQUAL "lib")
    set(korvale_lib_dir lib/${CMAKE_LIBRARY_ARCHITECTURE})
  endif()
  set(KORVALE_INSTALL_GIS_DIR ${korvale_lib_dir}/korvale)
  set(KORVALE_INSTALL_DATUM_DIR ${CMAKE_INSTALL_DATADIR}/korvale/datum)
else()
  set(KORVALE_INSTALL_GIS_DIR ${CMAKE_INSTALL_BINDIR})
  set(KORVALE_INSTALL_DATUM_DIR ${CMAKE_INSTALL_BINDIR}/datum)
endif()

# korvale_install_relative(<out> <from> <to>): the path from one install
# directory to another, "." when they are the same.
function(korvale_install_relative out from to)
  foreach(dir from to)
    if(IS_ABSOLUTE "${${dir}}")
      set(${dir}_full "${${dir}}")
    else()
      set(${dir}_full "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  file(RELATIVE_PATH relative "${from_full}" "${to_full}")
  if(relative STREQUAL "")
    set(relative ".")
  endif()
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# The module's directory seen from the programs', the grid's from the module's.
korvale_install_relative(KORVALE_GIS_DIR_FROM_PROGRAM ${CMAKE_INSTALL_BINDIR} ${KORVALE_INSTALL_GIS_DIR})
korvale_install_relative(KORVALE_DATUM_DIR_FROM_GIS ${KORVALE_INSTALL_GIS_DIR} ${KORVALE_INSTALL_DATUM_DIR})

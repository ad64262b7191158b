# Writes a program's man page from its own --help and --version with help2man,
# and the page compressed as Debian keeps it (gzip -9n: no name, no time):
#
#   cmake -DPROGRAM=exe -DHELP2MAN=help2man -DGZIP=gzip -DSUMMARY="what it does"
#         -DINCLUDE=sections.h2m -DOUTPUT=dir/name.1 -P ManPage.cmake
#
# help2man takes the usage as the synopsis only when it is one line, so the
# usage lines (the first paragraph of the help) are joined first; help2man
# then reads the help through a stand-in beside the page that prints it, run
# by a relative path (help2man runs it through the shell, where a build
# directory's path could hold blanks).
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM HELP2MAN GZIP SUMMARY INCLUDE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake needs ${var}")
  endif()
endforeach()

foreach(option help version)
  execute_process(COMMAND "${PROGRAM}" --${option} OUTPUT_VARIABLE ${option} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --${option} failed (${status})")
  endif()
endforeach()

string(FIND "${help}" "\n\n" usage_end)
if(help MATCHES "^Usage:" AND usage_end GREATER 0)
  string(SUBSTRING "${help}" 0 ${usage_end} usage)
  string(SUBSTRING "${help}" ${usage_end} -1 rest)
  string(REGEX REPLACE "\n[ \t]+" " " usage "${usage}")
  set(help "${usage}${rest}")
endif()

get_filename_component(name "${OUTPUT}" NAME_WE)
set(work "${OUTPUT}.help")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/help.txt" "${help}")
file(WRITE "${work}/version.txt" "${version}")
file(WRITE "${work}/${name}.in"
     "#!/bin/sh\ncase \"$1\" in\n  --version) exec cat ./version.txt ;;\n  *) exec cat ./help.txt ;;\nesac\n")
file(CHMOD "${work}/${name}.in" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                            WORLD_READ WORLD_EXECUTE)
file(RENAME "${work}/${name}.in" "${work}/${name}")

execute_process(COMMAND "${HELP2MAN}" --no-info "--name=${SUMMARY}" "--include=${INCLUDE}" "--output=${OUTPUT}"
                        "./${name}"
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${name} (${status})")
endif()
execute_process(COMMAND "${GZIP}" -9nkf "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${OUTPUT} (${status})")
endif()

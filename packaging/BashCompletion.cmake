# Writes the bash completion of a program from its --help, so that every
# option the help names completes, with the values it says it takes:
#
#   cmake -DPROGRAM=path/to/korvale-convert -DNAME=korvale-convert -DOUTPUT=file -P BashCompletion.cmake
#   cmake -DHELP_FILE=help.txt -DNAME=korvale-convert -DOUTPUT=file -P BashCompletion.cmake
#
# What it reads of the help (GNU style):
# - an option line: up to six blanks, "--name" (after "-x, " when there is a
#   short form too), then " VALUE" or "=VALUE" in capitals when it takes one;
#   the description follows after two or more blanks;
# - "--name a|b|c" anywhere (the usage lines): the values --name takes.
# A VALUE named DIR completes directories, FILE, OUT or PATH files and
# directories, any other (N, CRS, MIN-MAX) nothing. Words that are no option's
# value complete as files and directories (the PATHs), every word after "--"
# too.
cmake_minimum_required(VERSION 3.25)

if(NOT NAME OR NOT OUTPUT OR (NOT PROGRAM AND NOT HELP_FILE))
  message(FATAL_ERROR "BashCompletion.cmake needs NAME, OUTPUT and PROGRAM or HELP_FILE")
endif()

if(HELP_FILE)
  file(READ "${HELP_FILE}" help)
else()
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
  endif()
endif()
# The help is prose: keep its semicolons out of CMake's lists.
string(REPLACE ";" "," help "${help}")
string(REPLACE "\r" "" help "${help}")
set(help "\n${help}")

set(options "")
set(takes_value "")
string(REGEX MATCHALL "\n( |  |   |    |     |      )(-[A-Za-z0-9], )?--[A-Za-z0-9][-A-Za-z0-9]*([ =][A-Z][-A-Z0-9_]*)?"
       option_lines "${help}")
foreach(line IN LISTS option_lines)
  string(REGEX MATCH "--[A-Za-z0-9][-A-Za-z0-9]*" long "${line}")
  list(APPEND options ${long})
  if(line MATCHES "^[\n ]*(-[A-Za-z0-9]), ")
    list(APPEND options ${CMAKE_MATCH_1})
  endif()
  if(line MATCHES "[ =]([A-Z][-A-Z0-9_]*)$")
    set(value_of_${long} "${CMAKE_MATCH_1}")
    list(APPEND takes_value ${long})
  endif()
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "no option found in the help of ${NAME}")
endif()

string(REGEX MATCHALL "--[A-Za-z0-9][-A-Za-z0-9]*[ =][a-z0-9][-a-z0-9.]*(\\|[a-z0-9][-a-z0-9.]*)+" choice_texts "${help}")
foreach(text IN LISTS choice_texts)
  string(REGEX MATCH "^--[A-Za-z0-9][-A-Za-z0-9]*" long "${text}")
  string(REGEX REPLACE "^--[A-Za-z0-9][-A-Za-z0-9]*[ =]" "" values "${text}")
  string(REPLACE "|" " " values "${values}")
  if(NOT DEFINED choices_of_${long} AND long IN_LIST options)
    set(choices_of_${long} "${values}")
    list(APPEND takes_value ${long})
  endif()
endforeach()
list(REMOVE_DUPLICATES takes_value)

# One case arm per kind of value.
set(choice_arms "")
set(dir_options "")
set(file_options "")
set(other_options "")
foreach(option IN LISTS takes_value)
  if(DEFINED choices_of_${option})
    string(APPEND choice_arms "        ${option}) values=\"${choices_of_${option}}\" ;;\n")
  elseif(value_of_${option} MATCHES "DIR$")
    list(APPEND dir_options ${option})
  elseif(value_of_${option} MATCHES "(FILE|OUT|PATH)$")
    list(APPEND file_options ${option})
  else()
    list(APPEND other_options ${option})
  endif()
endforeach()
foreach(kind dir file other)
  string(REPLACE ";" "|" ${kind}_pattern "${${kind}_options}")
endforeach()

string(REGEX REPLACE "[^A-Za-z0-9]" "_" function "_${NAME}")
string(REPLACE ";" " " option_words "${options}")
string(REPLACE ";" "|" value_pattern "${takes_value}")
if(value_pattern STREQUAL "")
  set(value_pattern "--")  # no option takes a value: "--" ends the options anyway
endif()

set(script "# bash completion for ${NAME}, made from its --help when it was built.

${function}_files()
{
    if [[ \${1-} == dir ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- \"\$cur\")
    else
        mapfile -t COMPREPLY < <(compgen -f -- \"\$cur\")
    fi
    compopt -o filenames 2>/dev/null
    return 0
}

# Completes the value of the option \$1 (\$cur so far); status 1 when it takes none.
${function}_value()
{
    local values=
    case \$1 in
${choice_arms}")
foreach(kind dir file other)
  if(${kind}_pattern)
    if(kind STREQUAL "other")
      string(APPEND script "        ${${kind}_pattern}) COMPREPLY=() ;;\n")
    else()
      string(APPEND script "        ${${kind}_pattern}) ${function}_files ${kind} ;;\n")
    endif()
  endif()
endforeach()
string(APPEND script "        *) return 1 ;;
    esac
    [[ -n \$values ]] && mapfile -t COMPREPLY < <(compgen -W \"\$values\" -- \"\$cur\")
    return 0
}

${function}()
{
    local cur=\${COMP_WORDS[COMP_CWORD]-} prev=\${COMP_WORDS[COMP_CWORD-1]-} option= prefix= i
    COMPREPLY=()
    # \"--\" ends the options, unless it is an option's value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case \${COMP_WORDS[i]} in
            ${value_pattern}) [[ \${COMP_WORDS[i+1]-} == = ]] && ((i++)); ((i++)) ;;
            --) ${function}_files; return 0 ;;
        esac
    done
    # bash splits --name=value at \"=\" (COMP_WORDBREAKS) into --name, =, value.
    if [[ \$cur == = ]]; then
        option=\$prev cur=
    elif [[ \$prev == = && COMP_CWORD -ge 2 ]]; then
        option=\${COMP_WORDS[COMP_CWORD-2]}
    elif [[ \$cur == --*=* ]]; then
        # Where \"=\" breaks no word, the value is completed with its option.
        prefix=\${cur%%=*}= option=\${cur%%=*} cur=\${cur#*=}
    else
        option=\$prev
    fi
    if ${function}_value \"\$option\"; then
        [[ -n \$prefix ]] && COMPREPLY=(\"\${COMPREPLY[@]/#/\$prefix}\")
        return 0
    fi
    if [[ \$cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W \"${option_words}\" -- \"\$cur\")
        return 0
    fi
    ${function}_files
}

complete -F ${function} ${NAME}
")

file(WRITE "${OUTPUT}" "${script}")

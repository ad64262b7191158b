#!/usr/bin/env bash
# The man pages made from the programs' --help: every option the help lists
# is an entry of the page, the usage is the whole synopsis, groff finds
# nothing to warn about; and --help and --version answer without a display
# (the viewer's too), as the build needs them to.
#   man_test.sh VERSION MAN_DIR PROGRAM...
set -uo pipefail
source "$(dirname "$0")/checks.sh"
version=$1 man_dir=$2
shift 2

# The page as man shows it, 80 columns, in a locale that every machine has.
render() { LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$@" 2>&1; }

for program in "$@"; do
  name=${program##*/}
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help)
  expect_eq "$name --help status" "$?" 0
  [[ $help == "Usage: $name "* ]] || fail "$name --help does not begin with its usage"
  expect_eq "$name --version" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)" "$name $version"

  page=$man_dir/$name.1.gz
  expect_file "$name's page" "$page"
  text=$(render "$page")
  # An option line of the help ("  --name VALUE  what it does") is an entry:
  # the option at the start of a line, at the page's indent.
  while read -r option; do
    grep -qE -- "^ {7}${option}( |\$)" <<<"$text" || fail "$name: $option is no entry of the page"
  done < <(grep -oE -- '^ {1,6}--[A-Za-z0-9][-A-Za-z0-9]*' <<<"$help" | sed 's/^ *//')
  # The usage, continued on further lines in the help, is the synopsis whole.
  synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$text" | tr -s ' \n' '  ')
  usage=$(sed -n '1,/^$/p' <<<"$help" | tr -s ' \n' '  ')
  last_word=${usage% }
  last_word=${last_word##* }
  expect_has "$name: the synopsis ends as the usage does" "$synopsis" "$last_word DESCRIPTION"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  expect_eq "$name: groff's warnings" "$warnings" ""
done
finish

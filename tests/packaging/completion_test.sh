#!/usr/bin/env bash
# The bash completion of korvale-convert, sourced into bash and run on the
# words bash hands a completion function (COMP_WORDS, COMP_CWORD; bash splits
# --name=value at "="), COMPREPLY checked. Then the generator on a help text
# with options the converter lacks, to show that a new option completes by
# itself.
#   completion_test.sh COMPLETION CMAKE GENERATOR HELP_FIXTURE
set -uo pipefail
source "$(dirname "$0")/checks.sh"
completion=$1 cmake=$2 generator=$3 fixture=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch a.mem b.zip -- --odd.mem

# The function that `complete` names for a command.
function_of() { complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p'; }

# expect_completion WHAT COMMAND EXPECTED WORD...: COMPREPLY for the last
# WORD of "COMMAND WORD...", sorted and joined by blanks.
expect_completion() {
  local what=$1 command=$2 expected=$3
  shift 3
  COMP_WORDS=("$command" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$(function_of "$command")"
  expect_eq "$what" "$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')" "$expected"
}

source "$completion"
expect_has "complete -p" "$(complete -p korvale-convert)" "-F "
expect_completion "options by prefix" korvale-convert "--tif --tile-format --tile-size --tiles" --ti
expect_completion "--sea's values" korvale-convert "keep nodata zero" --sea ""
expect_completion "--sea=k (split at =)" korvale-convert "keep" --sea = k
expect_completion "--sea= (split at =)" korvale-convert "keep nodata zero" --sea =
expect_completion "--sea=k (one word)" korvale-convert "--sea=keep" --sea=k
expect_completion "--encoding's values" korvale-convert "terrain-rgb terrarium" --encoding t
expect_completion "--tile-size's values" korvale-convert "256 512" --tile-size ""
expect_completion "--output-dir: directories" korvale-convert "sub" --output-dir ""
expect_completion "--merge: files" korvale-convert "--odd.mem a.mem b.zip sub" --merge ""
expect_completion "--tiles: files" korvale-convert "a.mem" --tiles a
expect_completion "--jobs: nothing" korvale-convert "" --jobs ""
expect_completion "--crs: nothing" korvale-convert "" --crs ""
expect_completion "paths" korvale-convert "a.mem" --tif a
expect_completion "options after a value" korvale-convert "--tif --tile-format --tile-size --tiles" --jobs 4 --ti
expect_completion "only paths after --" korvale-convert "--odd.mem" --txt -- --o
expect_completion "-- as --merge's value" korvale-convert "--output-dir" --merge -- --ou

# A help with a short option, an option written --name=VALUE, values listed
# in the usage, a directory and a value of another kind.
"$cmake" -DHELP_FILE="$fixture" -DNAME=tool -DOUTPUT="$work/sub/tool" -P "$generator" || fail "generator on $fixture"
source "$work/sub/tool"
expect_completion "every option of the help" tool "--cache-dir --help --quiet --relief --report --shard -q" -
expect_completion "new option's values" tool "hillshade openness slope" --quiet --relief ""
expect_completion "--name=VALUE option" tool "--odd.mem a.mem b.zip sub" --report = ""
expect_completion "new DIR option" tool "sub" --cache-dir ""
expect_completion "new option of another kind" tool "" --shard ""
finish

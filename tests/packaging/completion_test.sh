#!/usr/bin/env bash
# The bash completion as a user's shell calls it: commands, options, --do commands (also after '='),
# page styles with their blanks escaped, themes; the names come from the program, as installed.
# Usage: completion_test.sh COMPLETION-FILE VELLORA
set -u
source "$1"
compopt() { :; }  # only a completing shell has it
vellora=$2
export VELLORA_HOME=$(mktemp -d)
trap 'rm -rf "$VELLORA_HOME"' EXIT
failures=0
expect() {  # expect "WORDS..." -- EXPECTED-CANDIDATE...
  local words=() want=()
  while [[ $1 != -- ]]; do words+=("$1"); shift; done
  shift
  want=("$@")
  COMP_WORDS=("$vellora" "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vellora
  local got=" ${COMPREPLY[*]} " w
  for w in "${want[@]}"; do
    if [[ $got != *" $w "* ]]; then
      echo "completing '${words[*]}': '$w' missing from:$got"
      failures=$((failures + 1))
    fi
  done
}
expect ba -- batch
expect he -- help
expect open page.html --pr -- --print
expect batch --jo -- --jobs
expect open page.html --do select-gr -- select-grab select-grab-links
expect open page.html --do = font-s -- font-size/
expect open page.html --do=remove- -- remove-images remove-style
expect open page.html --do format/ -- format/default format/Novel format/Ink%20Saver format/Basic%5CLarge
expect open page.html --do toolbar-reload/ -- toolbar-reload/Orange
expect list s -- styles
expect help op -- open
exit $((failures > 0))

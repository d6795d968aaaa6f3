#!/usr/bin/env bash
# The layers of the source tree, read from the #include lines of each folder:
#   render/  our own headers of render/ only
#   engine/  engine/ and render/
#   movie/   movie/ only
#   lab/     lab/, engine/ and render/
#   ui/      ui/, lab/, engine/ and render/
#   cli/     cli/, lab/, engine/, render/ and movie/
#   python/  python/, lab/, engine/ and render/
#   web/     web/, lab/, ui/, engine/ and render/
#   app/     app/, ui/, lab/, engine/, render/ and movie/
# so the arrows point down only and no front end includes another's files.
# Each include that breaks a rule is named with its file and line, and the
# test fails.
#   tests/layers_test.sh [ROOT]      checks the tree at ROOT (default: this one)
#   tests/layers_test.sh --self-test checks that each rule fires, on small
#                                    trees made for the purpose
set -uo pipefail

# Our top folders: an include naming one of these is one of ours.
ours=(app bench cli engine fuzz lab movie python render tests ui web)

# Includes that break a rule and are on their way out, each as "file
# include"; none today.
known_exceptions=()

# folder, then "only" and the folders it may include of ours, or "not" and
# the folders it may not include.
rules=(
  "render only render"
  "engine only engine render"
  "movie only movie"
  "lab only lab engine render"
  "ui only ui lab engine render"
  "cli only cli lab engine render movie"
  "python only python lab engine render"
  "web only web lab ui engine render"
  "app only app ui lab engine render movie"
)

contains() {
  local want=$1
  shift
  local item
  for item in "$@"; do [ "$item" = "$want" ] && return 0; done
  return 1
}

# Prints one line per include of ROOT that breaks a rule; returns 1 if any.
check_tree() {
  local root=$1 broken=0 rule folder kind
  for rule in "${rules[@]}"; do
    read -r folder kind listed <<<"$rule"
    read -r -a listed <<<"$listed"
    [ -d "$root/$folder" ] || continue
    while IFS= read -r hit; do
      # hit: path:line:text
      local path=${hit%%:*} rest=${hit#*:}
      local line=${rest%%:*} text=${rest#*:}
      local name
      name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
      local top=${name%%/*}
      [ "$top" = "$name" ] && top=""
      local file=${path#"$root"/}
      local bad=0
      if [ "$kind" = only ]; then
        # Anything of ours but the listed folders, and any quoted name
        # outside them (a bare "x.h" would be found beside the file).
        if contains "$top" "${listed[@]}"; then
          bad=0
        elif contains "$top" "${ours[@]}" || [[ $text =~ \" ]]; then
          bad=1
        fi
      elif contains "$top" "${listed[@]}"; then
        bad=1
      fi
      [ $bad = 1 ] || continue
      contains "$file $name" "${known_exceptions[@]}" && continue
      if [ "$kind" = only ]; then
        echo "$file:$line includes $name: $folder/ may include only ${listed[*]/%//} of ours"
      else
        echo "$file:$line includes $name: $folder/ may not include ${listed[*]/%//}"
      fi
      broken=1
    done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \
               -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z |
             xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]')
  done
  return $broken
}

# Each case: file, the line it holds, and whether the check must fail.
self_test() {
  local cases=(
    "engine/a.cpp|#include \"engine/ca.h\"|pass"
    "engine/a.cpp|#include \"render/bitmap.h\"|pass"
    "engine/a.cpp|#include <fmt/format.h>|pass"
    "engine/a.cpp|#include \"ui/undo.h\"|fail"
    "engine/a.cpp|#include \"lab/run.h\"|fail"
    "engine/a.cpp|#include \"helper.h\"|fail"
    "engine/a.h|  #  include <app/main_window.h>|fail"
    "render/a.cpp|#include \"render/colors.h\"|pass"
    "render/a.cpp|#include \"engine/ca.h\"|fail"
    "ui/a.cpp|#include \"lab/run.h\"|pass"
    "ui/a.cpp|#include \"engine/ca.h\"|pass"
    "ui/a.cpp|#include \"app/label.h\"|fail"
    "ui/panels/a.h|#include \"cli/options.h\"|fail"
    "ui/a.cpp|#include \"python/session.h\"|fail"
    "ui/a.cpp|#include \"web/lab.h\"|fail"
    "ui/a.cpp|#include \"movie/movie_writer.h\"|fail"
    "web/a.cpp|#include \"ui/undo.h\"|pass"
    "web/a.cpp|#include \"app/mouse_tools.h\"|fail"
    "web/a.cpp|#include \"cli/options.h\"|fail"
    "web/a.cpp|#include \"python/session.h\"|fail"
    "web/lab.cpp|#include \"cli/state_json.h\"|fail"
    "web/a.cpp|#include \"lab/lab.h\"|pass"
    "web/a.cpp|#include \"movie/movie_writer.h\"|fail"
    "python/a.cpp|#include \"cli/state_json.h\"|fail"
    "python/a.cpp|#include \"web/lab.h\"|fail"
    "python/a.cpp|#include \"app/undo.h\"|fail"
    "python/session.h|#include \"cli/terminal_host.h\"|fail"
    "python/a.cpp|#include \"lab/lab.h\"|pass"
    "python/a.cpp|#include \"engine/ca.h\"|pass"
    "python/a.cpp|#include \"ui/undo.h\"|fail"
    "lab/a.cpp|#include \"engine/calist.h\"|pass"
    "lab/a.cpp|#include \"ui/undo.h\"|fail"
    "lab/a.cpp|#include \"cli/options.h\"|fail"
    "lab/a.cpp|#include \"movie/movie_writer.h\"|fail"
    "movie/a.cpp|#include \"engine/ca.h\"|fail"
    "cli/a.cpp|#include \"lab/lab.h\"|pass"
    "cli/a.cpp|#include \"ui/undo.h\"|fail"
    "cli/a.cpp|#include \"movie/movie_writer.h\"|pass"
    "cli/a.cpp|#include \"app/command_line.h\"|fail"
    "cli/a.cpp|#include \"web/lab.h\"|fail"
    "cli/a.cpp|#include \"python/session.h\"|fail"
    "app/a.cpp|#include \"ui/panels/params.h\"|pass"
    "app/a.cpp|#include \"cli/state_json.h\"|fail"
    "app/a.cpp|#include \"web/lab.h\"|fail"
    "app/a.cpp|#include \"python/session.h\"|fail"
    "tests/a.cpp|#include \"app/main_window.h\"|pass"
  )
  local tmp failed=0 c file text want out
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  for c in "${cases[@]}"; do
    IFS='|' read -r file text want <<<"$c"
    rm -rf "${tmp:?}"/*
    mkdir -p "$tmp/$(dirname "$file")"
    printf '// a file\n%s\n' "$text" >"$tmp/$file"
    if out=$(check_tree "$tmp"); then
      [ "$want" = pass ] && continue
      echo "self-test: $file with '$text' was let through"
      failed=1
    else
      if [ "$want" = fail ] && grep -q "^$file:2 includes" <<<"$out"; then continue; fi
      echo "self-test: $file with '$text' gave: $out"
      failed=1
    fi
  done
  [ $failed = 0 ] && echo "layers_test: ${#cases[@]} self-test cases hold"
  return $failed
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if check_tree "$root"; then
  echo "layers_test: every folder includes only what its layer may"
else
  exit 1
fi

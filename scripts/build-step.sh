#!/usr/bin/env bash
# build_step DIR [NINJA-ARGS...]: brings the build tree DIR up to date. Quiet
# when nothing is rebuilt; otherwise a line per step and every warning go to
# standard error, so that standard output stays the program's.
build_step() {
  local dir=$1
  shift
  # ninja's lines that only say nothing was to be done are held back.
  ninja -C "$dir" "$@" | awk '
    /^ninja: Entering directory/ || /^ninja: no work to do/ || /Re-checking globbed directories/ { next }
    { print; fflush() }' >&2
  return "${PIPESTATUS[0]}"
}

# configure_step DIR CMAKE-ARGS...: makes the build tree on the first run.
configure_step() {
  local dir=$1
  shift
  [ -f "$dir/build.ninja" ] && return 0
  echo "configuring $(basename "$dir") (the first build takes a few minutes) ..." >&2
  cmake -G Ninja -B "$dir" "$@" >/dev/null
}

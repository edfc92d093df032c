#!/usr/bin/env bash
# Fails when a deliverable holds writable data of its own: all state of a
# handler, codec or class library must live in its base or instance.
# usage: check-writable-data.sh OBJDUMP LIBDIR [EXEMPTIONS-FILE]
set -u
objdump=$1
libdir=$2
exempt=${3:-}
# Put there by the compiler, the linker and the sanitizer runtimes.
toolchain='^(completed\.[0-9]+|__dso_handle|__TMC_END__|_DYNAMIC|__bss_start|_edata|_end|__(a|ub)san.*|___asan.*|__odr_asan.*|__sancov.*)$'

mapfile -t libs < <(find "$libdir" -type f \( -name '*.protocol' -o -name '*.module' -o -name '*.codec' -o -name '*.cvcc' \) | sort)
if [ ${#libs[@]} -eq 0 ]; then
  echo "no deliverables found in $libdir"
  exit 1
fi
status=0
for lib in "${libs[@]}"; do
  # objdump -t: address flags section size name; O marks data objects.
  bad=$("$objdump" -t "$lib" | awk '$0 ~ / O / {
      sec = $(NF-2); name = $NF
      if (sec ~ /^\.(data|bss|sdata|sbss|tdata|tbss)/ && sec !~ /^\.data\.rel\.ro/) print sec, name
    }' | while read -r sec name; do
      [[ $name =~ $toolchain ]] && continue
      if [ -n "$exempt" ] && [ -f "$exempt" ] && grep -qxE -f <(grep -v '^#' "$exempt" | sed '/^$/d') <<<"$name"; then
        continue
      fi
      echo "  $sec $name"
    done)
  if [ -n "$bad" ]; then
    echo "writable data in ${lib#$libdir/}:"
    echo "$bad"
    status=1
  else
    echo "ok ${lib#$libdir/}"
  fi
done
exit $status

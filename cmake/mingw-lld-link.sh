#!/usr/bin/env bash
# The mingw driver's subcommand wrapper (-wrapper): its link step, collect2
# with the GNU linker's arguments, goes to ld.lld instead; every other
# subcommand runs as asked. The LTO plugin's arguments are the GNU linker's
# own and are left out (the build does not use LTO).
prog="$1"
shift
case "$prog" in
*/collect2)
  args=()
  skip=0
  for a in "$@"; do
    if ((skip)); then
      skip=0
      continue
    fi
    case "$a" in
    -plugin) skip=1 ;;
    -plugin-opt=*) ;;
    *) args+=("$a") ;;
    esac
  done
  exec ld.lld "${args[@]}"
  ;;
*) exec "$prog" "$@" ;;
esac

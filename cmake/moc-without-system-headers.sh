#!/usr/bin/env bash
# AUTOMOC's moc, without the compiler's own include folders: moc reads every
# header its input includes that it can find, and given the standard
# library's folders it read all of <memory>, <optional>, <functional> …
# again for each of the app's headers, about half of its time. A
# header it cannot find it passes over, and nothing it writes comes from
# those headers (a class moc handles is declared in our headers and Qt's).
# Called as: moc-without-system-headers.sh <moc> <folders, ':' between> <moc's arguments…>
moc="$1"
IFS=: read -r -a skipped <<<"$2"
shift 2
args=()
for a in "$@"; do
  if [[ $a == -I* ]]; then
    for folder in "${skipped[@]}"; do
      [[ ${a#-I} == "$folder" ]] && continue 2
    done
  fi
  args+=("$a")
done
exec "$moc" "${args[@]}"

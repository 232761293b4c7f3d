#!/usr/bin/env bash
# Runs a Windows test program beside its Linux party, both on the test
# server that with_test_server.sh started (its origin and CA in the
# environment): the party is the Linux program PARTY run with the GoogleTest
# filter FILTER. The run passes only when both pass. The party writes what
# it received to a file the Windows side reads as VELMINA_PARTY_REPORT.
#   with_linux_party.sh PARTY FILTER COMMAND...
set -euo pipefail
party="$1"
filter="$2"
shift 2
if [ ! -x "$party" ]; then
  echo "with_linux_party.sh: no Linux party at $party (the Linux build makes it: cmake --build build --target windows_linux_party)" >&2
  exit 1
fi
folder="$(mktemp -d)"
trap 'kill "$party_pid" 2>/dev/null || true; rm -rf "$folder"' EXIT
VELMINA_PARTY_REPORT="$folder/received" QT_QPA_PLATFORM=offscreen \
  "$party" --gtest_brief=1 "--gtest_filter=$filter" &
party_pid=$!
status=0
VELMINA_PARTY_REPORT="Z:$folder/received" "$@" || status=$?
# A Windows side that failed will not call: its party is not waited for.
if [ $status -ne 0 ]; then
  kill "$party_pid" 2>/dev/null || true
fi
party_status=0
wait "$party_pid" || party_status=$?
if [ $status -eq 0 ] && [ $party_status -ne 0 ]; then
  echo "with_linux_party.sh: the Linux party failed ($party_status)" >&2
  status=$party_status
fi
exit $status

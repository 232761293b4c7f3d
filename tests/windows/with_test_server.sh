#!/usr/bin/env bash
# Runs a command with the local test server up: its origin and CA go to the
# command in VELMINA_API_ORIGIN and VELMINA_EXTRA_CA (the CA as Wine sees the
# file: the Linux file system is drive Z:).
#   with_test_server.sh [--seed|--suite] COMMAND...
# --seed: the sample chats have a history and the sample contact answers.
# --suite: for a test suite, whose test server support takes this server as
#   its own: they go to VELMINA_TEST_SERVER_ORIGIN, VELMINA_TEST_SERVER_CA and
#   VELMINA_TEST_SERVER_ENDPOINTS_KEY instead, since the code under test reads
#   the program's own variables.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server_options=()
suite=0
case "${1:-}" in
--seed) server_options+=(--seed); shift ;;
--suite) suite=1; shift ;;
esac
data="$(mktemp -d)"
coproc SERVER { exec node "$root/tests/server/server.mjs" --data-dir "$data" "${server_options[@]}"; }
# Bash forgets a coprocess's pid once it has ended; the trap keeps its own.
server_pid=$SERVER_PID
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$data"' EXIT
# The server's first line says where it listens; a start that has said
# nothing in two minutes has failed (as the Linux suites' harness holds it),
# and the suite ends then instead of at ctest's own limit.
if ! read -r -t 120 line <&"${SERVER[0]}"; then
  echo "with_test_server.sh: the test server ended or said nothing in 120 s before saying where it listens" >&2
  exit 1
fi
field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]] ?? "")' "$line" "$1"; }
origin=$(field origin)
ca=$(field ca)
if [ "$suite" = 1 ]; then
  export VELMINA_TEST_SERVER_ORIGIN="$origin" VELMINA_TEST_SERVER_CA="Z:$ca"
  export VELMINA_TEST_SERVER_ENDPOINTS_KEY="$(field endpointsPublicKey)"
  "$@"
else
  export VELMINA_API_ORIGIN="$origin" VELMINA_EXTRA_CA="Z:$ca"
  "$@" --with-server
fi

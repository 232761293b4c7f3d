#!/usr/bin/env bash
# Runs a command with the local test server up: its origin and CA go to the
# command in VELMINA_API_ORIGIN and VELMINA_EXTRA_CA (the CA as Wine sees the
# file: the Linux file system is drive Z:).
#   with_test_server.sh [--seed] COMMAND...
# --seed: the sample chats have a history and the sample contact answers.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server_options=()
if [ "${1:-}" = --seed ]; then
  server_options+=(--seed)
  shift
fi
data="$(mktemp -d)"
coproc SERVER { exec node "$root/tests/server/server.mjs" --data-dir "$data" "${server_options[@]}"; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; rm -rf "$data"' EXIT
read -r line <&"${SERVER[0]}"
origin=$(node -e 'console.log(JSON.parse(process.argv[1]).origin)' "$line")
ca=$(node -e 'console.log(JSON.parse(process.argv[1]).ca)' "$line")
export VELMINA_API_ORIGIN="$origin" VELMINA_EXTRA_CA="Z:$ca"
"$@" --with-server

#!/usr/bin/env bash
# The other players' wait while the server is flooded with registrations (each hashes a
# password): pellomira_server_registration_flood against a fresh SQLite database, first
# with another server binary when one is given (an older build, to compare), then with
# this build's. Everything runs on loopback and ends by itself.
# Usage: bench/server/flood_bench.sh BUILD_DIR [OTHER_SERVER_BINARY]
set -euo pipefail
build=$(cd "${1:?usage: flood_bench.sh BUILD_DIR [OTHER_SERVER_BINARY]}" && pwd)
flood="$build/bench/server/pellomira_server_registration_flood"
[ -x "$flood" ] || { echo "flood_bench.sh: build the target pellomira_server_registration_flood first" >&2; exit 1; }

work=$(mktemp -d /tmp/pellomira-flood-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/content/game_data"

run() {
  local label=$1 server=$2
  local port=$((20000 + RANDOM % 20000))
  rm -f "$work"/db*
  "$server" --listen "127.0.0.1:$port" --db "sqlite:$work/db" --content "$work/content" \
    --mail-outbox "$work/outbox" --log "$work/access.log" 2>"$work/server.txt" &
  server_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  echo "$label: $server"
  "$flood" "$port" "$server_pid"
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

[ -n "${2:-}" ] && run before "$2"
run after "$build/server/pellomira-server"

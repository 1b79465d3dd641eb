#!/usr/bin/env bash
# A fixed load on one server binary, for timing two binaries against each other as whole
# processes: starts the server on a filled SQLite database (make_bench_db), sends about
# REQUESTS record queries with wrk on 64 connections and stops; its running time is the
# figure (wrk ends as soon as one of its two threads has had its half answered). With `attacked`,
# the server speaks TLS and, during the load, 2,000 slow or idle connections and 200 TLS
# handshakes a second come from other loopback addresses (pellomira_server_slow_clients).
# Usage: bench/server/fixed_load.sh BUILD_DIR SERVER_BINARY DB_FILE REQUESTS [plain|attacked]
set -euo pipefail
build=$(cd "${1:?usage: fixed_load.sh BUILD_DIR SERVER_BINARY DB_FILE REQUESTS [plain|attacked]}" && pwd)
binary=$2
db=$3
requests=$4
mode=${5:-plain}
work=$(mktemp -d /tmp/pellomira-load-XXXXXX)
server_pid=
attack_pid=
cleanup() {
  [ -n "$attack_pid" ] && kill "$attack_pid" 2>/dev/null && wait "$attack_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/content/game_data"
port=$((20000 + RANDOM % 20000))
tls=()
scheme=http
if [ "$mode" = attacked ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
  tls=(--tls-cert "$work/cert.pem" --tls-key "$work/key.pem")
  scheme=https
fi
"$binary" --listen "127.0.0.1:$port" --db "sqlite:$db" --content "$work/content" --mail-outbox "$work/outbox" \
  --log /dev/null "${tls[@]}" 2>"$work/server.txt" &
server_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
# wrk runs for a time, not a count: the first thread to have its half answered ends it.
cat > "$work/record.lua" <<LUA
local answered = 0
math.randomseed(os.time())
request = function()
  return wrk.format("GET", string.format("/pm/ranking/get_record.php?song_md5=%032x", math.random(0, 199999)))
end
response = function(status, headers, body)
  answered = answered + 1
  if answered >= $((requests / 2)) then os.exit(0) end
end
LUA
if [ "$mode" = attacked ]; then
  "$build/bench/server/pellomira_server_slow_clients" "$port" 2000 120 \
    "/pm/ranking/get_record.php?song_md5=0123456789abcdef0123456789abcdef" 200 >"$work/attack.txt" 2>&1 &
  attack_pid=$!
  sleep 2  # the held connections are open and the handshakes running
fi
wrk -t2 -c64 -d120s --timeout 10s -s "$work/record.lua" "$scheme://127.0.0.1:$port" >/dev/null

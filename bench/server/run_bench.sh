#!/usr/bin/env bash
# Benchmark of pellomira-server with wrk on loopback, 64 connections (16 for the login): the
# record query of a song, the ranking, every web page (random ranking pages, players, song
# pages and searches), a chart's board (the top 50, and with a player's own place) and its
# page, and the login (Argon2id), on 100,000 players, 1,000,000 records and 1,000,000 plays
# (the hot board holds every player's best), over SQLite and over a private PostgreSQL
# cluster. Then the judging pool is kept full with verified plays of the heaviest tune
# chart (pellomira_server_judging_load) while the ranking and the board are timed. Both the server and the anchor, nginx
# serving a small static JSON file from the same machine, close a connection after 1000
# requests, so wrk keeps opening new ones. Each backend's run measures nginx first and gives
# every figure as a ratio to it. Then, over SQLite, 2,000 slow or idle connections are held
# open while normal requests are timed. Prints one line per figure. The login runs on 16
# connections, which the password hashing queue holds on machines of 8 cores or more; on
# smaller ones its Non-2xx are the 503 answers beyond the queue, and the line also gives the
# logins answered 200 per second.
# `compare` sets this build's server beside another binary (an older build) in one run, over
# SQLite: the record query alone, then over https while 2,000 slow or idle connections and
# 200 TLS handshakes a second come from other loopback addresses.
# `cluster` runs the record query, the ranking and the web ranking's pages through nginx in
# front of 1, then 3 server processes on one PostgreSQL database (scripts/serve-cluster),
# beside nginx serving the file, and states PostgreSQL's connection count meanwhile.
# `pages-sqlite` and `pages-postgresql` run only the web pages' lines, beside nginx.
# Usage: bench/server/run_bench.sh BUILD_DIR [sqlite|postgresql|both|cluster|pages-sqlite|pages-postgresql] [SECONDS]
#        bench/server/run_bench.sh BUILD_DIR compare SECONDS OTHER_SERVER_BINARY
set -euo pipefail
usage="usage: run_bench.sh BUILD_DIR [sqlite|postgresql|both|cluster|pages-sqlite|pages-postgresql] [SECONDS] | BUILD_DIR compare SECONDS OTHER_SERVER"
build=$(cd "${1:?$usage}" && pwd)
which=${2:-both}
seconds=${3:-10}
other_server=${4:-}
if [ "$which" = compare ] && [ ! -x "$other_server" ]; then echo "$usage" >&2; exit 2; fi
root=$(cd "$(dirname "$0")/../.." && pwd)
server="$build/server/pellomira-server"
filler="$build/bench/server/pellomira_server_bench_db"
judging_load="$build/bench/server/pellomira_server_judging_load"
slow_clients="$build/bench/server/pellomira_server_slow_clients"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
for program in "$server" "$filler" "$slow_clients" "$judging_load" "$(command -v wrk || true)" "$nginx"; do
  [ -x "$program" ] || { echo "run_bench.sh: missing $program (build the targets pellomira-server, pellomira_server_bench_db, pellomira_server_slow_clients and pellomira_server_judging_load; scripts/bootstrap installs wrk and nginx)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pellomira-bench-XXXXXX)
server_pid=
nginx_pid=
cluster_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  # SIGTERM: a job started in the background of a script ignores SIGINT.
  [ -n "$cluster_pid" ] && kill "$cluster_pid" 2>/dev/null && wait "$cluster_pid" 2>/dev/null || true
  [ -d "$work/pg" ] && "$root/scripts/temporary-postgres" stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT

# The built content folder: the tune packs and the web pages' files.
content="$build/content"
[ -f "$content/web/style.css" ] || { echo "run_bench.sh: $content lacks the web files (build the target pellomira_web_files)" >&2; exit 1; }
cat > "$work/record.lua" <<'LUA'
math.randomseed(os.time())
request = function()
  return wrk.format("GET", string.format("/pm/ranking/get_record.php?song_md5=%032x", math.random(0, 199999)))
end
LUA
# The logins come from many players: wrk's one address is named a trusted proxy, and each
# request forwards a client address of its own, as a proxy in front of the server would.
cat > "$work/login.lua" <<'LUA'
math.randomseed(os.time())
request = function()
  local client = string.format("127.%d.%d.%d", math.random(1, 254), math.random(0, 255), math.random(1, 254))
  return wrk.format("POST", "/pm/players/login.php",
                    {["X-Forwarded-For"] = client, ["Content-Type"] = "application/x-www-form-urlencoded"},
                    string.format("player=P%06d&pass=bench", math.random(1, 100000)))
end
LUA

# A page script: FORMAT takes one random whole number from LOW to HIGH.
page_script() {
  cat > "$work/$1.lua" <<LUA
math.randomseed(os.time())
request = function()
  return wrk.format("GET", string.format("$2", math.random($3, $4)))
end
LUA
}
page_script ranking_pages "/ranking?page=%d" 1 2000
page_script player_pages "/players/P%06d" 1 100000
page_script song_pages "/songs/%032x" 0 999999
page_script songs_pages "/songs?after=%032x" 0 999999
page_script search_pages "/search?q=P%04d" 0 9999

# fill DB_URL: the benchmark's data; sets hot_board to the identity of the full board.
fill() {
  "$filler" "$1" >"$work/fill.txt"
  cat "$work/fill.txt" >&2
  hot_board=$(awk '{print $NF}' "$work/fill.txt")
  page_script board_own "/pm/ranking/get_board.php?chart=$hot_board&judging=normal&player=P%06d" 1 100000
}

port=$((20000 + RANDOM % 20000))
base="http://127.0.0.1:$port"
nginx_port=$((port + 2))

# The anchor: nginx serving a record-sized JSON file, as many workers as cores.
mkdir -p "$work/nginx/html"
chmod 755 "$work" "$work/nginx" "$work/nginx/html"  # nginx's workers run as another user
printf '{"return":1,"score":123456,"player":"P000123"}' > "$work/nginx/html/record.json"
cat > "$work/nginx/nginx.conf" <<NGINX
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/html;
    default_type application/json;
  }
}
NGINX

# start_server DB_URL NAME [SERVER_BINARY [OPTION ...]]
start_server() {
  local db=$1 name=$2 binary=${3:-$server}
  shift $(($# < 3 ? $# : 3))
  "$binary" --listen "127.0.0.1:$port" --db "$db" --content "$content" --trusted-proxy 127.0.0.1 \
    --mail-outbox "$work/outbox" --log "$work/access-$name.log" "$@" 2>"$work/server-$name.txt" &
  server_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "run_bench.sh: the server did not start:" >&2
  cat "$work/server-$name.txt" >&2
  exit 1
}

stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

# One line of figures from wrk; the long time-out lets the slow login show its real p99.
# The ratio is to the nginx figure of the same run.
anchor_rps=
measure() {
  local out
  local c=${connections:-64}
  wrk -t2 -c"$c" -d2s "$@" >/dev/null 2>&1  # warm-up: page cache, prepared statements
  out=$(wrk -t2 -c"$c" -d"${seconds}s" --timeout 60s --latency "$@" 2>&1)
  local rps p99 max errors ratio=
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  max=$(awk '$1 == "Latency" {print $4}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/ {print}' <<<"$out" | tr '\n' ' ')
  # Answered 200, per second: the 503s of a full hashing queue take nothing off.
  local refused
  refused=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  [ -n "$refused" ] && errors="$errors($(awk -v all="$(awk '/requests in/ {print $1}' <<<"$out")" -v bad="$refused" \
    -v s="$seconds" 'BEGIN {printf "%.1f", (all - bad) / s}') answered 200 per second)"
  [ -n "$anchor_rps" ] && ratio=$(awk -v a="$rps" -v b="$anchor_rps" 'BEGIN {printf "%.2f x nginx", a / b}')
  printf '%-11s %-16s %12s req/s %14s   p99 %10s   max %10s   %s\n' "$backend" "$label" "$rps" "$ratio" "$p99" "$max" "$errors"
  [ "$label" = nginx ] && anchor_rps=$rps
  return 0
}

measure_nginx() {
  "$nginx" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
  nginx_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break
    sleep 0.1
  done
  anchor_rps=
  label=nginx;   measure "http://127.0.0.1:$nginx_port/record.json"
  kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=
}

# The web pages but the chart's, which comes after the boards in the full run.
run_pages() {
  label=page-front;    measure "$base/"
  label=page-ranking;  measure -s "$work/ranking_pages.lua" "$base"
  label=page-player;   measure -s "$work/player_pages.lua" "$base"
  label=page-songs;    measure "$base/songs"
  label=page-songs-after; measure -s "$work/songs_pages.lua" "$base"
  label=page-song;     measure -s "$work/song_pages.lua" "$base"
  label=page-search;   measure -s "$work/search_pages.lua" "$base"
}

run_suite() {
  backend=$1
  measure_nginx
  label=record;  measure -s "$work/record.lua" "$base"
  label=ranking; measure "$base/pm/ranking/get_ranking.php"
  run_pages
  label=board;         measure "$base/pm/ranking/get_board.php?chart=$hot_board&judging=normal"
  label=board-own;     measure -s "$work/board_own.lua" "$base"
  label=page-chart;    measure "$base/charts/$hot_board"
  # Last: the logins queued behind the hashing are still worked off after wrk stops.
  label=login;   connections=16 measure -s "$work/login.lua" "$base"
  printf '%-11s %-16s ' "$backend" judging
  "$judging_load" "$port" "$seconds" "$hot_board"
}

# compare_one NAME BINARY: the record query, then the same over https under attack.
compare_one() {
  local name=$1 binary=$2
  start_server "sqlite:$work/bench.db" "$name" "$binary"
  label="record $name"; measure -s "$work/record.lua" "$base"
  stop_server
  start_server "sqlite:$work/bench.db" "$name-tls" "$binary" --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
  "$slow_clients" "$port" 2000 $((seconds + 4)) "/pm/ranking/get_record.php?song_md5=0123456789abcdef0123456789abcdef" 200 \
    >"$work/attack-$name.txt" 2>&1 &
  local attack_pid=$!
  sleep 1
  label="attacked $name"; measure -s "$work/record.lua" "https://127.0.0.1:$port"
  wait "$attack_pid" || true
  printf '%-11s %-14s %s\n' sqlite "attack $name" "$(cat "$work/attack-$name.txt")"
  stop_server
}

if [ "$which" = compare ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
  fill "sqlite:$work/bench.db"
  backend=sqlite
  measure_nginx
  compare_one new "$server"
  compare_one other "$other_server"
  exit 0
fi

# pages-sqlite, pages-postgresql: only the web pages, beside nginx.
run_pages_only() {
  backend=$1
  measure_nginx
  run_pages
  label=page-chart;    measure "$base/charts/$hot_board"
}

if [ "$which" = pages-sqlite ]; then
  fill "sqlite:$work/bench.db"
  start_server "sqlite:$work/bench.db" sqlite
  run_pages_only sqlite
  stop_server
fi

if [ "$which" = sqlite ] || [ "$which" = both ]; then
  fill "sqlite:$work/bench.db"
  start_server "sqlite:$work/bench.db" sqlite
  run_suite sqlite
  printf '%-11s %-16s ' sqlite slow-clients
  "$slow_clients" "$port" 2000 "$seconds" "/pm/ranking/get_record.php?song_md5=0123456789abcdef0123456789abcdef"
  stop_server
fi

# A private PostgreSQL cluster filled like the SQLite file; prints nothing, sets $url.
start_postgresql() {
  url=$("$root/scripts/temporary-postgres" start "$work/pg" bench "$@") || {
    echo "postgresql: not run, no cluster could be started here" >&2
    exit 0
  }
  fill "$url"
}

if [ "$which" = pages-postgresql ]; then
  start_postgresql
  start_server "$url" postgresql
  run_pages_only postgresql
  stop_server
fi

if [ "$which" = postgresql ] || [ "$which" = both ]; then
  start_postgresql
  start_server "$url" postgresql
  run_suite postgresql
  stop_server
fi

# nginx in front of N processes: the record query, the ranking, the web ranking's pages and a board,
# then the connections PostgreSQL has open (the server processes' pools and listeners).
if [ "$which" = cluster ]; then
  start_postgresql 80
  backend=postgresql
  measure_nginx
  for count in 1 3; do
    PELLOMIRA_PORT=$port PELLOMIRA_DB=$url PELLOMIRA_BUILD=$build "$root/scripts/serve-cluster" "$count" \
      2>"$work/cluster-$count.txt" &
    cluster_pid=$!
    for _ in $(seq 300); do
      grep -q "behind nginx" "$work/cluster-$count.txt" && break
      kill -0 "$cluster_pid" 2>/dev/null || { cat "$work/cluster-$count.txt" >&2; exit 1; }
      sleep 0.1
    done
    label="record $count proc";       measure -s "$work/record.lua" "$base"
    label="ranking $count proc";      measure "$base/pm/ranking/get_ranking.php"
    label="page-ranking $count proc"; measure -s "$work/ranking_pages.lua" "$base"
    label="board $count proc";        measure "$base/pm/ranking/get_board.php?chart=$hot_board&judging=normal"
    connections=$(psql -h "$work/pg" -U postgres -At -c "SELECT count(*) FROM pg_stat_activity WHERE datname = 'bench'" postgres)
    printf '%-11s %-16s %s connections to PostgreSQL (max_connections 80)\n' postgresql "$count proc" "$connections"
    kill "$cluster_pid"
    wait "$cluster_pid" 2>/dev/null || true
    cluster_pid=
  done
fi

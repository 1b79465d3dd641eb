#!/usr/bin/env bash
# The chart tool's start-up and its throughput over a library, each side by side with
# md5sum on the same files (reading and hashing every byte is the floor of `info`):
#   1. `pellomira-chart info SMALL` against `md5sum SMALL`, on a small chart file;
#   2. `pellomira-chart info` over 1000 generated files in one call against `md5sum` over
#      the same files in one call.
# Usage: bench/chart/tool_startup.sh BUILD_DIR TIMER [TIMER_ARGS...]
# TIMER is a program that times two whole commands in turn and reports their ratio; it is
# called as: TIMER [TIMER_ARGS...] --vs 'BASELINE' -- COMMAND... The files are written once
# to $PELLOMIRA_CHART_BENCH_DIR (default: a folder in /tmp) and reused.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR TIMER [TIMER_ARGS...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$build/src/app/pellomira-chart
folder=${PELLOMIRA_CHART_BENCH_DIR:-/tmp/pellomira-chart-startup-bench}
small=$root/tests/chart/fixtures/mixed.ssc
for program in "$tool" "$build/bench/chart/write_library"; do
  [ -x "$program" ] || { echo "$0: $program is not built (scripts/build)" >&2; exit 2; }
done
if [ ! -f "$folder/song999.ssc" ]; then
  "$build/bench/chart/write_library" songs "$folder" 1000 >/dev/null
fi

echo "== start-up: info on one small file ($(stat -c %s "$small") bytes) vs md5sum"
"$@" --vs "md5sum $small" -- "$tool" info "$small"

echo "== info over 1000 files in one call ($(du -sh "$folder" | cut -f1)) vs md5sum over them"
"$@" --vs "sh -c 'exec md5sum $folder/*.ssc >/dev/null'" -- \
  sh -c "exec $tool info $folder/*.ssc >/dev/null"

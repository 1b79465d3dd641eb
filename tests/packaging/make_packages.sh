#!/bin/sh
# Makes the Debian packages from the build folder BUILD into OUT with CPACK, as
# scripts/package does from its own build. Usage: make_packages.sh CPACK BUILD OUT
set -eu
cpack=$1 build=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
cd "$build"
if ! "$cpack" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
ls "$out"/pellomira_*.deb "$out"/pellomira-server_*.deb

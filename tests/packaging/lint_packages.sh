#!/bin/sh
# Checks the packages in OUT with lintian (no error and no warning may stay) and the menu
# entry with desktop-file-validate. Exits 77 (skipped) when lintian is not installed.
# Usage: lint_packages.sh OUT DESKTOP_FILE
set -eu
out=$1 desktop=$2
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (scripts/bootstrap installs it): the packages are not checked"
  exit 77
fi
lintian --fail-on error,warning "$out"/pellomira_*.deb "$out"/pellomira-server_*.deb
desktop-file-validate "$desktop"

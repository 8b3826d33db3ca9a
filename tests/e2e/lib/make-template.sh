#!/bin/sh
# Builds the Wine prefix that every end-to-end and page test file copies, once:
# booting a prefix takes many seconds, copying one about two.
#
#   make-template.sh DIR     (run it under `flock DIR.lock`; the harness and the
#                             Makefile both do)
#
# The prefix is rebuilt when it is missing or was made by another Wine version. Its
# user folders (Desktop, Downloads, Documents, ...) are real empty folders, never
# links into a home folder, so no test can write into a real user's files. Wine's
# browser launcher is pointed at `true`, so ShellExecuteW("open", url) starts
# nothing on the machine that runs the tests.
set -eu

mkdir -p "$(dirname "$1")"
dir=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$(wine --version 2>/dev/null)
if [ -f "$dir/.ready" ] && [ "$(cat "$dir/.ready")" = "$version" ]; then
  exit 0
fi

work="$dir.tmp"
rm -rf "$dir" "$work"
mkdir -p "$work/prefix" "$work/home" "$work/cwd"
prefix=$(cd "$work/prefix" && pwd)

export WINEPREFIX="$prefix" HOME="$(cd "$work/home" && pwd)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY || true

cd "$work/cwd"  # Wine looks for programs in the working folder first
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d true /f >/dev/null 2>&1
wineserver -w

for folder in "$prefix"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then
    rm -f "$folder"
    mkdir "$folder"
  fi
done

cd /
mv "$prefix" "$dir"
rm -rf "$work"
printf '%s' "$version" > "$dir/.ready"

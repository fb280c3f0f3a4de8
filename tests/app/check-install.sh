#!/usr/bin/env bash
# Installs the build tree given as $1 into a scratch prefix and checks that a
# Linux desktop finds the program: the executable, its .desktop entry and its
# icon in the hicolor theme.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FAILED: $*"; exit 1; }
[ -x "$prefix/bin/tokworld" ] || fail "bin/tokworld missing or not executable"
desktop="$prefix/share/applications/tokworld.desktop"
[ -f "$desktop" ] || fail "share/applications/tokworld.desktop missing"
head -n 1 "$desktop" | grep -qx '\[Desktop Entry\]' || fail "the .desktop file does not start with [Desktop Entry]"
for line in 'Type=Application' 'Name=Tok World' 'Exec=tokworld' 'Icon=tokworld'; do
  grep -qx "$line" "$desktop" || fail "the .desktop file lacks '$line'"
done
icon="$prefix/share/icons/hicolor/scalable/apps/tokworld.svg"
[ -f "$icon" ] || fail "share/icons/hicolor/scalable/apps/tokworld.svg missing"
xmllint --noout "$icon" || fail "the icon is not well-formed SVG"
grep -q '<svg' "$icon" || fail "the icon is not an SVG picture"
echo "installed: bin/tokworld, its .desktop entry and its icon"

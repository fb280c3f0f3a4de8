#!/usr/bin/env bash
# Values of the window's options that it cannot honour are refused before any
# window opens: status 2 and a message naming the option, as for every other
# bad option. Usage: check-refused-options.sh PROGRAM
set -uo pipefail
program=$1
failed=0
# option, value: each must be refused.
cases=(
  "--benchmark-seconds 0"
  "--benchmark-seconds -1"
  "--benchmark-seconds 0.0001"
  "--benchmark-seconds 3000000"
  "--benchmark-seconds inf"
  "--benchmark-seconds nan"
  "--benchmark-seconds 1e400"
  "--benchmark-seconds ten"
  "--threads 0"
  "--threads 65"
  "--threads -2"
  "--threads two"
)
for case in "${cases[@]}"; do
  read -r option value <<<"$case"
  # No display: a program that got past its options would fail differently.
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$option" "$value" 2>&1 </dev/null)
  status=$?
  if [ "$status" -ne 2 ] || ! grep -q -- "$option" <<<"$output"; then
    echo "FAILED: $option $value: status $status, output: $output"
    failed=1
  else
    echo "refused: $option $value: $output"
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build; opts=()
if [ "${1:-}" = "--sanitize" ]; then dir=build-sanitize; opts=(-DVELLORA_SANITIZE=ON -DVELLORA_BENCH=OFF); fi
cmake -S . -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "$dir"

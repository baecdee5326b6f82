#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (also under the sanitizers with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build; [ "${1:-}" = "--sanitize" ] && dir=build-sanitize
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp"  # one system library's own leak
scripts/build.sh "$@" >/dev/null
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600

#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what .clang-format makes of it (--fix rewrites them).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 -P "$(nproc)" clang-format --style=file "${mode[@]}"

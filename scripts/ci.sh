#!/usr/bin/env bash
# What CI checks, in order of what matters most: the format; one build with warnings as errors and
# ASan/UBSan; every test on it with the browser engine; the engine-sensitive suites again on the light
# engine; then, when the time budget (VELLORA_CI_MINUTES, 42 by default) leaves room, the plain optimised
# build people install, with the light engine's suites. One instrumented build instead of two keeps a
# two-core machine within the budget with the sanitizers over every test.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
budget=$(( ${VELLORA_CI_MINUTES:-42} * 60 ))
jobs=$(nproc)
elapsed() { echo $(( $(date +%s) - start )); }
stage() { echo "== ci: $1 ($(elapsed) s)"; }

scripts/install-deps.sh

stage "format"
scripts/check-format.sh

# Tests that are not GoogleTest programs (end to end, command line) run vellora under LeakSanitizer too.
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp"

stage "build (warnings are errors, ASan/UBSan)"
cmake -S . -B build-sanitize -G Ninja -DVELLORA_WERROR=ON -DVELLORA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"

stage "tests under ASan/UBSan, layout engine: $(VELLORA_LAYOUT= build-sanitize/bin/vellora --version | sed -n 's/^Layout: //p')"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900

# The suites whose pages are laid out end to end, again on the light engine.
light=(-R '^(e2e\.|Articles/|Shards/|PrintTest|Engines/|Pages/|DocumentLayout|HitTestTest)')
stage "tests under ASan/UBSan on the light engine"
VELLORA_LAYOUT=litehtml ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900 "${light[@]}"

# The optimised build costs about as much as the first; on a small machine it may not fit.
used=$(elapsed)
if [ "$used" -gt $(( budget / 2 )) ]; then
  echo "== ci: optimised build skipped: $used s of the ${budget} s budget are gone (scripts/test.sh runs it)"
else
  stage "optimised build (warnings are errors) and the light engine's suites"
  cmake -S . -B build -G Ninja -DVELLORA_WERROR=ON >/dev/null
  cmake --build build -j"$jobs"
  VELLORA_LAYOUT=litehtml ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 "${light[@]}"
fi
stage "done"

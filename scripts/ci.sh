#!/usr/bin/env bash
# What CI checks, in order of what matters most: the format, the build with warnings as errors, every
# test on the browser engine, the engine-sensitive suites again on the light engine, and every test
# under ASan/UBSan. A stage that cannot finish within the time budget (VELLORA_CI_MINUTES, 42 by
# default) is skipped with a line saying so, so that a small machine still ends in time.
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

stage "build (warnings are errors)"
cmake -S . -B build -G Ninja -DVELLORA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"

stage "tests, layout engine: $(VELLORA_LAYOUT= build/bin/vellora --version | sed -n 's/^Layout: //p')"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# The suites whose pages are laid out end to end, again on the light engine.
stage "tests on the light engine"
VELLORA_LAYOUT=litehtml ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 \
  -R '^(e2e\.|Articles/|Shards/|PrintTest|Engines/|Pages/|DocumentLayout|HitTestTest)'

# The sanitizer build costs about as much as the first; on a small machine it may not fit.
used=$(elapsed)
if [ "$used" -gt $(( budget / 2 )) ]; then
  echo "== ci: sanitizers skipped: $used s of the ${budget} s budget are gone (run scripts/test.sh --sanitize)"
else
  stage "build and tests under ASan/UBSan"
  cmake -S . -B build-sanitize -G Ninja -DVELLORA_SANITIZE=ON -DVELLORA_BENCH=OFF >/dev/null
  cmake --build build-sanitize -j"$jobs"
  VELLORA_LAYOUT=litehtml ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900
fi
stage "done"

#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the sample article made printer friendly,
# its main content grabbed into a readable page and printed to out.pdf.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null
build/bin/vellora open examples/article.html --do select-grab --print out.pdf

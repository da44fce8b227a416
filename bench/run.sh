#!/usr/bin/env bash
# Every benchmark of the project; `make bench` runs this after a build.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== copyDir against cp =="
bash bench/copydir.sh

echo "== A start through the launcher against a direct start =="
bash bench/launch.sh

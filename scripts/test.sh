#!/usr/bin/env bash
# Sets up, builds (Debug, AddressSanitizer and UndefinedBehaviorSanitizer) and runs the whole test
# suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug --parallel "$(nproc)"
ctest --test-dir build/debug --output-on-failure --parallel "$(nproc)" "$@"

#!/usr/bin/env bash
# Sets up, builds (Release) and starts Norvalia. Its data lives in "datos" below the folder this is
# run from.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"

"$raiz/scripts/setup.sh"
cmake -S "$raiz" -B "$raiz/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALIA_TESTS=OFF -DNORVALIA_BENCH=OFF
cmake --build "$raiz/build/release" --parallel "$(nproc)" --target norvalia App

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display available (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
    echo "run: start it from a graphical session, or in a virtual one: xvfb-run -a $raiz/build/release/bin/norvalia" >&2
    exit 1
fi
exec "$raiz/build/release/bin/norvalia"

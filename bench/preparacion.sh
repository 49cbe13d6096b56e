# Sourced by the whole-process benchmarks, from the project's root, with "arbol" set to a Release build
# tree and the programs the benchmark needs as arguments: checks that those are installed, builds
# norvalia-cli and generar_boveda there (configuring the tree first when needed), and makes a
# temporary folder "$tmp", removed on exit, holding the password in "clave" and twice in
# "clave-dos-veces". Sets "clave" and "cli", the companion's absolute path.
for programa in "$@"; do
    command -v "$programa" >/dev/null || {
        echo "$(basename "$0" .sh): $programa is missing: run scripts/setup.sh" >&2
        exit 1
    }
done
if [ ! -f "$arbol/CMakeCache.txt" ]; then
    cmake -S . -B "$arbol" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALIA_TESTS=OFF >/dev/null
fi
cmake --build "$arbol" --target norvalia-cli generar_boveda >/dev/null

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
clave="clave de la prueba de rendimiento"
printf '%s\n' "$clave" >"$tmp/clave"
printf '%s\n%s\n' "$clave" "$clave" >"$tmp/clave-dos-veces"
cli="$(cd "$arbol/bin" && pwd)/norvalia-cli"

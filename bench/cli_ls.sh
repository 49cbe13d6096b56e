#!/usr/bin/env bash
# `norvalia-cli ls` as a whole process, from start to exit, on vaults of 100 and 10,000 generated entries,
# measured with hyperfine, after the start-up floor (--help); with keepassxc-cli installed, `keepassxc-cli ls` on the
# same entries side by side.
# The password is piped on standard input. Builds the Release tree first when it lacks the programs.
# Usage: bench/cli_ls.sh [RELEASE_BUILD_TREE]   (default build/bench-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
arbol="${1:-build/bench-rel}"
. bench/preparacion.sh hyperfine

# The start-up floor: each program starting and ending without opening a database.
comandos=(-n "norvalia-cli --help" "$cli --help >/dev/null")
if command -v keepassxc-cli >/dev/null; then
    comandos+=(-n "keepassxc-cli --version" "keepassxc-cli --version >/dev/null")
fi
for n in 100 10000; do
    "$arbol/bin/generar_boveda" "$tmp/n$n/datos" "$n" "$tmp/n$n.xml" <"$tmp/clave"
    comandos+=(-n "norvalia-cli ls, $n" "cd $tmp/n$n && $cli ls <$tmp/clave >/dev/null")
    if command -v keepassxc-cli >/dev/null; then
        # The database keepassxc-cli import makes: AES-256, AES-KDF with 1,000,000 rounds.
        keepassxc-cli import -q -p "$tmp/n$n.xml" "$tmp/n$n.kdbx" <"$tmp/clave-dos-veces" >"$tmp/importar.log" 2>&1 || {
            cat "$tmp/importar.log" >&2
            exit 1
        }
        comandos+=(-n "keepassxc-cli ls, $n" "keepassxc-cli ls -q $tmp/n$n.kdbx <$tmp/clave >/dev/null")
    fi
done
hyperfine --warmup 3 --min-runs 20 --export-markdown "$tmp/tabla.md" "${comandos[@]}"
echo
cat "$tmp/tabla.md"

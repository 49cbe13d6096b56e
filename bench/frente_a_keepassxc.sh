#!/usr/bin/env bash
# The companion against keepassxc-cli as whole processes, side by side in one hyperfine run: open + list,
# and open + add + save, on the same generated entries at 100 and 10,000. KeePassXC's key derivation
# and each program's start-up are the same at both sizes, so the increments from 100 to 10,000
# entries compare what each does per entry; the script prints those and their ratios against the goals.
# It then counts the page faults of `norvalia-cli ls` at both sizes against the file's size in pages.
# Every add starts from the original files (hyperfine's --prepare, untimed).
# Usage: bench/frente_a_keepassxc.sh [RELEASE_BUILD_TREE]   (default build/bench-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
arbol="${1:-build/bench-rel}"
. bench/preparacion.sh hyperfine keepassxc-cli perf python3

# The master password, then the new entry's fields, one per line (the password twice).
printf '%s\n%s\n' "$clave" "Nueva" "ana" "secreta-1" "secreta-1" "" "http://127.0.0.1:9/" "" >"$tmp/agregar-norvalia"
printf '%s\n%s\n' "$clave" "secreta-1" >"$tmp/agregar-keepassxc"

listar=()
agregar=()
restaurar=""
for n in 100 10000; do
    "$arbol/bin/generar_boveda" "$tmp/n$n/datos" "$n" "$tmp/n$n.xml" <"$tmp/clave"
    keepassxc-cli import -q -p "$tmp/n$n.xml" "$tmp/n$n.kdbx" <"$tmp/clave-dos-veces" >"$tmp/importar.log" 2>&1 || {
        cat "$tmp/importar.log" >&2
        exit 1
    }
    cp -a "$tmp/n$n" "$tmp/n$n.original"
    cp "$tmp/n$n.kdbx" "$tmp/n$n.kdbx.original"
    restaurar+="rm -rf $tmp/n$n && cp -a $tmp/n$n.original $tmp/n$n && cp $tmp/n$n.kdbx.original $tmp/n$n.kdbx; "
    listar+=(-n "norvalia ls $n" "cd $tmp/n$n && $cli ls <$tmp/clave >/dev/null")
    listar+=(-n "keepassxc ls $n" "keepassxc-cli ls -q $tmp/n$n.kdbx <$tmp/clave >/dev/null")
    agregar+=(-n "norvalia add $n" "cd $tmp/n$n && $cli add <$tmp/agregar-norvalia >/dev/null")
    agregar+=(-n "keepassxc add $n" "keepassxc-cli add -q -u ana -p $tmp/n$n.kdbx Nueva <$tmp/agregar-keepassxc >/dev/null")
done
hyperfine --warmup 3 --min-runs 20 --export-json "$tmp/listar.json" --export-markdown "$tmp/listar.md" "${listar[@]}"
hyperfine --warmup 2 --min-runs 15 --prepare "$restaurar" --export-json "$tmp/agregar.json" \
    --export-markdown "$tmp/agregar.md" "${agregar[@]}"

fallos() {
    (cd "$tmp/n$1" && perf stat -x, -e page-faults "$cli" ls <"$tmp/clave" 2>&1 >/dev/null | awk -F, '/page-faults/ {print $1}')
}
eval "$restaurar"
fallos 100 >/dev/null
python3 - "$tmp" "$(fallos 100)" "$(fallos 10000)" "$(stat -c %s "$tmp/n10000/datos/principal.nrvbd")" <<'EOF'
import json, sys
tmp, fallos100, fallos10000, tamano = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
media = {}
for nombre in ("listar", "agregar"):
    for r in json.load(open(f"{tmp}/{nombre}.json"))["results"]:
        media[r["command"]] = r["mean"] * 1000
print(open(f"{tmp}/listar.md").read())
print(open(f"{tmp}/agregar.md").read())
def informar(meta, valor, limite, unidad=""):
    print(f"{meta:<64} {valor:8.3f}{unidad}  (goal <= {limite}: {'met' if valor <= limite else 'MISSED'})")
for orden, limite in (("ls", 0.05), ("add", 0.07)):
    nuestro = media[f"norvalia {orden} 10000"] - media[f"norvalia {orden} 100"]
    suyo = media[f"keepassxc {orden} 10000"] - media[f"keepassxc {orden} 100"]
    print(f"{orden}: increment 100 -> 10,000 entries: norvalia {nuestro:.1f} ms, keepassxc-cli {suyo:.1f} ms")
    informar(f"{orden}: norvalia increment / keepassxc-cli increment", nuestro / suyo, limite)
paginas = tamano / 4096
print(f"page faults of norvalia-cli ls: {fallos100} at 100 entries, {fallos10000} at 10,000 "
      f"(file of {tamano} bytes, {paginas:.0f} pages)")
informar("page faults at 10,000 less those at 100, in file pages", (fallos10000 - fallos100) / paginas, 1.5)
EOF

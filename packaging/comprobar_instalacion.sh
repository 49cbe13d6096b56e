#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks the result: every file in place, the desktop entry and
# the AppStream metadata valid, the launcher starting the installed program in the user's data folder, the
# program, started directly, using the folder it is started in, and the command-line companion answering --help
# and refusing a folder without a vault. Each start runs under the offscreen platform and must load App from the
# prefix's lib/norvalia. Takes a few seconds.
# Usage: comprobar_instalacion.sh BUILD_TREE
set -euo pipefail
arbol="$(cd "${1:?usage: $0 BUILD_TREE}" && pwd)"
tmp="$(mktemp -d)"
pid=""
limpiar() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap limpiar EXIT
fallo() {
    echo "comprobar_instalacion: $*" >&2
    exit 1
}

prefijo="$tmp/prefijo"
cmake --install "$arbol" --prefix "$prefijo" >/dev/null

for archivo in bin/norvalia bin/norvalia-lanzador bin/norvalia-cli lib/norvalia/libApp.so \
    share/applications/org.norvalia.Norvalia.desktop share/metainfo/org.norvalia.Norvalia.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.norvalia.Norvalia.svg \
    share/icons/hicolor/{16x16,32x32,48x48,128x128,256x256}/apps/org.norvalia.Norvalia.png; do
    [ -e "$prefijo/$archivo" ] || fallo "$archivo is not installed"
done
[ -x "$prefijo/bin/norvalia-lanzador" ] || fallo "the launcher is not executable"
desktop-file-validate "$prefijo/share/applications/org.norvalia.Norvalia.desktop" >/dev/null ||
    fallo "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$prefijo/share/metainfo/org.norvalia.Norvalia.metainfo.xml" >/dev/null ||
    fallo "appstreamcli rejects the metadata"

# Starts a command in folder $1, waits (20 s at most) for the configuration file $2, checks that App was loaded
# from the prefix, and ends the program.
arrancar() {
    local carpeta="$1" configuracion="$2"
    shift 2
    mkdir -p "$carpeta"
    (cd "$carpeta" && exec env QT_QPA_PLATFORM=offscreen "$@") >"$tmp/salida" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        [ -s "$configuracion" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$configuracion" ] || {
        cat "$tmp/salida" >&2
        fallo "$* wrote no $configuracion"
    }
    grep -q "$prefijo/lib/norvalia/libApp.so" "/proc/$pid/maps" || fallo "$* did not load App from the prefix"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

arrancar "$tmp/escritorio" "$tmp/xdg/norvalia/datos/norvalia.nrvcf" \
    env XDG_DATA_HOME="$tmp/xdg" "$prefijo/bin/norvalia-lanzador"
[ ! -e "$tmp/escritorio/datos" ] || fallo "the launcher left data in the folder it was started from"
[ "$(stat -c %a "$tmp/xdg/norvalia")" = 700 ] || fallo "the launcher's data folder is not owner-only"

arrancar "$tmp/terminal" "$tmp/terminal/datos/norvalia.nrvcf" "$prefijo/bin/norvalia"

# The companion needs no display; in a folder without a vault it creates nothing and ends with 1.
ayuda="$("$prefijo/bin/norvalia-cli" --help)" || fallo "norvalia-cli --help failed"
grep -q "^Uso: norvalia-cli" <<<"$ayuda" || fallo "norvalia-cli --help does not show its usage"
mkdir "$tmp/cli"
codigo=0
(cd "$tmp/cli" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefijo/bin/norvalia-cli" ls </dev/null) \
    >/dev/null 2>&1 || codigo=$?
[ "$codigo" = 1 ] || fallo "norvalia-cli ls without a vault ended with $codigo, not 1"
[ -z "$(ls -A "$tmp/cli")" ] || fallo "norvalia-cli ls without a vault created files"

echo "comprobar_instalacion: installed, valid and started from $prefijo"

#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks the result: every file in place, the desktop entry and
# the AppStream metadata valid, the launcher starting the installed program in the user's data folder, the
# program, started directly, using the folder it is started in, the command-line companion answering --help
# and refusing a folder without a vault, the manual pages rendering without warnings and covering the companion's
# commands and options, and its bash completion offering them. Each start runs under the offscreen platform and
# must load App from the prefix's lib/norvalia. Takes a few seconds.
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

for archivo in bin/norvalia bin/norvalia-lanzador bin/norvalia-cli bin/norvalia-navegador lib/norvalia/libApp.so \
    share/applications/org.norvalia.Norvalia.desktop share/metainfo/org.norvalia.Norvalia.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.norvalia.Norvalia.svg \
    share/icons/hicolor/{16x16,32x32,48x48,128x128,256x256}/apps/org.norvalia.Norvalia.png \
    share/man/man1/{norvalia,norvalia-lanzador,norvalia-cli,norvalia-navegador}.1.gz share/bash-completion/completions/norvalia-cli; do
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

# The companion's commands and, for each, the options its help lists ("-h, --help" counts as --help), as
# "ORDEN OPCION" lines: what the manual page and the completion must cover.
ordenes="$(sed -n '/^Órdenes:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$ayuda")"
[ -n "$ordenes" ] || fallo "norvalia-cli --help lists no command"
opciones=""
for orden in $ordenes; do
    ayuda_de_orden="$("$prefijo/bin/norvalia-cli" "$orden" --help)" || fallo "norvalia-cli $orden --help failed"
    opciones+="$(sed -n -e 's/^  -[a-z], \(--[a-z-]*\).*/\1/p' -e t -e 's/^  \(-[a-z-]*\).*/\1/p' <<<"$ayuda_de_orden" |
        sed "s/^/$orden /")"$'\n'
done

# Each manual page renders without a warning from man or groff, in a UTF-8 locale and in plain C, and has the
# NAME line that mandb indexes. The companion's page has a paragraph for every command and option.
for pagina in norvalia norvalia-lanzador norvalia-cli norvalia-navegador; do
    archivo="$prefijo/share/man/man1/$pagina.1.gz"
    for localizacion in C.UTF-8 C; do
        avisos="$(LC_ALL=$localizacion MANWIDTH=80 man --warnings -l "$archivo" 2>&1 >/dev/null)" ||
            fallo "man cannot render $pagina.1: $avisos"
        [ -z "$avisos" ] || fallo "man warns about $pagina.1 in the $localizacion locale: $avisos"
    done
    lexgrog "$archivo" | grep -q ": \"$pagina - " || fallo "$pagina.1 has no NAME line for $pagina"
done
manual="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefijo/share/man/man1/norvalia-cli.1.gz")"
for orden in $ordenes; do
    grep -qE "^ +$orden( |\$)" <<<"$manual" || fallo "norvalia-cli.1 does not describe $orden"
done
while read -r orden opcion; do
    [ -z "$orden" ] || grep -qE "^ +(.*, )?$opcion( |,|\$)" <<<"$manual" ||
        fallo "norvalia-cli.1 does not describe $orden's $opcion"
done <<<"$opciones"

# The completion, sourced in a bash with bash-completion loaded (when it is installed) and in one without it,
# where the file falls back on compgen. completar MODO reads one command line a line (shell words, the last one
# being completed), calls the function that the file registers for norvalia-cli as bash would, and prints the
# sorted candidates of each line on one line, with a space either side.
mkdir -p "$tmp/completado/carpeta"
touch "$tmp/completado/exportacion.csv" "$tmp/completado/notas.txt"
completar() {
    (cd "$tmp/completado" && bash --norc --noprofile -c '
        [ "$1" = con ] && . /usr/share/bash-completion/bash_completion
        . "$2"
        funcion="$(complete -p norvalia-cli | sed -n "s/.* -F \([^ ]*\) .*/\1/p")"
        while IFS= read -r linea; do
            eval "COMP_WORDS=($linea)"
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE="${COMP_WORDS[*]}"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            "$funcion" norvalia-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            echo " $(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " ")"
        done' completar "$1" "$prefijo/share/bash-completion/completions/norvalia-cli")
}
casos=("norvalia-cli sh" "norvalia-cli show -" "norvalia-cli ''" "norvalia-cli show -a cl" "norvalia-cli --datos ''"
    "norvalia-cli import ''" "norvalia-cli show -a co" "norvalia-cli salud --filtraciones ''")
for orden in $ordenes; do casos+=("norvalia-cli $orden -"); done
modos=(sin)
[ -r /usr/share/bash-completion/bash_completion ] && modos+=(con)
for modo in "${modos[@]}"; do
    mapfile -t salidas < <(printf '%s\n' "${casos[@]}" | completar "$modo")
    declare -A completado=()
    for i in "${!casos[@]}"; do completado[${casos[i]}]="${salidas[i]-}"; done
    # esperar LINEA CANDIDATOS: the line completes to exactly these; incluir LINEA CANDIDATO: to this among others.
    donde="completion ($modo bash-completion)"
    esperar() { [ "${completado[$1]}" = " $2 " ] || fallo "$donde: «$1» gives${completado[$1]}"; }
    incluir() { [[ ${completado[$1]} == *" $2 "* ]] || fallo "$donde: «$1» lacks $2"; }
    esperar "norvalia-cli sh" show
    incluir "norvalia-cli show -" -a
    esperar "norvalia-cli show -a cl" clave
    esperar "norvalia-cli --datos ''" carpeta
    esperar "norvalia-cli import ''" "carpeta exportacion.csv"
    esperar "norvalia-cli show -a co" "codigo correoElectronico"
    esperar "norvalia-cli salud --filtraciones ''" "carpeta exportacion.csv notas.txt"
    for orden in $ordenes; do incluir "norvalia-cli ''" "$orden"; done
    while read -r orden opcion; do
        [ -z "$orden" ] || incluir "norvalia-cli $orden -" "$opcion"
    done <<<"$opciones"
done

echo "comprobar_instalacion: installed, valid and started from $prefijo"

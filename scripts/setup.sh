#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Norvalia need. Safe to run again:
# it installs only what is missing.
set -euo pipefail

paquetes=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-translations-l10n libgl-dev
    libssl-dev libsodium-dev libboost-json1.81-dev libsimdjson-dev libcsv-dev liboath-dev libzxcvbn-dev
    libgtest-dev libgmock-dev libbenchmark-dev hyperfine python3-nacl
    clang libclang-rt-14-dev
    fonts-material-design-icons-iconfont fonts-dejavu-core wspanish
    xvfb xauth xdotool imagemagick
    firefox-esr webext-keepassxc-browser iproute2
    dosfstools librsvg2-bin desktop-file-utils appstream
    man-db groff-base bash-completion
)

faltan=()
for p in "${paquetes[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        faltan+=("$p")
    fi
done

if [ ${#faltan[@]} -eq 0 ]; then
    echo "setup: every package is installed"
    exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: apt-get is not available on this machine." >&2
    echo "setup: install these Debian 12 packages (or your system's equivalents) by hand:" >&2
    printf '  %s\n' "${faltan[@]}" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "setup: run as root or install sudo; missing packages: ${faltan[*]}" >&2
    exit 1
fi

echo "setup: installing ${faltan[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${faltan[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those present.
set -euo pipefail

packages=(
    cmake g++ make pkg-config patch
    libgtest-dev
    juce-modules-source
    libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libxcomposite-dev libxcursor-dev libasound2-dev
    zlib1g-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
    xvfb xauth libxtst6
)

missing=()
for pkg in "${packages[@]}"; do
    dpkg -s "$pkg" > /dev/null 2>&1 || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

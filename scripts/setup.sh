#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release, installs it into ~/.vst3 and
# renders a short demo through the render host into build/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install_deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j8 --target Klonkar_VST3 klonkar_render

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Klonkar.vst3"
cp -R build/Klonkar_artefacts/Release/VST3/Klonkar.vst3 "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Klonkar.vst3"

./build/klonkar_render --plugin "$HOME/.vst3/Klonkar.vst3" --events scripts/demo_events.txt \
    --seconds 4.5 --out build/demo.wav

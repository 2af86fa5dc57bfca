#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs every test; then builds
# the sound engine and the step sequencer alone with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs their tests again, and builds the plug-in's shared code with ThreadSanitizer to run the
# tests that drive it from more than one thread. Fails when any build or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install_deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j8

status=0

# The plug-in's tests run under a virtual X display as large as a common desktop screen:
# the editor tests open windows and check the size the editor picks for that screen.
# -noreset: by default the server resets whenever its last client leaves, dropping every
# atom and closing any client that connected in that instant; a test process starting just
# as another ends could lose the window-manager atoms it had just made and fail on BadAtom.
xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" ctest --test-dir build --output-on-failure -j8 || status=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKLONKAR_ENGINE_ONLY=ON -DKLONKAR_SANITIZE=ON
cmake --build build-asan -j8
ctest --test-dir build-asan --output-on-failure -j8 || status=1

# Any report fails the test that made it.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLONKAR_TSAN=ON
cmake --build build-tsan -j8
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir build-tsan --output-on-failure -j8 -L threads || status=1

exit $status

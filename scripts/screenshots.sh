#!/usr/bin/env bash
# Takes the pictures in docs/ again: the main window and the contacts window
# at 1366 x 768, in English and Romanian, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-test --target gui_tests
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
VELMORA_SCREENSHOTS="$PWD/docs" build-test/bin/gui_tests --gtest_filter='Screenshots.*'
cmake --build build-test --target report_gui_tests
VELMORA_SCREENSHOTS="$PWD/docs" build-test/bin/report_gui_tests --gtest_filter='Screenshots.*'
cmake --build build-test --target launcher_tests
VELMORA_SCREENSHOTS="$PWD/docs" build-test/bin/launcher_tests --gtest_filter='Screenshots.*'

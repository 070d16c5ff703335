#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vexo_install_deps
cd "$ROOT"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(vexo_jobs)" --target vexo_demo
./build/bin/vexo_demo

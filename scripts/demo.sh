#!/usr/bin/env bash
# Installs what is missing, builds, and runs the examples: number
# partitioning near 2^70 and the travelling salesman problem written with
# arrays. An argument (partition or tsp) runs just that one.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vexo_install_deps
cd "$ROOT"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(vexo_jobs)" --target vexo_demo vexo_tsp
case "${1:-all}" in
  partition) ./build/bin/vexo_demo ;;
  tsp) ./build/bin/vexo_tsp ;;
  all)
    ./build/bin/vexo_demo
    echo
    ./build/bin/vexo_tsp
    ;;
  *)
    echo "usage: scripts/demo.sh [partition|tsp]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the examples: number
# partitioning near 2^70, the travelling salesman problem written with
# arrays, and an exhaustive search listing the best choices of a small
# model. An argument (partition, tsp or exhaustive) runs just that one.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vexo_install_deps
cd "$ROOT"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(vexo_jobs)" --target vexo_demo vexo_tsp vexo_exhaustive_topk
case "${1:-all}" in
  partition) ./build/bin/vexo_demo ;;
  tsp) ./build/bin/vexo_tsp ;;
  exhaustive) ./build/bin/vexo_exhaustive_topk ;;
  all)
    ./build/bin/vexo_demo
    echo
    ./build/bin/vexo_tsp
    echo
    ./build/bin/vexo_exhaustive_topk
    ;;
  *)
    echo "usage: scripts/demo.sh [partition|tsp|exhaustive]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test (each test
# binary with VEXO_NUM_THREADS=1 and =4), then builds and runs every test
# again under AddressSanitizer and UBSan, and the four-worker runs of the
# core and of the device emulation under ThreadSanitizer, and the Kiln and
# exhaustive searches' threads there too.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vexo_install_deps
cd "$ROOT"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(vexo_jobs)"
ctest --test-dir build --output-on-failure -j "$(vexo_jobs)"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON \
  -DVEXO_BUILD_BENCH=OFF
cmake --build build-asan -j "$(vexo_jobs)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(vexo_jobs)"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_TSAN=ON \
  -DVEXO_CORE_ONLY=ON -DVEXO_BUILD_BENCH=OFF
cmake --build build-tsan -j "$(vexo_jobs)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$(vexo_jobs)" -R '_t4$'

# The Kiln CPU search's threads (hints against the CPU-search thread's start
# and end, whole energy reads), the GPU search's host threads (phase
# timer, result ring, targets and pools with the progress line) and its host
# loops with their emulated kernels under ThreadSanitizer; then the
# exhaustive search's threads (overlapping searches on one solver, target
# stops, the split with a device driver, failures on workers) and its
# device workers on emulated devices (walks in slices, stops between them).
cmake -S . -B build-tsan-kiln -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_TSAN=ON -DVEXO_BUILD_BENCH=OFF
cmake --build build-tsan-kiln -j "$(vexo_jobs)" --target kiln_solver_tests exhaustive_solver_tests exhaustive_gpu_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build-tsan-kiln/bin/kiln_solver_tests --gtest_filter='CpuSearchThread.*:EnergySnapshot.*:KilnHints.*:KilnEvents.*:HostTimer.*:DeviceToHostQueue.*:TargetGeneration.CrossOver*:KilnHostConcurrency.*:GpuSearch.*:GpuSearchStops.*:GpuSearchTest/c64e64.*'
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build-tsan-kiln/bin/exhaustive_solver_tests --gtest_filter='ExhaustivePluginConcurrency.*:ExhaustiveGpuSplit.*:ExhaustiveSearch.TargetStopsTheBestOnlySearch:ExhaustiveSearchTest/c32e64.ATargetReachedEarly*:ExhaustiveCallbackTest.AWorkerFailureReachesTheCaller'
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build-tsan-kiln/bin/exhaustive_gpu_tests --gtest_filter='GpuSearchDriver/*.TargetsStopTheDevices:GpuSearchDriver/*.SlicedWalksCoverEveryChunk:GpuSearchDriver/*.AReachedTargetEndsTheDevicesWalks:GpuSearchDriver/*.SolverCountsTheChunksTheDevicesTook'

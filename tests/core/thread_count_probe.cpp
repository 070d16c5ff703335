// Prints the worker count of this process, for the VEXO_NUM_THREADS tests.
#include <cstdio>

#include "core/parallel.hpp"

int main() {
  std::printf("%u\n", vexo::thread_count());
  return 0;
}

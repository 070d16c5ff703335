// What the fake exhaustive plug-in records of the core's calls; the fake
// exports fake_fullscan_state() so that a test can read it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FakeFullscanState {
  int creates = 0;
  int destroys = 0;
  int registers = 0;
  void* owner = nullptr;
  uint32_t n = 0;
  uint32_t degrees = 0;
  int32_t gpu_request = 0;
  bool null_tables = false;
  std::vector<uint32_t> term_counts;
  std::vector<std::pair<std::string, std::string>> params;
};

// Compiles the records that cross to the plug-ins with nvcc, which builds
// the GPU plug-ins: their layout checks (static_asserts in the headers) must
// hold there exactly as under the host compiler.
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/kiln_sol_abi.hpp"
#include "vexo/plugin_callbacks.hpp"
#include "vexo/solution_words.hpp"

static_assert(vexo::solution_word_count(65) == 2);
static_assert(sizeof(KilnProgressCallback) == sizeof(void*));

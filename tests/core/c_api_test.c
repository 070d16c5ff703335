/* The public header compiled as C: the registry through the shared core. */
#include <stdio.h>
#include <string.h>

#include "vexo/vexo.h"

/* The public header is compiled as C to drive the variable registry. After a reset, one variable
   and a 2 by 2 array give five ids. Bit 31 prints as negation, and q + 3 names q[1][1]. failures
   counts mismatches and sets the exit status. */
static int failures = 0;

static void expect_str(const char* got, const char* want) {
  if (strcmp(got, want) != 0) {
    fprintf(stderr, "expected \"%s\", got \"%s\"\n", want, got);
    ++failures;
  }
}

int main(void) {
  vexo_abi_bigint zero = {0, 0, NULL};
  uint64_t shape[2] = {2, 2};
  uint32_t a, q;
  (void)zero;
  vexo_var_reset();
  a = vexo_new_var("a");
  q = vexo_new_var_array("q", shape, 2);
  expect_str(vexo_var_str(a), "a");
  expect_str(vexo_var_str(a | 0x80000000u), "~a");
  expect_str(vexo_var_str(q + 3), "q[1][1]");
  if (vexo_var_count() != 5) {
    fprintf(stderr, "expected 5 variables\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

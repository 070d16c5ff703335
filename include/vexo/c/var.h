/* Variable registry: ids in creation order, names, display texts. */
#ifndef VEXO_C_VAR_H
#define VEXO_C_VAR_H

#include "vexo/c/common.h"

/* Registers one variable; a NULL or empty name takes the next automatic
 * name "{k}". Returns its id. */
VEXO_API uint32_t vexo_new_var(const char* name);
/* Registers prod(shape) variables (1 for ndim 0) with consecutive ids in
 * row-major order under one array name; returns the first id. A product
 * past 64 bits or past the id limit raises std::length_error before
 * anything is registered. */
VEXO_API uint32_t vexo_new_var_array(const char* name, const uint64_t* shape, uint64_t ndim);
/* Forgets every variable and array; the automatic-name counter goes on. */
VEXO_API void vexo_var_reset(void);
VEXO_API uint64_t vexo_var_count(void);
/* Display text of a literal (bit 31 = negated): "x", "~x", "x[1][2]", or
 * "?" for an unknown id. Single names stay valid until the next creation or
 * reset; array element names until this thread's next element lookup. */
VEXO_API const char* vexo_var_str(uint32_t literal);
/* Uses up the next automatic name and returns it in a per-thread buffer. */
VEXO_API const char* vexo_auto_var_name(void);

#endif

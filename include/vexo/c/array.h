/* C interface: vexo_array_* functions. */
#ifndef VEXO_C_ARRAY_H
#define VEXO_C_ARRAY_H

#include "vexo/c/common.h"

#endif

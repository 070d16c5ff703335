/* C interface: vexo_sol_* functions. */
#ifndef VEXO_C_SOL_H
#define VEXO_C_SOL_H

#include "vexo/c/common.h"

#endif

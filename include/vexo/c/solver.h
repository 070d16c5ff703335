/* C interface: vexo_solver_* functions. */
#ifndef VEXO_C_SOLVER_H
#define VEXO_C_SOLVER_H

#include "vexo/c/common.h"

#endif

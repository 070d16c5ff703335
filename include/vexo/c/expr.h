/* C interface: vexo_expr_* functions. */
#ifndef VEXO_C_EXPR_H
#define VEXO_C_EXPR_H

#include "vexo/c/common.h"

#endif

/* Public C interface of the Vexora core library (libvexo_cppint.so). Every
 * call that returns a new object hands it to the caller, who frees it with
 * the destroy call of its kind; failures are C++ exceptions. */
#ifndef VEXO_VEXO_H
#define VEXO_VEXO_H

#include "vexo/c/common.h"
#include "vexo/c/var.h"
#include "vexo/c/term.h"
#include "vexo/c/expr.h"
#include "vexo/c/varint.h"
#include "vexo/c/model.h"
#include "vexo/c/sol.h"
#include "vexo/c/solver.h"
#include "vexo/c/array.h"

#endif

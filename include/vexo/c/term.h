/* C interface: vexo_term_* functions. */
#ifndef VEXO_C_TERM_H
#define VEXO_C_TERM_H

#include "vexo/c/common.h"

#endif

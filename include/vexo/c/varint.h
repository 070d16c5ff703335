/* C interface: vexo_varint_* functions. */
#ifndef VEXO_C_VARINT_H
#define VEXO_C_VARINT_H

#include "vexo/c/common.h"

#endif

/* C interface: vexo_model_* functions. */
#ifndef VEXO_C_MODEL_H
#define VEXO_C_MODEL_H

#include "vexo/c/common.h"

#endif

// Visibility of the binding's internal C++ interface. The plug-in directory
// is the directory of the core's own file, so the loader and result code can
// only be exercised on the shared core; these declarations are therefore
// exported from it, although they are not part of the C interface.
#pragma once

#define VEXO_BINDING_API __attribute__((visibility("default")))

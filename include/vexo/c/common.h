/* Shared pieces of the C interface: export macro, the big-integer carrier
 * and the opaque handle types. Handles are the library's C++ objects, so C
 * callers see incomplete structs and C++ callers the real classes. */
#ifndef VEXO_C_COMMON_H
#define VEXO_C_COMMON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VEXO_EXTERN_C extern "C"
#else
#define VEXO_EXTERN_C
#endif
#define VEXO_API VEXO_EXTERN_C __attribute__((visibility("default")))

/* An unbounded signed integer crossing the C interface: sign (-1, 0, 1; any
 * negative reads as negative), limb count, and malloc'd 64-bit limbs, least
 * significant first. Zero is {0, 0, NULL}.
 *
 * Numbers passed in are only read. Numbers returned are written by the
 * out-parameter rule: the new record is built first, then free() is called
 * on the limbs the caller's record held, then the fields are stored. Pass a
 * zero record or one an earlier call filled, and free() the last limbs. */
#ifdef __cplusplus
namespace vexo {
struct abi_bigint {
  int32_t sign;
  uint32_t limb_count;
  uint64_t* limbs;

  abi_bigint() : sign(0), limb_count(0), limbs(nullptr) {}
  abi_bigint(int32_t s, uint32_t n, uint64_t* l) : sign(s), limb_count(n), limbs(l) {}
  /* Allocates the limbs of v with malloc (nothing for zero); defined in
   * vexo/abi_bigint.hpp for vexo::energy_t. The record has no destructor:
   * its holder frees the limbs. */
  template <class Integer>
  explicit abi_bigint(const Integer& v);
};
}  // namespace vexo
typedef vexo::abi_bigint vexo_abi_bigint;
#else
typedef struct vexo_abi_bigint {
  int32_t sign;
  uint32_t limb_count;
  uint64_t* limbs;
} vexo_abi_bigint;
#endif

/* Opaque handles. */
typedef struct TermImpl TermImpl;
typedef struct ExprImpl ExprImpl;
typedef struct ModelImpl ModelImpl;
typedef struct SolImpl SolImpl;
typedef struct VarIntImpl VarIntImpl;
typedef struct ArrayImpl ArrayImpl;
typedef struct EasySolverResult EasySolverResult;

#endif

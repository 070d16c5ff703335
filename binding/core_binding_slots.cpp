// Emits the by-name binding's process-wide slots (the core-library handle
// and the vexo_const_str pointer) in the core itself. They are unique
// symbols, so every deliverable loaded after the core binds to these very
// slots instead of keeping copies of its own. Nothing is opened or bound
// here; that still happens on first use.
#include "vexo/core_binding.hpp"

namespace vexo::detail {

namespace {
[[maybe_unused]] __attribute__((used)) void* const kCoreBindingSlots[] = {
    reinterpret_cast<void*>(&CoreHandleSlot::h),
    reinterpret_cast<void*>(&CoreHandleSlot::once),
    reinterpret_cast<void*>(&BoundCoreFunction<ConstStrBinding>::fn),
    reinterpret_cast<void*>(&BoundCoreFunction<ConstStrBinding>::once),
};
}  // namespace

}  // namespace vexo::detail

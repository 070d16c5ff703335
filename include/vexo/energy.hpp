// The unbounded signed integer of every coefficient, constant and energy in
// the core library. The backend is spelled out with expression templates
// off: the core and the cppint plug-ins pass these objects by pointer, so
// both sides must agree on exactly this type.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

namespace vexo {

using energy_t = boost::multiprecision::number<
    boost::multiprecision::cpp_int_backend<0, 0, boost::multiprecision::signed_magnitude,
                                           boost::multiprecision::unchecked,
                                           std::allocator<boost::multiprecision::limb_type>>,
    boost::multiprecision::et_off>;

static_assert(sizeof(boost::multiprecision::limb_type) == 8, "limbs must be 64-bit");

}  // namespace vexo

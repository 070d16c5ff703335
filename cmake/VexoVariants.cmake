# One plug-in build per integer variant, all from one templated source list.
# include/vexo/variant.hpp turns the definitions below into the variant's
# coefficient and energy types.
set(VEXO_FIXED_VARIANTS c16e32 c32e32 c32e64 c64e64 c64e128 c128e128)

# vexo_variant_definitions(<variant> <out-var>)
function(vexo_variant_definitions variant out)
  if(variant STREQUAL "cppint")
    set(${out} VEXO_CPPINT=1 PARENT_SCOPE)
  elseif(variant MATCHES "^c([0-9]+)e([0-9]+)$")
    set(${out} VEXO_COEFF_BITS=${CMAKE_MATCH_1} VEXO_ENERGY_BITS=${CMAKE_MATCH_2} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "unknown variant ${variant}")
  endif()
endfunction()

# vexo_add_plugin(<base> VARIANTS v... SOURCES s... [LIBS l...])
# builds lib<base>_<variant>.so into build/lib for every variant.
function(vexo_add_plugin base)
  cmake_parse_arguments(P "" "" "VARIANTS;SOURCES;LIBS" ${ARGN})
  foreach(variant IN LISTS P_VARIANTS)
    set(target ${base}_${variant})
    add_library(${target} SHARED ${P_SOURCES})
    vexo_variant_definitions(${variant} defs)
    target_compile_definitions(${target} PRIVATE ${defs} VEXO_VARIANT_NAME="${variant}")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE vexo_headers ${P_LIBS})
    if(VEXO_HAVE_CUDA)
      vexo_cuda_target(${target})
    endif()
  endforeach()
endfunction()

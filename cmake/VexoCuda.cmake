# CUDA is enabled when nvcc is found at /usr/local/cuda or on PATH. Device
# code is built for compute capabilities 8.0, 8.6, 8.9 and 12.0 exactly.
option(VEXO_ENABLE_CUDA "Build the CUDA parts of the plug-ins when nvcc exists" ON)
set(VEXO_HAVE_CUDA OFF)
if(VEXO_ENABLE_CUDA AND NOT VEXO_SANITIZE AND NOT VEXO_TSAN)
  if(NOT CMAKE_CUDA_COMPILER)
    find_program(VEXO_NVCC nvcc HINTS /usr/local/cuda/bin)
    if(VEXO_NVCC)
      set(CMAKE_CUDA_COMPILER ${VEXO_NVCC})
    endif()
  endif()
  if(CMAKE_CUDA_COMPILER)
    set(CMAKE_CUDA_ARCHITECTURES OFF)
    enable_language(CUDA)
    # Older CMake releases know no C++20 dialect flag for nvcc; teach it the
    # one nvcc accepts so CUDA sources build as C++20 like the rest.
    if(NOT CMAKE_CUDA20_STANDARD_COMPILE_OPTION)
      set(CMAKE_CUDA20_STANDARD_COMPILE_OPTION "-std=c++20")
      set(CMAKE_CUDA20_EXTENSION_COMPILE_OPTION "-std=c++20")
      set(CMAKE_CUDA20_COMPILE_FEATURES cuda_std_20)
      list(APPEND CMAKE_CUDA_COMPILE_FEATURES cuda_std_20)
    endif()
    set(CMAKE_CUDA_STANDARD 20)
    set(CMAKE_CUDA_STANDARD_REQUIRED ON)
    find_package(CUDAToolkit REQUIRED)
    set(VEXO_HAVE_CUDA ON)
    set(VEXO_CUDA_GENCODE
      -gencode=arch=compute_80,code=sm_80
      -gencode=arch=compute_86,code=sm_86
      -gencode=arch=compute_89,code=sm_89
      -gencode=arch=compute_120,code=sm_120)
  endif()
endif()
message(STATUS "Vexora: CUDA ${VEXO_HAVE_CUDA}")

# Adds the gencode list to a target's CUDA sources.
function(vexo_cuda_target target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:${VEXO_CUDA_GENCODE}>)
endfunction()

# Build paths in __FILE__ become source-relative ("solvers/..."), so the
# CUDA error lines name the same file in every build directory. A compiler
# cache may hand the compiler sources relative to the build directory
# ("../solvers/..."), so that form is mapped too.
file(RELATIVE_PATH VEXO_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" VEXO_SOURCE_FROM_BUILD "${VEXO_SOURCE_FROM_BUILD}")
foreach(prefix IN ITEMS ${CMAKE_SOURCE_DIR} ${VEXO_SOURCE_FROM_BUILD})
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${prefix}/=>")
  if(VEXO_HAVE_CUDA)
    add_compile_options("$<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-fmacro-prefix-map=${prefix}/=>")
  endif()
endforeach()

set(VEXO_PLUGIN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/vexo_plugin_exports.map)

# vexo_add_cuda_plugin(<base> VARIANTS v... SOURCES s... [CUDA_SOURCES cu...] [LIBS l...])
# builds lib<base>_<variant>.so into build/lib for every variant. With nvcc
# the .cu sources join in, compiled for exactly the four -gencode pairs
# (machine code only), and the CUDA runtime is linked statically (it opens
# the driver library at run time). Without nvcc the plug-in is built from
# its C++ sources alone and VEXO_HAVE_CUDA is 0, so its runtime reports no
# device. Either way a version script exports only the vexo_ symbols: the
# visibility preset does not reach the host side of .cu objects.
function(vexo_add_cuda_plugin base)
  cmake_parse_arguments(P "" "" "VARIANTS;SOURCES;CUDA_SOURCES;LIBS" ${ARGN})
  set(sources ${P_SOURCES})
  if(VEXO_HAVE_CUDA)
    list(APPEND sources ${P_CUDA_SOURCES})
  endif()
  vexo_add_plugin(${base} VARIANTS ${P_VARIANTS} SOURCES ${sources} LIBS ${P_LIBS})
  foreach(variant IN LISTS P_VARIANTS)
    set(target ${base}_${variant})
    target_link_options(${target} PRIVATE -Wl,--version-script=${VEXO_PLUGIN_EXPORTS_MAP})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VEXO_PLUGIN_EXPORTS_MAP})
    if(VEXO_HAVE_CUDA)
      target_compile_definitions(${target} PRIVATE VEXO_HAVE_CUDA=1)
      set_target_properties(${target} PROPERTIES CUDA_RUNTIME_LIBRARY Static CUDA_VISIBILITY_PRESET hidden)
      target_link_libraries(${target} PRIVATE CUDA::cudart_static)
    else()
      target_compile_definitions(${target} PRIVATE VEXO_HAVE_CUDA=0)
    endif()
    set_property(GLOBAL APPEND PROPERTY VEXO_CUDA_PLUGINS ${target})
  endforeach()
endfunction()

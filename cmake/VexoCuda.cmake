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

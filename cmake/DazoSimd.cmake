# How the project builds its instruction-set variants.
#
# A file of AVX2 kernels is compiled with -mavx2 as a whole (the
# dazo_avx2_sources list below), and nothing else is. Such a file is chosen
# at run time only after common/cpu.h said the processor has AVX2, so its
# code must never be reached otherwise. The trap is the compiler's shared
# copies: an inline function or template with external linkage that the
# file uses is emitted (at -O0 at least) as a weak symbol compiled for AVX2,
# and the linker keeps one of the weak copies for every caller, possibly the
# AVX2 one for a baseline caller. So every helper an AVX2 file uses has
# internal linkage (static, or in an unnamed namespace) and every template
# it instantiates lives in an unnamed namespace; the test isa.shared_copies
# (scripts/check_isa_copies.sh) reads the objects and fails on a weak
# function defined both in an AVX2 object and in a baseline one.

# Marks the named sources (absolute paths or relative to the calling
# folder) as AVX2 files, on x86 with GCC or Clang; elsewhere they build at
# the baseline and their kernels are left out by their own #if.
function(dazo_avx2_sources)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64|i[3-6]86")
    return()
  endif()
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(SOURCE ${abs} APPEND PROPERTY COMPILE_OPTIONS -mavx2)
    set_property(GLOBAL APPEND PROPERTY DAZO_AVX2_SOURCES ${abs})
  endforeach()
endfunction()

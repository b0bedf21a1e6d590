# Flags for the project's own targets (never for dependencies' headers, which
# come in as system includes).
#  -Wall -Wextra -Werror   warnings are errors in our code
#  -ffp-contract=off       no fused multiply-add: pixel results, and so the
#                          golden values in the tests, must not depend on
#                          whether the compiler contracts a*b+c
#  AGG_QIFIST              AGG's iround/uround truncate toward zero, as the
#                          sub-pixel and colour conversions require
function(dazo_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off)
endfunction()

# Files that include AGG headers. UBSan's shift-base check fires on valid
# left shifts of negative values inside AGG's rasterizer (counter-clockwise
# paths); only those files drop that one check. The fuzz build runs UBSan
# too (fuzz/CMakeLists.txt puts its -fsanitize flags ahead of this one).
function(dazo_uses_agg target)
  target_compile_definitions(${target} PRIVATE AGG_QIFIST)
  target_link_libraries(${target} PRIVATE PkgConfig::AGG)
  if(DAZO_SANITIZE OR DAZO_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=shift-base)
  endif()
endfunction()

# How the project's shared libraries link.

# A shared library of ours exports only our names (cmake/dazo_exports.map),
# and nothing from the static libraries linked into it (AGG).
function(dazo_library_exports target)
  set(map ${PROJECT_SOURCE_DIR}/cmake/dazo_exports.map)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

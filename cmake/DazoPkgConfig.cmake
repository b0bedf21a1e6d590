# Writes ${DAZO_PC_BINARY_DIR}/pkgconfig/${DAZO_PC_NAME}.pc from
# cmake/${DAZO_PC_NAME}.pc.in at install time, for the prefix the install
# runs with. Included from the install script (CMakeLists.txt).
set(DAZO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${DAZO_PC_${dir}}")
    set(DAZO_PC_${dir}_PATH "${DAZO_PC_${dir}}")
  else()
    set(DAZO_PC_${dir}_PATH "\${prefix}/${DAZO_PC_${dir}}")
  endif()
endforeach()
configure_file("${DAZO_PC_SOURCE_DIR}/cmake/${DAZO_PC_NAME}.pc.in"
               "${DAZO_PC_BINARY_DIR}/pkgconfig/${DAZO_PC_NAME}.pc" @ONLY)

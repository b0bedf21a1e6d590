# The installed package as a caller's project meets it. One step per run
# (-DSTEP=...), all working on one prefix under the build folder:
#
#   install      cmake --install into ${WORK}/prefix (the fixture of the rest)
#   headers      exactly the public headers are installed, and each compiles
#                on its own with only the prefix on the include path
#   symbols      the two libraries export our names and nothing else
#   cmake        the README's example, built with find_package(dazo_di)
#   pkgconfig    the same example built with pkg-config, and a program that
#                names only libdazo_di linked with --as-needed
#   tool         the installed dazo-render
#
# Every program is run with LD_LIBRARY_PATH unset: the installed libraries
# must find each other by themselves.
cmake_minimum_required(VERSION 3.16)

set(prefix ${WORK}/prefix)
set(libdir ${prefix}/${LIBDIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Runs an installed program as a user would, with no library path set.
function(run_bare)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARGN})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# The version the installed CMake package declares.
function(package_version out)
  file(STRINGS ${libdir}/cmake/dazo_di/dazo_diConfigVersion.cmake line REGEX "set\\(PACKAGE_VERSION \"")
  string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The README's example prints the version and one pixel of the filled
# rectangle.
function(expect_example_output output)
  package_version(version)
  if(NOT output MATCHES "^dazo_di ${version}: pixel \\(20, 20\\) is FF3060C0\n$")
    message(FATAL_ERROR "the example printed '${output}', expected the version ${version} and FF3060C0")
  endif()
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${WORK})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

elseif(STEP STREQUAL "headers")
  file(GLOB contract RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/contract/*.h)
  set(expected ${contract} agg/CCA_AggDevice.h agg/CCA_AggRegion.h agg/dazo_di_export.h
      qt/CCA_QtDevice.h qt/CCA_QtRegion.h exports/dazo_di.h exports/dazo_di_version.h)
  file(GLOB_RECURSE installed RELATIVE ${prefix}/include/dazo_di ${prefix}/include/*)
  list(SORT expected)
  list(SORT installed)
  if(NOT installed STREQUAL expected)
    set(extra ${installed})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${installed})
    message(FATAL_ERROR "installed headers differ from the public ones\n  not public: ${extra}\n  missing: ${missing}")
  endif()
  file(GLOB other RELATIVE ${prefix}/include ${prefix}/include/*)
  if(NOT other STREQUAL "dazo_di")
    message(FATAL_ERROR "include/ holds more than dazo_di/: ${other}")
  endif()
  # Each header on its own, as the first include of a file: whatever it
  # needs it includes itself, from the installed set (and Qt's, for the Qt
  # device's headers, which Qt wants compiled as position-independent code).
  string(REPLACE "|" ";" qt_includes "${QT_INCLUDES}")
  set(qt_flags -fPIC)
  foreach(dir ${qt_includes})
    list(APPEND qt_flags -isystem ${dir})
  endforeach()
  foreach(h ${installed})
    string(MAKE_C_IDENTIFIER ${h} id)
    set(src ${WORK}/headers/${id}.cpp)
    file(WRITE ${src} "#include <dazo_di/${h}>\n")
    set(extra "")
    if(h MATCHES "^qt/")
      set(extra ${qt_flags})
    endif()
    run(${CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I${prefix}/include ${extra} ${src})
  endforeach()

elseif(STEP STREQUAL "symbols")
  # Our names: classes CCA_ and ICA_ (with their virtual tables, type
  # information and thunks), the base library's CA_ functions and its two
  # colour functions, and the factories.
  set(ours "^(vtable for |typeinfo for |typeinfo name for |non-virtual thunk to |virtual thunk to )?(CCA_|ICA_|CA_|CreateDeviceWithDIBitmap\\(|CreateDeviceWithQImage\\(|GetRGBAValue\\(|CompositeHSBColor\\()")
  foreach(lib dazo_di duvodi)
    file(GLOB so ${libdir}/lib${lib}.so.*.*.*)
    if(NOT so)
      message(FATAL_ERROR "lib${lib}.so is not installed in ${libdir}")
    endif()
    run(${NM} -D --defined-only -C ${so})
    string(REPLACE "\n" ";" lines "${run_output}")
    set(foreign "")
    set(names "")
    foreach(line ${lines})
      # "ADDRESS TYPE NAME"; the name may contain spaces.
      if(NOT line MATCHES "^[0-9a-f]+ [A-Za-z] (.*)$")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      list(APPEND names "${name}")
      if(NOT name MATCHES "${ours}")
        string(APPEND foreign "\n  ${name}")
      endif()
    endforeach()
    if(foreign)
      message(FATAL_ERROR "lib${lib}.so exports names that are not ours:${foreign}")
    endif()
    # And the API itself is still there.
    if(lib STREQUAL "dazo_di")
      set(required "CreateDeviceWithDIBitmap(int, int, CA_DibFormat, unsigned int, void*)"
          "vtable for CCA_AggDevice" "typeinfo for CCA_AggDevice" "typeinfo for CCA_AggRegion"
          "CCA_AggDevice::CCA_AggDevice(CCA_Dib*, bool)"
          "CreateDeviceWithQImage(int, int, CA_DibFormat, unsigned int, void*)"
          "vtable for CCA_QtDevice" "typeinfo for CCA_QtDevice" "typeinfo for CCA_QtRegion"
          "CCA_QtDevice::CCA_QtDevice(QPainter*, int)" "CCA_QtDevice::Convert(CCA_Path const&)")
    else()
      set(required "CA_AllocMemory(unsigned long)" "vtable for CCA_Region" "typeinfo for ICA_Device"
          "ICA_Device::~ICA_Device()" "CCA_Dib::Create(int, int, CA_DibFormat, unsigned char*, long)")
    endif()
    foreach(name ${required})
      list(FIND names "${name}" at)
      if(at LESS 0)
        message(FATAL_ERROR "lib${lib}.so does not export ${name}")
      endif()
    endforeach()
  endforeach()

elseif(STEP STREQUAL "cmake")
  # The README shows examples/consumer: the same text, so what is tested is
  # what a reader copies.
  file(READ ${SOURCE_DIR}/README.md readme)
  foreach(pair "cmake;CMakeLists.txt" "cpp;main.cpp")
    list(GET pair 0 lang)
    list(GET pair 1 file)
    string(FIND "${readme}" "```${lang}\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "README.md has no ```${lang} block")
    endif()
    string(LENGTH "```${lang}\n" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${readme}" ${at} -1 rest)
    string(FIND "${rest}" "```" end)
    string(SUBSTRING "${rest}" 0 ${end} block)
    file(READ ${SOURCE_DIR}/examples/consumer/${file} example)
    if(NOT block STREQUAL example)
      message(FATAL_ERROR "README.md's ```${lang} block differs from examples/consumer/${file}")
    endif()
  endforeach()
  set(build ${WORK}/cmake-example)
  file(REMOVE_RECURSE ${build})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${build})
  run_bare(${build}/page_renderer)
  expect_example_output("${run_output}")

elseif(STEP STREQUAL "pkgconfig")
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  package_version(version)
  foreach(pc dazo_di duvodi)
    run(${PKG_CONFIG} --modversion ${pc})
    string(STRIP "${run_output}" v)
    if(NOT v STREQUAL version)
      message(FATAL_ERROR "${pc}.pc says version ${v}, the CMake package ${version}")
    endif()
  endforeach()
  run(${PKG_CONFIG} --cflags --libs dazo_di)
  separate_arguments(flags UNIX_COMMAND "${run_output}")
  run(${PKG_CONFIG} --variable=libdir dazo_di)
  string(STRIP "${run_output}" pc_libdir)
  get_filename_component(pc_real ${pc_libdir} REALPATH)
  get_filename_component(real ${libdir} REALPATH)
  if(NOT pc_real STREQUAL real)
    message(FATAL_ERROR "dazo_di.pc's libdir is ${pc_libdir}, the libraries are in ${libdir}")
  endif()
  file(MAKE_DIRECTORY ${WORK}/pkgconfig-example)
  set(exe ${WORK}/pkgconfig-example/page_renderer)
  run(${CXX} -std=c++17 ${SOURCE_DIR}/examples/consumer/main.cpp ${flags} -Wl,-rpath,${pc_libdir} -o ${exe})
  run_bare(${exe})
  expect_example_output("${run_output}")
  # A program that calls only the factory and virtual operations needs
  # nothing from libduvodi by name: linked --as-needed it records libdazo_di
  # alone, and runs only if libdazo_di finds libduvodi through its own
  # RUNPATH.
  set(exe ${WORK}/pkgconfig-example/as_needed)
  run(${CXX} -std=c++17 ${CMAKE_CURRENT_LIST_DIR}/as_needed.cpp ${flags} -Wl,--as-needed -Wl,--enable-new-dtags
      -Wl,-rpath,${pc_libdir} -o ${exe})
  run(${READELF} -d ${exe})
  if(run_output MATCHES "libduvodi")
    message(FATAL_ERROR "as_needed records libduvodi itself, so it cannot show how libdazo_di finds it")
  endif()
  run_bare(${exe})
  if(NOT run_output STREQUAL "640x480\n")
    message(FATAL_ERROR "as_needed printed '${run_output}'")
  endif()

elseif(STEP STREQUAL "tool")
  run_bare(${prefix}/bin/dazo-render --version)
  package_version(version)
  if(NOT run_output MATCHES "^dazo-render ${version}\n")
    message(FATAL_ERROR "dazo-render --version printed '${run_output}'")
  endif()
  file(WRITE ${WORK}/tool/scene.json
       "{\"width\": 4, \"height\": 3, \"calls\": [{\"call\": \"FillRect\", \"rect\": [0, 0, 2, 2], \"color\": \"#FF102030\"}]}")
  run_bare(${prefix}/bin/dazo-render --quiet ${WORK}/tool/scene.json -o ${WORK}/tool/scene.png)
  if(NOT EXISTS ${WORK}/tool/scene.png)
    message(FATAL_ERROR "the installed dazo-render wrote no PNG")
  endif()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()

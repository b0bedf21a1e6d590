// The library's version. The build reads these numbers: the CMake package
// (dazo_diConfigVersion.cmake), the pkg-config files and the shared
// libraries' SONAME all carry the version written here, so this header is
// the one place to change it. DAZO_DI_VERSION compares as a number:
// #if DAZO_DI_VERSION >= 100 (0.1.0 or later).
#pragma once

#define DAZO_DI_VERSION_MAJOR 0
#define DAZO_DI_VERSION_MINOR 1
#define DAZO_DI_VERSION_PATCH 0
#define DAZO_DI_VERSION_STRING "0.1.0"
#define DAZO_DI_VERSION (DAZO_DI_VERSION_MAJOR * 10000 + DAZO_DI_VERSION_MINOR * 100 + DAZO_DI_VERSION_PATCH)

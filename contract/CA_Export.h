// Symbol visibility of the base library. The library is built with hidden
// visibility; only what carries DUVODI_EXPORT is part of its ABI.
#pragma once

#if defined(_WIN32)
#  if defined(DUVODI_BUILDING)
#    define DUVODI_EXPORT __declspec(dllexport)
#  else
#    define DUVODI_EXPORT __declspec(dllimport)
#  endif
#else
#  define DUVODI_EXPORT __attribute__((visibility("default")))
#endif

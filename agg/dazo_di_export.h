// Symbol visibility of the drawing back end. Built with hidden visibility;
// DAZO_DI_EXPORT marks the classes and functions callers link against.
#pragma once

#if defined(_WIN32)
#  if defined(DAZO_DI_BUILDING)
#    define DAZO_DI_EXPORT __declspec(dllexport)
#  else
#    define DAZO_DI_EXPORT __declspec(dllimport)
#  endif
#else
#  define DAZO_DI_EXPORT __attribute__((visibility("default")))
#endif

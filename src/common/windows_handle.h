// What the Windows platform files share: the handle under a C stream.
// Included by the *_windows.cpp files alone.
#pragma once

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace tolvane {

// The C runtime hands out a descriptor's handle as an integer.
inline HANDLE handle_of(std::FILE *stream) {
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(stream)));
}

}  // namespace tolvane

// What the Windows platform files share: the handle under a descriptor or a
// C stream, and a file's identity as Windows tells it.
// Included by the *_windows.cpp files alone.
#pragma once

#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace tolvane {

// The C runtime hands out a descriptor's handle as an integer.
inline HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(descriptor));
}

inline HANDLE handle_of(std::FILE *stream) { return handle_of(_fileno(stream)); }

// What GetFileInformationByHandle tells of a file's identity.
inline FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION &information) {
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32u) | information.nFileIndexLow};
}

}  // namespace tolvane

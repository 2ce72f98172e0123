# libarchive, which tolvane-scan reads zip and 7z archives with. Where Debian
# has the library for the target, Debian's package (libarchive-dev, of the
# target's architecture for a cross build); elsewhere the static libraries
# that tools/build-archive-library.sh builds from Debian's source packages,
# named by TOLVANE_ARCHIVE_PREFIX. A static tolvane-scan links the package's
# static archive and those of the libraries its zip and 7z readers call
# (nettle for zip's AES, and the decompressors); a linker takes from each
# only what those readers call.
#
# Defines tolvane_archive_library, which tolvane-scan links, and
# tolvane_archive_test_library, which the test program links (with the
# writers it makes its archives with). Where Debian has no binary package for
# the target (Windows, macOS and WebAssembly; riscv64, which Debian 12 does
# not release; s390x, whose libarchive Debian's security archive builds later
# than amd64's, so that the two cannot be installed side by side), the
# configuration runs that script itself, once, into the build tree, or into
# TOLVANE_ARCHIVE_LIBRARIES/TARGET when that variable of the environment names
# a folder kept between builds (CI's cache). -DTOLVANE_ARCHIVES=OFF builds a
# scan that reads no archive and tells each it meets as one it cannot read.
option(TOLVANE_ARCHIVES "Read zip and 7z archives with libarchive in tolvane-scan" ON)
set(TOLVANE_ARCHIVE_PREFIX "" CACHE PATH
  "Where tools/build-archive-library.sh put libarchive, zlib and liblzma for the target")
if(TOLVANE_ARCHIVES AND NOT TOLVANE_ARCHIVE_PREFIX AND
   (WIN32 OR APPLE OR WASI OR CMAKE_SYSTEM_PROCESSOR MATCHES "^(riscv64|s390x)$"))
  set(target_key ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  if(DEFINED ENV{TOLVANE_ARCHIVE_LIBRARIES} AND NOT "$ENV{TOLVANE_ARCHIVE_LIBRARIES}" STREQUAL "")
    set(built $ENV{TOLVANE_ARCHIVE_LIBRARIES}/${target_key})
  else()
    set(built ${PROJECT_BINARY_DIR}/archive-library)
  endif()
  # What the toolchain files read beside the toolchain itself.
  set(passed "")
  foreach(variable TOLVANE_ZIG TOLVANE_MACOS_ARCH)
    if(DEFINED ${variable})
      list(APPEND passed -D${variable}=${${variable}})
    endif()
  endforeach()
  if(APPLE)
    # zig's macOS headers lack CommonCrypto and <paths.h>: libarchive builds
    # its stubs for zip's AES, and leaves out the copying of macOS metadata
    # (for the folders it reads from disk, which the scan never asks).
    list(APPEND passed -DCMAKE_C_FLAGS=-I${PROJECT_SOURCE_DIR}/tools/third-party/macos
      -DHAVE_COPYFILE_H=OFF)
  endif()
  message(STATUS "libarchive for ${target_key}: ${built}")
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/build-archive-library.sh ${CMAKE_TOOLCHAIN_FILE}
      ${built} ${passed}
    RESULT_VARIABLE built_status)
  if(NOT built_status EQUAL 0)
    message(FATAL_ERROR "tools/build-archive-library.sh failed for ${target_key} "
      "(or configure with -DTOLVANE_ARCHIVES=OFF for a scan that reads no archive)")
  endif()
  set(TOLVANE_ARCHIVE_PREFIX ${built} CACHE PATH
    "Where tools/build-archive-library.sh put libarchive, zlib and liblzma for the target" FORCE)
endif()
add_library(tolvane_archive_library INTERFACE)
add_library(tolvane_archive_test_library INTERFACE)
if(NOT TOLVANE_ARCHIVES)
  message(STATUS "tolvane-scan reads no archives in this build (TOLVANE_ARCHIVES is OFF)")
elseif(TOLVANE_ARCHIVE_PREFIX)
  # The libraries built from Debian's sources, static, for the programs and
  # the tests alike.
  foreach(library archive lzma z)
    set(file ${TOLVANE_ARCHIVE_PREFIX}/lib/lib${library}.a)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "no ${file}: run tools/build-archive-library.sh for this target first")
    endif()
    target_link_libraries(tolvane_archive_library INTERFACE ${file})
  endforeach()
  target_include_directories(tolvane_archive_library SYSTEM INTERFACE ${TOLVANE_ARCHIVE_PREFIX}/include)
  target_compile_definitions(tolvane_archive_library INTERFACE LIBARCHIVE_STATIC)
  target_link_libraries(tolvane_archive_test_library INTERFACE tolvane_archive_library)
else()
  # The shared library, for the test program (dynamic in every build): its
  # zip writer calls into the code of every format's writer, xar's libxml2
  # among them, which a static link would have to bring.
  find_package(LibArchive 3.6 REQUIRED)
  find_package(EXPAT 2.5 REQUIRED)
  find_package(ZLIB REQUIRED)
  find_path(TOLVANE_NETTLE_INCLUDE nettle/md5.h)
  find_library(TOLVANE_NETTLE_LIBRARY nettle)
  if(NOT TOLVANE_NETTLE_INCLUDE OR NOT TOLVANE_NETTLE_LIBRARY)
    message(FATAL_ERROR "tolvane-scan hashes with nettle (Debian: nettle-dev)")
  endif()
  target_link_libraries(tolvane_archive_test_library INTERFACE LibArchive::LibArchive
    EXPAT::EXPAT ZLIB::ZLIB ${TOLVANE_NETTLE_LIBRARY})
  if(TOLVANE_STATIC)
    foreach(library archive nettle expat lzma zstd bz2 z)
      find_library(TOLVANE_STATIC_LIB_${library} NAMES lib${library}.a)
      if(NOT TOLVANE_STATIC_LIB_${library})
        message(FATAL_ERROR "a static tolvane-scan needs lib${library}.a (Debian: the -dev "
          "packages of the set-up line, of the target's architecture)")
      endif()
      target_link_libraries(tolvane_archive_library INTERFACE ${TOLVANE_STATIC_LIB_${library}})
    endforeach()
    target_include_directories(tolvane_archive_library INTERFACE ${LibArchive_INCLUDE_DIRS})
  else()
    target_link_libraries(tolvane_archive_library INTERFACE LibArchive::LibArchive EXPAT::EXPAT
      ZLIB::ZLIB ${TOLVANE_NETTLE_LIBRARY})
  endif()
endif()

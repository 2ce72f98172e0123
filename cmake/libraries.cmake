# The libraries tolvane-scan links: libarchive, which reads zip and 7z
# archives; zlib's CRC32 and nettle's MD5 and SHA-1, which hash images;
# expat, which reads XML catalogues. Where Debian has them for the target,
# Debian's packages (libarchive-dev, zlib1g-dev, nettle-dev, libexpat1-dev,
# of the target's architecture for a cross build); elsewhere the static
# libraries that tools/build-libraries.sh builds from Debian's source
# packages, named by TOLVANE_LIBRARY_PREFIX. A static tolvane-scan links the
# packages' static archives, with those libarchive's zip and 7z readers call
# (nettle for zip's AES, and the decompressors); a linker takes from each
# only what is called.
#
# Defines tolvane_scan_libraries, which tolvane-scan links, and
# tolvane_scan_test_libraries, which the test program links (with the
# writers it makes its archives with). Where Debian has no binary package for
# the target (Windows, macOS and WebAssembly; riscv64, which Debian 12 does
# not release; s390x, whose libarchive Debian's security archive builds later
# than amd64's, so that the two cannot be installed side by side), the
# configuration runs that script itself, once, into the build tree, or into
# TOLVANE_LIBRARIES/TARGET when that variable of the environment names a
# folder kept between builds (CI's cache). -DTOLVANE_ARCHIVES=OFF builds a
# scan that reads no archive and tells each it meets as one it cannot read.
option(TOLVANE_ARCHIVES "Read zip and 7z archives with libarchive in tolvane-scan" ON)
set(TOLVANE_LIBRARY_PREFIX "" CACHE PATH
  "Where tools/build-libraries.sh put the scan's libraries for the target")
if(NOT TOLVANE_LIBRARY_PREFIX AND
   (WIN32 OR APPLE OR WASI OR CMAKE_SYSTEM_PROCESSOR MATCHES "^(riscv64|s390x)$"))
  set(target_key ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  if(DEFINED ENV{TOLVANE_LIBRARIES} AND NOT "$ENV{TOLVANE_LIBRARIES}" STREQUAL "")
    set(built $ENV{TOLVANE_LIBRARIES}/${target_key})
  else()
    set(built ${PROJECT_BINARY_DIR}/libraries)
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
  message(STATUS "the scan's libraries for ${target_key}: ${built}")
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/build-libraries.sh ${CMAKE_TOOLCHAIN_FILE}
      ${built} ${passed}
    RESULT_VARIABLE built_status)
  if(NOT built_status EQUAL 0)
    message(FATAL_ERROR "tools/build-libraries.sh failed for ${target_key}")
  endif()
  set(TOLVANE_LIBRARY_PREFIX ${built} CACHE PATH
    "Where tools/build-libraries.sh put the scan's libraries for the target" FORCE)
endif()
add_library(tolvane_scan_libraries INTERFACE)
add_library(tolvane_scan_test_libraries INTERFACE)
if(NOT TOLVANE_ARCHIVES)
  message(STATUS "tolvane-scan reads no archives in this build (TOLVANE_ARCHIVES is OFF)")
endif()
if(TOLVANE_LIBRARY_PREFIX)
  # The libraries built from Debian's sources, static, for the programs and
  # the tests alike.
  set(libraries nettle expat z)
  if(TOLVANE_ARCHIVES)
    set(libraries archive lzma ${libraries})
  endif()
  foreach(library ${libraries})
    set(file ${TOLVANE_LIBRARY_PREFIX}/lib/lib${library}.a)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "no ${file}: run tools/build-libraries.sh for this target first")
    endif()
    target_link_libraries(tolvane_scan_libraries INTERFACE ${file})
  endforeach()
  target_include_directories(tolvane_scan_libraries SYSTEM INTERFACE ${TOLVANE_LIBRARY_PREFIX}/include)
  target_compile_definitions(tolvane_scan_libraries INTERFACE LIBARCHIVE_STATIC XML_STATIC)
  target_link_libraries(tolvane_scan_test_libraries INTERFACE tolvane_scan_libraries)
else()
  # The shared libraries for the test program (dynamic in every build):
  # libarchive's zip writer calls into the code of every format's writer,
  # xar's libxml2 among them, which a static link would have to bring.
  set(packages "")
  if(TOLVANE_ARCHIVES)
    find_package(LibArchive 3.6 REQUIRED)
    list(APPEND packages LibArchive::LibArchive)
  endif()
  find_package(EXPAT 2.5 REQUIRED)
  find_package(ZLIB REQUIRED)
  find_path(TOLVANE_NETTLE_INCLUDE nettle/md5.h)
  find_library(TOLVANE_NETTLE_LIBRARY nettle)
  if(NOT TOLVANE_NETTLE_INCLUDE OR NOT TOLVANE_NETTLE_LIBRARY)
    message(FATAL_ERROR "tolvane-scan hashes with nettle (Debian: nettle-dev)")
  endif()
  list(APPEND packages EXPAT::EXPAT ZLIB::ZLIB ${TOLVANE_NETTLE_LIBRARY})
  target_link_libraries(tolvane_scan_test_libraries INTERFACE ${packages})
  if(TOLVANE_STATIC)
    set(libraries nettle expat z)
    if(TOLVANE_ARCHIVES)
      set(libraries archive nettle expat lzma zstd bz2 z)
    endif()
    foreach(library ${libraries})
      find_library(TOLVANE_STATIC_LIB_${library} NAMES lib${library}.a)
      if(NOT TOLVANE_STATIC_LIB_${library})
        message(FATAL_ERROR "a static tolvane-scan needs lib${library}.a (Debian: the -dev "
          "packages of the set-up line, of the target's architecture)")
      endif()
      target_link_libraries(tolvane_scan_libraries INTERFACE ${TOLVANE_STATIC_LIB_${library}})
    endforeach()
    if(TOLVANE_ARCHIVES)
      target_include_directories(tolvane_scan_libraries INTERFACE ${LibArchive_INCLUDE_DIRS})
    endif()
  else()
    target_link_libraries(tolvane_scan_libraries INTERFACE ${packages})
  endif()
endif()

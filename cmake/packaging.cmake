# What `cmake --install` puts beside the tool, and the packages `cpack` makes.
if(WIN32)
  # A zip to unpack anywhere: the program, its manual rendered as text, the
  # README and the licence side by side.
  find_program(GROFF_PROGRAM groff REQUIRED)
  set(manual_texts "")
  foreach(program tolvane tolvane-scan)
    set(text ${PROJECT_BINARY_DIR}/${program}-manual.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DPAGE=${PROJECT_SOURCE_DIR}/doc/${program}.1
        -DOUTPUT=${text} -P ${CMAKE_CURRENT_LIST_DIR}/manual_text.cmake
      DEPENDS doc/${program}.1 ${CMAKE_CURRENT_LIST_DIR}/manual_text.cmake
      VERBATIM)
    list(APPEND manual_texts ${text})
  endforeach()
  add_custom_target(tolvane_manual_text ALL DEPENDS ${manual_texts})
  # The notices of the libraries tolvane-scan.exe carries inside it.
  set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-LICENCES.txt)
  add_custom_command(OUTPUT ${notices}
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/third-party-notices.sh ${notices} libarchive13 libnettle8
      libexpat1 liblzma5 zlib1g
    DEPENDS tools/third-party-notices.sh
    VERBATIM)
  add_custom_target(tolvane_notices ALL DEPENDS ${notices})
  install(TARGETS tolvane tolvane-scan RUNTIME DESTINATION .)
  install(FILES README.md LICENSE ${manual_texts} ${notices} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  install(TARGETS tolvane tolvane-scan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TOLVANE_DEBIAN_LAYOUT)
    # Debian wants documentation compressed, reproducibly (no name, no time).
    find_program(GZIP_PROGRAM gzip REQUIRED)
    set(compressed ${PROJECT_BINARY_DIR}/tolvane.1.gz ${PROJECT_BINARY_DIR}/tolvane-scan.1.gz
      ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/doc/tolvane.1 > tolvane.1.gz
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/doc/tolvane-scan.1 > tolvane-scan.1.gz
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/debian/changelog > changelog.Debian.gz
      DEPENDS doc/tolvane.1 doc/tolvane-scan.1 debian/changelog
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      VERBATIM)
    add_custom_target(tolvane_compressed_docs ALL DEPENDS ${compressed})
    install(FILES ${PROJECT_BINARY_DIR}/tolvane.1.gz ${PROJECT_BINARY_DIR}/tolvane-scan.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # Strip as Debian's own tools do: symbols and the compilers' notes.
    foreach(program tolvane tolvane-scan)
      install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
        --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)")
    endforeach()
    install(FILES debian/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DOCDIR})
    # The demo image, as debian/tolvane.examples installs it.
    install(FILES examples/demo.fds DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    install(FILES debian/tolvane.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME tolvane)
  else()
    install(FILES doc/tolvane.1 doc/tolvane-scan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

# Packages: `cpack` in a build made with -DTOLVANE_DEBIAN_LAYOUT=ON and
# -DCMAKE_INSTALL_PREFIX=/usr writes tolvane_VERSION-1_ARCH.deb and a
# .tar.gz; in a Windows build, tolvane-VERSION-win64.zip.
# The maintainer and the home page, from project.conf, the one place of the
# project's addresses; the summary and the description, from debian/control,
# the one place of the package's words.
set(project_conf ${PROJECT_SOURCE_DIR}/project.conf)
set(control ${PROJECT_SOURCE_DIR}/debian/control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${project_conf} ${control})
file(STRINGS ${project_conf} project_lines REGEX "^[a-z]+=")
foreach(line IN LISTS project_lines)
  string(REGEX REPLACE "^([a-z]+)=(.*)$" "\\1;\\2" pair "${line}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  set(project_${key} "${value}")
endforeach()
set(TOLVANE_MAINTAINER "${project_maintainer} <${project_contact}>"
  CACHE STRING "The package maintainer, name and address")
file(READ ${control} control_text)
string(REGEX MATCH "\nDescription: ([^\n]*)\n((( [^\n]*)\n?)*)" description "${control_text}")
set(summary "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n $" "" long_description "${CMAKE_MATCH_2}")
string(REGEX REPLACE "(^|\n) " "\\1" long_description "${long_description}")
string(STRIP "${long_description}" long_description)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "tolvane developers")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${summary}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${project_home}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT WIN32)
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # For another CPU (the toolchain file names its Debian architecture): the
  # package says so, and its dependencies are the C library that the
  # programs' versioned symbols need and the package of each other library
  # tolvane-scan links, by its soname, with the version Debian's shlibs file
  # of it asks. dpkg-shlibdeps would look for the target's C library among
  # this machine's packages, where the cross compiler's copy is no libc6; for
  # the host's package it gives the same line, libc6 (>= the newest GLIBC_
  # version among the programs' symbols) and those libraries'. A library
  # that is none of these fails the package, so that none goes unsaid.
  if(NOT TOLVANE_DEBIAN_ARCHITECTURE)
    message(FATAL_ERROR "${CMAKE_TOOLCHAIN_FILE} names no TOLVANE_DEBIAN_ARCHITECTURE")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TOLVANE_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(TOLVANE_PACKAGE_DEPENDS_SCRIPT "
execute_process(COMMAND \"${CMAKE_OBJDUMP}\" -T \"$<TARGET_FILE:tolvane>\" \"$<TARGET_FILE:tolvane-scan>\"
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL \"GLIBC_[0-9.]+\" versions \"\${symbols}\")
list(SORT versions COMPARE NATURAL)
list(POP_BACK versions newest)
string(REPLACE GLIBC_ \"\" newest \"\${newest}\")
set(depends \"libc6 (>= \${newest})\")
execute_process(COMMAND \"${CMAKE_OBJDUMP}\" -p \"$<TARGET_FILE:tolvane>\" \"$<TARGET_FILE:tolvane-scan>\"
  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL \"NEEDED +[^\\n]+\" needed \"\${headers}\")
list(REMOVE_DUPLICATES needed)
set(sonames libarchive.so.13 libexpat.so.1 libnettle.so.8 libz.so.1)
set(packages \"libarchive13 (>= 3.2.1)\" \"libexpat1 (>= 2.0.1)\" libnettle8 \"zlib1g (>= 1:1.1.4)\")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE \"NEEDED +\" \"\" soname \"\${entry}\")
  string(STRIP \"\${soname}\" soname)
  if(soname MATCHES \"^(libc|libm|ld-linux.*)\\\\.so\")
    continue()
  endif()
  list(FIND sonames \"\${soname}\" index)
  if(index LESS 0)
    message(FATAL_ERROR \"the package names no dependency for \${soname}\")
  endif()
  list(GET packages \${index} found)
  list(APPEND depends \"\${found}\")
endforeach()
list(SORT depends)
list(JOIN depends \", \" depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS \"\${depends}\")
")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(TOLVANE_PACKAGE_DEPENDS_SCRIPT "")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is the synopsis line; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${long_description}")
# Reproducible packages: without SOURCE_DATE_EPOCH in the environment, cpack
# takes the time of the changelog's latest entry for every file, and so does
# the strip it runs on the Windows executable. Two builds of one commit then
# give the same bytes, in any folder and at any time. Debian's own tool reads
# that time (dpkg-parsechangelog, of dpkg-dev, which building the Debian
# package needs anyway); where it is missing, packages carry the time they
# are made, and the tool, its manual and its tests are as they are.
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
find_program(TOLVANE_DPKG_PARSECHANGELOG dpkg-parsechangelog)
# Read by cpack as it runs: the packages' time, and a cross package's
# dependency.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-project.cmake)
set(source_date "")
if(TOLVANE_DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${TOLVANE_DPKG_PARSECHANGELOG} -l ${changelog} -STimestamp
    OUTPUT_VARIABLE changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(source_date
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${changelog_time})\nendif()\n")
else()
  message(STATUS "dpkg-parsechangelog not found (apt-get install dpkg-dev): "
    "packages made here carry the time they are made")
endif()
file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE}
  CONTENT "${source_date}${TOLVANE_PACKAGE_DEPENDS_SCRIPT}")
include(CPack)

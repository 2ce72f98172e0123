# Windows programs get the process code page of their application manifest,
# else the system's ANSI code page (1252, 932 ...), where most characters of
# a file name do not exist: main(), fopen() and GetModuleFileNameA() would
# see them as '?'. The manifest embedded here sets UTF-8, so the code stays
# narrow char and UTF-8, as on every other platform. Elsewhere this does
# nothing.
if(WIN32)
  enable_language(RC)  # mingw-w64's windres
endif()

function(tolvane_utf8_code_page target)
  if(NOT WIN32)
    return()
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/tolvane/tolvane.manifest.in ${manifest} @ONLY)
  # Resource 1 of type 24 (RT_MANIFEST): the manifest the loader reads when
  # it starts the program.
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc
    CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()

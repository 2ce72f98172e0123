# Fails when the manual page or the Debian changelog names a version other
# than the project's: the version is set once, in CMakeLists.txt.
string(REPLACE "." "\\." version "${VERSION}")
file(STRINGS ${PAGE} title REGEX "^\\.TH ")
if(NOT title MATCHES "\"tolvane ${version}\"")
  message(FATAL_ERROR "${PAGE}: the .TH line does not name tolvane ${VERSION}:\n${title}")
endif()
file(STRINGS ${CHANGELOG} entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^tolvane \\(${version}-[0-9]+\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the newest entry is not for ${VERSION}:\n${entry}")
endif()

# The packages' file time is the changelog's latest entry, turned into
# seconds since 1970 UTC by CMake arithmetic alone. Checks that turning on
# dates whose times are known (as `date -d DATE +%s` gives them): the epoch,
# a leap day, time zones on either side, and a century that is no leap year.
include(${SOURCE_DIR}/cmake/source-date.cmake)
set(cases
  "Thu, 01 Jan 1970 00:00:00 +0000=0"
  "Wed, 16 Dec 2026 12:00:00 +0000=1797422400"
  "Tue, 29 Feb 2028 23:59:59 +0200=1835474399"
  "Mon, 01 Mar 2100 08:09:07 -0530=4107591547")
set(changelog ${WORK_DIR}/changelog)
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 date)
  list(GET parts 1 expected)
  file(WRITE ${changelog} "tolvane (1.0-1) unstable; urgency=medium\n\n  * An entry.\n\n"
    " -- tolvane developers <tolvane@example.org>  ${date}\n\n"
    "tolvane (0.9-1) unstable; urgency=medium\n\n  * An older entry.\n\n"
    " -- tolvane developers <tolvane@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n")
  tolvane_changelog_time(got ${changelog})
  if(NOT got EQUAL expected)
    message(FATAL_ERROR "${date}: ${got} seconds, not ${expected}")
  endif()
endforeach()

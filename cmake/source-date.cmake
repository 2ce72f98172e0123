# The time of the changelog's latest entry, in seconds since 1970 UTC: the
# time the packages give every file they hold, so that builds of one source
# give the same bytes wherever and whenever they run. Debian's own tools take
# the same date for SOURCE_DATE_EPOCH.
function(tolvane_changelog_time out changelog)
  # The first trailer line: " -- Name <address>  Wed, 16 Dec 2026 12:00:00 +0000".
  file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES
      "([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${changelog}: its first entry has no date")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)  # 0 for January
  set(year ${CMAKE_MATCH_3})
  # Leading zeros go: math() reads numbers as decimal.
  math(EXPR clock "(1${CMAKE_MATCH_4} - 100) * 3600 + (1${CMAKE_MATCH_5} - 100) * 60 + (1${CMAKE_MATCH_6} - 100)")
  math(EXPR offset "${CMAKE_MATCH_7}((1${CMAKE_MATCH_8} - 100) * 3600 + (1${CMAKE_MATCH_9} - 100) * 60)")
  # Days since 1970-01-01 of a Gregorian date, counted from March so that
  # the leap day ends the year.
  if(month LESS 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 10")
  else()
    math(EXPR month "${month} - 2")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400 + ${clock} - ${offset}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

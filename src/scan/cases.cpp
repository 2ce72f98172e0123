// The cases' words, from the table the build makes of cases.table.
#include "scan/cases.h"

namespace tolvane {
namespace {

struct CaseWords {
  const char *word;
  const char *counted;
};

// A row a case, in the order of their bits.
constexpr CaseWords CASES[CASE_COUNT] = {
#include "scan/case_table.inc"
};

// The row of `note_case`, one bit of the set.
const CaseWords &row_of(NoteCase note_case) {
  unsigned bit = 0;
  while (bit + 1 < CASE_COUNT && (static_cast<unsigned>(note_case) >> bit) != 1u) ++bit;
  return CASES[bit];
}

}  // namespace

const char *case_word(NoteCase note_case) { return row_of(note_case).word; }

const char *case_counted(NoteCase note_case) { return row_of(note_case).counted; }

}  // namespace tolvane

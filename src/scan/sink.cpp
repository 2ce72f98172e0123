// The count both sinks end with.
#include "scan/sink.h"

namespace tolvane {

void count(Tally &tally, const Verdict &verdict) {
  if (!verdict.image.unjudged) {
    ++tally.images;
    if (verdict.image.cases != 0) ++tally.attention;
    for (unsigned bit = 0; bit < CASE_COUNT; ++bit)
      if ((verdict.image.cases & (1u << bit)) != 0) ++tally.cases[bit];
  }
  if (verdict.copied) {
    ++tally.copies;
    if (verdict.copy_told && verdict.copy.needs_attention) ++tally.failing_copies;
  }
}

ScanStatus status_of(const Tally &tally) {
  if (tally.trouble) return SCAN_TROUBLE;
  return tally.attention > 0 || tally.found_none || tally.missing > 0 ? SCAN_ATTENTION : SCAN_SOUND;
}

}  // namespace tolvane

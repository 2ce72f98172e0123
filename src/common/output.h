// The end of standard output: written, flushed and closed, or reported lost.
#pragma once

namespace tolvane {

// Flushes and closes standard output, and tells whether everything written
// to it arrived: false when a write, the flush or the close failed, as a file
// system that writes on close, or a quota, reports only there. Standard
// output that was never open and never written to is no failure. After a
// failure, what stdio still holds is dropped, never written after the gap
// (at exit, say): the output keeps what arrived, and no more.
bool close_standard_output();

}  // namespace tolvane

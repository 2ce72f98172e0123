/* For liblzma's build for WASI (tools/third-party/liblzma): xz's
   single-threaded code defines, in every file, a function that sets the
   signal mask with sigprocmask(), which the library never calls. WASI has no
   signals: here the mask is a type of nothing, and setting it does nothing.
   The rest is WASI's own emulation of <signal.h>. */
#ifndef TOLVANE_WASI_SIGNAL_H
#define TOLVANE_WASI_SIGNAL_H
#ifndef _WASI_EMULATED_SIGNAL
#define _WASI_EMULATED_SIGNAL
#endif
#include_next <signal.h>
typedef unsigned char sigset_t;
static inline int sigprocmask(int how, const sigset_t *set, sigset_t *old) {
  (void)how;
  (void)set;
  (void)old;
  return 0;
}
#endif

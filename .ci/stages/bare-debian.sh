#!/usr/bin/env bash
# the README's and CONTRIBUTING.md's set-up lines on bare Debian 12 roots (mmdebstrap minbase), each with its commands (as root: it makes roots, mounts in them and chroots there)
. "$(dirname "$0")/../lib.sh"
# A fresh clone in a minimal Debian 12 root unpacked from $1 (a tarball made
# by mmdebstrap), with /proc and /dev: its path in $bare, which the exit trap
# unmounts.
enter_bare() {  # minbase-tarball
  scratch bare /tmp/tolvane-bare.XXXXXX
  tar -xf "$1" -C "$bare"
  git clone -q "$root" "$bare/root/tolvane"
  # The certificates this machine trusts, for npm in the root (the web page's
  # shim and zig come from its registry), which trusts only its own.
  cp /etc/ssl/certs/ca-certificates.crt "$bare/root/machine-ca.crt"
  mount -t proc proc "$bare/proc"
  mount --rbind /dev "$bare/dev"
  mount --make-rslave "$bare/dev"
  # The packages the root's apt downloads, kept for the next root and run;
  # and this machine's compiler cache (see in_bare).
  mount --bind "$caches/apt-archives" "$bare/var/cache/apt/archives"
  mkdir -p "$bare/var/cache/ccache"
  mount --bind "$CCACHE_DIR" "$bare/var/cache/ccache"
  entered=$SECONDS
}
leave_bare() {
  umount "$bare/var/cache/apt/archives" "$bare/var/cache/ccache"
  umount -R "$bare/dev"
  umount "$bare/proc"
  rm -rf --one-file-system "$bare"
  bare=
}
# Once a root's set-up line has run, CI adds ccache to it, and its builds
# compile through this machine's cache, keyed by the compiler's bytes and by
# paths relative to the clone, as the stages' own are: the commands still run
# as written, and a header or a library the set-up line left out still fails
# them, as ccache reads every header it hashes and leaves linking alone.
add_ccache() {
  chroot "$bare" apt-get install -y --no-install-recommends ccache >/dev/null
}
in_bare() {  # name: runs the documents' command of that name in the clone inside the root
  local command cached=()
  command=$(readme_command "$1")
  echo "+ (bare Debian 12) $command"
  [ ! -x "$bare/usr/bin/ccache" ] || cached=(CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR=/root/tolvane
    CCACHE_COMPILERCHECK=content CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
  chroot "$bare" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive NODE_EXTRA_CA_CERTS=/root/machine-ca.crt \
    "${cached[@]}" /bin/bash -ec "cd /root/tolvane && $command" </dev/null
}

needs_root "makes Debian roots with mmdebstrap, mounts /proc and /dev in them and chroots there"
# A fresh clone on a minimal Debian 12, with nothing but what the README's
# set-up lines install: their commands, run as written, must all pass, and
# the test command must run every test, those too that CMake adds only when
# it finds a program (groff for the manual page, bash for the documents);
# without GoogleTest the run fails by itself.
scratch logs
mkdir -p "$caches/apt-archives/partial"
# The minimal root, made anew at most once a day on a machine that keeps it.
minbase=$caches/bookworm-minbase.tar
if [ -z "$(find "$minbase" -mmin -1440 2>/dev/null)" ]; then
  mmdebstrap --quiet --variant=minbase bookworm "$caches/new-minbase.tar" && mv "$caches/new-minbase.tar" "$minbase"
fi
enter_bare "$minbase"
in_bare setup >"$logs/setup.log" 2>&1 || { tail -n 40 "$logs/setup.log"; exit 1; }
add_ccache
in_bare build
in_bare test | tee "$logs/tests.log"
# The test command passed: each of these ran, if ctest has it.
for test in ManualPage.RendersWithoutWarnings.tolvane ManualPage.RendersWithoutWarnings.tolvane-scan \
  Documents.CommandsRunAsWritten; do
  chroot "$bare" ctest --test-dir /root/tolvane/build -N -R "^$test\$" --no-tests=error >/dev/null ||
    { echo "the bare root did not run $test" >&2; exit 1; }
done
ran=$(tests_run "$logs/tests.log")
for step in install package; do
  in_bare "$step" >"$logs/step.log" 2>&1 || { tail -n 40 "$logs/step.log"; exit 1; }
done
chroot "$bare" /usr/local/bin/tolvane /root/tolvane/examples/demo.fds | cmp - <(demo_listing)
chroot "$bare" /usr/bin/tolvane /root/tolvane/examples/demo.fds | cmp - <(demo_listing)
chroot "$bare" /usr/bin/tolvane-scan /root/tolvane/examples >/dev/null
chroot "$bare" man -w tolvane-scan
chroot "$bare" man -w tolvane
echo "bare Debian 12: every README command passed, $ran tests, the manual's and the documents' among them ($((SECONDS - entered)) s)"
leave_bare
# Each block of CONTRIBUTING.md on a root of its own, prepared by its own
# set-up line alone: its commands, or those of them that other stages do
# not already take minutes over here, must pass. Not macOS's nor the web
# page's, whose builds take minutes: the release's block builds the page,
# with zig, from npm.
for block in "tools-setup:sanitizers benchmark" "cross-setup:cross-aarch64" \
  "windows-setup:windows windows-zip-only" "release-setup:static-tests release"; do
  name=${block%%:*} commands=${block#*:}
  enter_bare "$minbase"
  in_bare "$name" >"$logs/setup.log" 2>&1 || { tail -n 40 "$logs/setup.log"; exit 1; }
  add_ccache
  for step in $commands; do
    in_bare "$step" >"$logs/step.log" 2>&1 || { tail -n 60 "$logs/step.log"; exit 1; }
  done
  echo "bare Debian 12: $name alone prepares for: $commands ($((SECONDS - entered)) s)"
  leave_bare
done

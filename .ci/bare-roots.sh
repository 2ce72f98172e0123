# The bare Debian 12 roots (.ci/stages/bare-debian.sh sources this file
# after .ci/lib.sh): a root made by a set-up line and kept, an overlay of it
# for a run, and commands run inside it. Needs $minbase (the minimal root's
# tarball) and $logs.

# CI's own tools in every root, added once its set-up line has run: ccache,
# and the two shells the documents' test asks for besides dash and bash.
# Nothing any command could use in place of a package its line left out.
ci_tools="ccache zsh busybox"

# The root a set-up line makes of the minimal one (with CI's tools): made at
# most once a day, and anew whenever the line changes (the folder is named
# by the line and its text's sum), on a machine that keeps it; its path in
# $made. Each run's root is an overlay on it, which the run writes and then
# drops: the line's root itself never changes once made. The packages apt
# fetched before are linked into its archive folder, and what it fetches is
# linked back, so that roots made at once never share apt's lock.
set_up_root() {  # line
  local sum new
  sum=$({ readme_command "$1"; echo "$ci_tools"; } | sha256sum | cut -c 1-16)
  made=$caches/roots/$1-$sum
  if [ -n "$(find "$made/.made" -mmin -1440 2>/dev/null)" ]; then
    echo "bare Debian 12: the root that $1 made at $(date -r "$made/.made" '+%F %R') (made at most once a day)"
    return
  fi
  mkdir -p "$caches/roots"
  rm -rf --one-file-system "$caches/roots/$1"-*
  scratch new "$caches/roots/new.XXXXXX"
  tar -xf "$minbase" -C "$new"
  find "$caches/apt-archives" -name '*.deb' -exec ln -t "$new/var/cache/apt/archives" {} +
  mount_system "$new"
  echo "+ (bare Debian 12) $(readme_command "$1")"
  on_root /bin/bash -ec "$(readme_command "$1")" >"$logs/$1.setup" 2>&1 ||
    { tail -n 40 "$logs/$1.setup"; return 1; }
  # shellcheck disable=SC2086
  on_root apt-get install -y --no-install-recommends $ci_tools >/dev/null
  keep_fetched "$new"
  find "$new/var/cache/apt/archives" -name '*.deb' -delete
  unmount_system
  touch "$new/.made"
  mv "$new" "$made"
  echo "bare Debian 12: the root that $1 made now (made at most once a day)"
}
keep_fetched() {  # folder: the packages apt fetched into its archive folder, kept
  find "$1/var/cache/apt/archives" -name '*.deb' -links 1 -exec ln -t "$caches/apt-archives" {} + 2>/dev/null || true
}
# /proc, /dev and CI's caches (this machine's compiler caches, zig's and
# npm's) in a root; its path in $bare, which the exit trap unmounts.
mount_system() {  # root
  bare=$1
  mount -t proc proc "$bare/proc"
  mount --rbind /dev "$bare/dev"
  mount --make-rslave "$bare/dev"
  mkdir -p "$bare$caches"
  mount --bind "$caches" "$bare$caches"
}
unmount_system() {
  umount "$bare$caches" "$bare/proc"
  umount -R "$bare/dev"
  bare=
}
# This run's root: an overlay on the set-up line's, with a fresh clone, and
# the packages fetched before in its archive folder, for CI's tools; the
# folder of its layers in $layers.
enter_bare() {  # line's root
  scratch layers /tmp/tolvane-bare.XXXXXX
  mkdir -p "$layers/upper/var/cache/apt/archives" "$layers/work" "$layers/root"
  find "$caches/apt-archives" -name '*.deb' -exec ln -t "$layers/upper/var/cache/apt/archives" {} +
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$layers/upper,workdir=$layers/work" "$layers/root"
  overlay=$layers/root
  mount_system "$overlay"
  git clone -q "$root" "$bare/root/tolvane"
  # The certificates this machine trusts, for npm in the root (zig and the
  # web page's shim come from its registry), which trusts only its own.
  cp /etc/ssl/certs/ca-certificates.crt "$bare/root/machine-ca.crt"
}
# Runs a command in the root as root, in a clean environment with CI's
# variables.
on_root() {
  chroot "$bare" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive NODE_EXTRA_CA_CERTS=/root/machine-ca.crt \
    CI=true npm_config_cache="$caches/npm" "$@" </dev/null
}
# The documents' command of that name, in the clone inside the root, with
# the variables CI's builds have (.ci/lib.sh) and its caches: keyed by the
# compilers' bytes and by paths relative to the clone, they keep the
# commands as written, and a header or a library the line left out still
# fails them (ccache reads every header it hashes, and leaves linking alone).
in_bare() {  # name
  local command
  command=$(readme_command "$1")
  echo "+ (bare Debian 12) $command"
  on_root CMAKE_COMPILE_WARNING_AS_ERROR=ON TOLVANE_ALL_SHELLS=1 TOLVANE_BENCH_STRICT=1 \
    CCACHE_DIR="$CCACHE_DIR" CCACHE_BASEDIR=/root/tolvane CCACHE_COMPILERCHECK=content \
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache ZIG_GLOBAL_CACHE_DIR="$caches/zig" \
    /bin/bash -ec "cd /root/tolvane && $command"
}

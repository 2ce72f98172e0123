#!/usr/bin/env bash
# Linux s390x (big-endian): cross build, every test under qemu-user
. "$(dirname "$0")/../lib.sh"
readme cross-s390x

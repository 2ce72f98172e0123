#!/usr/bin/env bash
# the web page: its programs against the native ones under Node, the page in headless chromium
. "$(dirname "$0")/../lib.sh"
zig_cache
readme web

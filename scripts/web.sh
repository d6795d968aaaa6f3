#!/usr/bin/env bash
# Builds the browser page (WebAssembly through emscripten) into build-web/site
# and serves it on 127.0.0.1 (port 8000, or the first argument), each file
# precompressed (brotli, gzip) when the browser takes that.
#   scripts/web.sh [PORT]       build, then serve until Ctrl+C
#   scripts/web.sh --build-only build only (used by scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Debian's emscripten: its tools need Debian's node modules and python, and
# a writable cache for the libraries it builds on first use.
export NODE_PATH=/usr/share/nodejs
export EMSDK_PYTHON=/usr/bin/python3
if [ ! -w /usr/share/emscripten/cache ]; then
  export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/emscripten"
fi
# The page's JavaScript libraries, from the npm registry at the versions of
# web/npm's lock file, vendored into the build (nothing is fetched at run time).
mkdir -p build-web/npm
if ! cmp -s web/npm/package-lock.json build-web/npm/package-lock.json ||
   [ ! -d build-web/npm/node_modules ]; then
  cp web/npm/package.json web/npm/package-lock.json build-web/npm/
  (cd build-web/npm && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
emcmake cmake -S web -B build-web -DCMAKE_BUILD_TYPE=Release -DTIVRA_WERROR="${TIVRA_WERROR:-OFF}" >/dev/null
cmake --build build-web -j"$(nproc)"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
port="${1:-8000}"
exec /usr/bin/python3 web/serve.py --port "$port" --directory build-web/site

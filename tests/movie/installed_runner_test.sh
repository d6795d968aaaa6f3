#!/bin/sh
# The installed runner makes a movie with the installed module alone: the
# prefix lies outside the build tree, where the build's own module is out of
# the runner's reach.
# Usage: installed_runner_test.sh CMAKE BUILD_DIR BINDIR
set -eu
cmake=$1
build=$2
bindir=$3
root=$(mktemp -d /tmp/tivra_installed_movie.XXXXXX)
trap 'rm -rf "$root"' EXIT
# Under DESTDIR, so that what installs to a fixed place (the Python module)
# stays in here too.
prefix=$root/opt/tivra
DESTDIR=$root "$cmake" --install "$build" --prefix /opt/tivra >/dev/null
cd "$prefix"
"$prefix/$bindir/tivra-run" --ticks 6 --movie "$prefix/m.gif"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$prefix/m.gif")
echo "installed runner's movie: $frames frames"
[ "$frames" = 2 ]

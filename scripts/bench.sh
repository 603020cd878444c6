#!/usr/bin/env bash
# The benchmark (not a test): our codecs built natively and optimised,
# beside libtiff, giflib and plain memory copies on a 300 dpi bilevel page
# of text and a 12-megapixel photo-like picture. Prints ours / theirs;
# "scripts/bench.sh TIFF" runs only the rows whose name holds TIFF, and
# "scripts/bench.sh growth" only the times at four times the size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/native-build.sh" bench
bash "$root/tests/bench/make-data.sh" "$root/build/native/bench-data"
"$root/build/native/bench/kova_bench" "$root/build/native/bench-data" "$@"

#!/bin/sh
# Builds fuzz_parse with clang's libFuzzer and the address and undefined-behaviour sanitizers,
# then runs a bounded number of inputs. Usage: fuzz/run.sh [extra libFuzzer options]
# Environment: BUILD_DIR (default: build-fuzz at the repository root), RUNS (default 2000000).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${BUILD_DIR:-$root/build-fuzz}
runs=${RUNS:-2000000}
cxx=${CXX_FUZZ:-clang++}

mkdir -p "$out/corpus"
"$cxx" -std=c++20 -O1 -g -Wall -Wextra -Wpedantic \
    -fsanitize=fuzzer,address,undefined,float-divide-by-zero -fno-sanitize-recover=all \
    -I"$root/src" "$here/fuzz_parse.cpp" "$root"/src/arith/*.cpp -o "$out/fuzz_parse"

# A few seeds so the run starts from texts of every shape.
if [ -z "$(ls -A "$out/corpus")" ]; then
    i=0
    for seed in "52,5" " -12.5e-3 " "922337203685477,5807" "0,00014999999999999999999999" \
        "1e-0000000003" "0e500" "\$FFFFFFFF" "0x1F" "-2147483648" "174|85" "100000000000000|1000"; do
        printf '%s' "$seed" >"$out/corpus/seed$i"
        i=$((i + 1))
    done
fi

cd "$out"
exec ./fuzz_parse -runs="$runs" -max_len=256 -dict="$here/parse.dict" -print_final_stats=1 \
    "$@" corpus

#!/usr/bin/env bash
# Sets up, builds (Debug, AddressSanitizer and UndefinedBehaviorSanitizer) and runs the whole test
# suite through CTest, then installs the build into a temporary prefix and starts the installed program.
# Before the tests it builds the libFuzzer targets with clang and runs each for a short, bounded time;
# where clang or its fuzzer runtime is missing it says so and skips them.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug --parallel "$(nproc)"

segundos_de_fuzzing=20
fuzzing_fallido=0
if printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1; then
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DNORVALIA_FUZZ=ON -DNORVALIA_TESTS=OFF -DNORVALIA_BENCH=OFF
    cmake --build build/fuzz --parallel "$(nproc)" --target fuzz_descifrar fuzz_configuracion fuzz_navegador
    for objetivo in descifrar configuracion navegador; do
        corpus=build/fuzz/corpus/$objetivo
        registro=build/fuzz/fuzz_$objetivo.log
        mkdir -p "$corpus" build/fuzz/hallazgos
        if "build/fuzz/bin/fuzz_$objetivo" -max_total_time=$segundos_de_fuzzing \
            -artifact_prefix=build/fuzz/hallazgos/ "$corpus" "build/fuzz/fuzz/semillas/$objetivo" >"$registro" 2>&1; then
            echo "test.sh: fuzz_$objetivo, ${segundos_de_fuzzing} s: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$registro" | tail -1)"
        else
            tail -n 40 "$registro"
            echo "test.sh: fuzz_$objetivo FAILED; the input is in build/fuzz/hallazgos, the log in $registro" >&2
            fuzzing_fallido=1
        fi
    done
else
    echo "test.sh: clang++ with the libFuzzer runtime is missing (Debian: clang, libclang-rt-14-dev); skipping fuzzing"
fi

ctest --test-dir build/debug --output-on-failure --parallel "$(nproc)" "$@"
./packaging/comprobar_instalacion.sh build/debug
if [ "$fuzzing_fallido" -ne 0 ]; then
    echo "test.sh: fuzzing found a failure (see above)" >&2
    exit 1
fi

#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and sanitizers, seeds them with real requests,
# replies and files (from the virtual sensor and the programs' own writers), runs every target
# for a while, side by side, and then prints how much of the decoders, readers and rules each
# target's corpus reaches: branches and regions per function, measured with llvm-cov on a
# second, coverage-instrumented build. A finding (crash, hang, sanitizer report, broken
# property) is kept in build-fuzz/findings/ and makes the script fail.
# Usage: ./fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
seconds=${1:-60}
root=$(pwd)
out=$root/build-fuzz
cov=$root/build-fuzz-cov

missing=()
command -v clang++ >/dev/null || missing+=(clang libclang-rt-14-dev)
command -v llvm-cov >/dev/null && command -v llvm-profdata >/dev/null || missing+=(llvm)
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then sudo apt-get install -y -qq "${missing[@]}"; else apt-get install -y -qq "${missing[@]}"; fi
fi

targets=(parsers replies files rules cli)
declare -A max_len=([parsers]=512 [replies]=4096 [files]=8192 [rules]=4096 [cli]=1024)
# Qt's settings class keeps what it read of every file (a cache): to the leak check each input
# of the file readers looks like a leak, and checking takes many times as long as the input.
declare -A options=([files]="-detect_leaks=0")
# The functions each target is there to reach (source names; overloads are counted together).
declare -A functions=(
  [parsers]="find_packet is_strict_packet packet_completion tab0_reply_check ModbusPolling::modbus_analysis
             FrequencySelection::fre_cmd_rx SwitchOutput::kg_threshold_rx UpdataPro::data_process
             WaveDarw::wave_verify cut_frame hex_pairs get_same_stop gb18030_decode"
  [replies]="UpdataPro::data_process UpdataPro::send_data_package UpdataPro::whandshake_pack
             UpdataPro::check_swverson_pack UpdataPro::set_baud_rate_pack UpdataPro::callback after_reply
             WaveDarw::wave_verify WaveDarw::wave_data_process WaveDarw::wave_info_process wave_evaluation
             wave_echo_texts wave_identity_texts
             ModbusPolling::next_request ModbusPolling::modbus_analysis ModbusReadMatch::take
             FrequencySelection::fre_cmd_rx fre_display SwitchOutput::kg_threshold_rx kg_refusal
             tab0_reply_check uart_ff uart_ff_4and1 modbus_morr_analysis orvek_proctol_analysis"
  [files]="ini_value read_general_keys load_product_inf save_model_file StoredSettings::StoredSettings
           write_settings load_flash_record save_flash_record read_firmware_image read_whole_file DownloadFile::cut"
  [rules]="TrendRing::stats TrendRing::first_at_or_after trend_points ReadingStatsAccumulator::add_reading
           ReadingStatsAccumulator::result reading_stats_line wave_csv wave_evaluation wave_identity
           WaveFreshness::notice frame_timing::next_wait frame_timing::bytes_before_cap cycle_floor_ms
           checked_cycle uart_ana_send get_same_stop hex_pairs"
  [cli]="parse_cli read_common OptionReader::whole parse_whole read_read read_modbus read_flash read_version
         read_wave read_freq read_switch"
)

configure() {  # build folder, extra options
  cmake -S "$root" -B "$1" -G Ninja -DSA_FUZZ=ON -DSA_WERROR=OFF -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:2}" >/dev/null
}
configure "$out"
cmake --build "$out" --target "${targets[@]/#/fuzz_}" fuzz_seeds -j "$(nproc)"

# Seeds are made anew each run; what the fuzzer found stays in corpus/ for the next.
rm -rf "$out/seeds" "$out/logs"
mkdir -p "$out/findings" "$out/logs"
"$out/fuzz/fuzz_seeds" "$out/seeds"

# The file readers' round trips sync what they write to the disk: on a memory file system,
# where there is one, that costs nothing.
scratch=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, side by side"
declare -A pid
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/seeds/$t"
  extra=(${options[$t]:-})
  [ -f "$out/seeds/$t.dict" ] && extra+=(-dict="$out/seeds/$t.dict")
  # Absolute paths: fuzz_cli works in a folder of its own.
  TMPDIR=$scratch "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$out/findings/$t-" "${extra[@]}" "$out/corpus/$t" "$out/seeds/$t" >"$out/logs/$t.log" 2>&1 &
  pid[$t]=$!
done
failed=()
for t in "${targets[@]}"; do
  if wait "${pid[$t]}"; then
    summary=$(grep -a 'DONE' "$out/logs/$t.log" | tail -1 | sed 's/^#\([0-9]*\).*exec\/s: \([0-9]*\).*/\1 inputs, \2 a second/')
    echo "fuzz_$t: ${summary}, no finding"
  else
    failed+=("$t")
    echo "fuzz_$t: FINDING, see $out/logs/$t.log and $out/findings/"
    grep -a -m 3 -E 'property broken|ERROR: |runtime error' "$out/logs/$t.log" | sed 's/^/  /'
  fi
done

# Coverage: every input of a target's corpus run once on the coverage build.
configure "$cov" -DSA_FUZZ_COVERAGE=ON
cmake --build "$cov" --target "${targets[@]/#/fuzz_}" -j "$(nproc)" >/dev/null
mapfile -t sources < <(cd "$root" && ls protocols/*.cpp upgrade/*.cpp wave/*.cpp terminal/*.cpp settings/*.cpp \
  link/frame_timing.cpp cli/*.cpp | sed "s|^|$root/|")
for t in "${targets[@]}"; do
  rm -f "$cov/$t".profraw
  TMPDIR=$scratch LLVM_PROFILE_FILE="$cov/$t.profraw" "$cov/fuzz/fuzz_$t" -runs=0 "$out/corpus/$t" "$out/seeds/$t" \
    >"$out/logs/$t.coverage.log" 2>&1 || true
  echo
  echo "fuzz_$t: coverage of its corpus ($(ls "$out/corpus/$t" | wc -l) inputs)"
  if [ ! -f "$cov/$t.profraw" ]; then
    echo "  no coverage: an input of the corpus fails (see $out/logs/$t.coverage.log)"
    continue
  fi
  llvm-profdata merge -sparse "$cov/$t.profraw" -o "$cov/$t.profdata"
  llvm-cov report -show-functions -Xdemangler=c++filt -instr-profile="$cov/$t.profdata" "$cov/fuzz/fuzz_$t" \
    "${sources[@]}" 2>/dev/null |
    awk -v wanted="${functions[$t]}" '
      BEGIN { n = split(wanted, names, /[ \n]+/) }
      NF >= 10 && $(NF) ~ /%$/ {
        name = $1; for (i = 2; i <= NF - 9; ++i) name = name " " $i
        sub(/^[^ (]*\.cpp:/, "", name); sub(/^\(anonymous namespace\)::/, "", name)
        for (k = 1; k <= n; ++k)
          if (names[k] != "" && index(name, names[k] "(") == 1) {
            seen[names[k]] = 1
            branches[names[k]] += $(NF-2); missed_branches[names[k]] += $(NF-1)
            regions[names[k]] += $(NF-8); missed_regions[names[k]] += $(NF-7)
          }
      }
      END {
        printf "  %-40s %10s %10s\n", "function", "branches", "regions"
        for (k = 1; k <= n; ++k) {
          f = names[k]
          if (f == "") continue
          if (f in seen)
            printf "  %-40s %10s %10s\n", f, (branches[f] - missed_branches[f]) "/" branches[f],
                   (regions[f] - missed_regions[f]) "/" regions[f]
          else printf "  %-40s %21s\n", f, "not linked"
        }
      }'
done

if ((${#failed[@]})); then
  echo
  echo "Findings in: ${failed[*]}"
  exit 1
fi

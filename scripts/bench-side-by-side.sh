#!/usr/bin/env bash
# Times ZU Delay's LV2 build beside the echo plug-ins Debian ships, all in our own lilv host
# (Debian's lv2bench refuses plug-ins that need options or bounded block lengths, ours among them).
# Each plug-in runs twice per round: all controls at their defaults on silence, then one 375 ms
# echo with about half feedback on noise. Rounds are interleaved so that a slow spell of the
# machine hits every plug-in alike; the table shows the median over the rounds. Every run is pinned
# to the same CPU, so that all of them meet the same core and caches. Run it on an idle machine: on a
# shared virtual one, plug-ins with large delay buffers can still slow down by half for a while.
# Such busy spells come from outside the machine. Some show as steal time (the time the hypervisor
# gave the CPU to someone else, in /proc/stat); others leave steal at zero and slow the core or the
# memory it shares, and the machine's own probes (zu_machine_probe: a chain of arithmetic, a chase
# through what the shared cache should hold, and one through memory, printed for each round) have
# missed them both ways. So a round is flagged busy by what it did to the other plug-ins: when it
# has more than ZU_BENCH_BUSY_STEAL percent steal, or when the peers ran ZU_BENCH_BUSY_SLOWER
# percent slower in it than in their own fastest round (the median over every peer's active runs;
# ZU Delay's own runs are left out, so that ZU Delay cannot flag a round). Busy rounds are left out
# of the medians while quiet rounds remain, and every plug-in's slowdown in them is recorded. A
# sitting busy from end to end, or in stretches in every round, shows no round slower than another:
# compare the peers' figures with an earlier sitting's, and run it again if they are slower.
#   ZU_BENCH_SECONDS     audio per measurement (default 20)
#   ZU_BENCH_ROUNDS      rounds (default 3)
#   ZU_BENCH_CPU         the CPU every run is pinned to (default 0)
#   ZU_BENCH_BLOCKS      the block sizes, one table each (default "512")
#   ZU_BENCH_BUSY_STEAL  steal, in percent of the CPU's time, above which a round is busy (default 2)
#   ZU_BENCH_BUSY_SLOWER how many percent slower than in their fastest round the peers run in a busy
#                        one (default 10: quiet rounds keep within 5 %)
source "$(dirname "$0")/common.sh"

PACKAGES+=(liblilv-dev lilv-utils mda-lv2 zynaddsubfx-lv2 guitarix-lv2 lsp-plugins-lv2 calf-plugins)
RUN_SECONDS="${ZU_BENCH_SECONDS:-20}"
ROUNDS="${ZU_BENCH_ROUNDS:-3}"
CPU="${ZU_BENCH_CPU:-0}"
read -r -a BLOCKS <<<"${ZU_BENCH_BLOCKS:-512}"
BUSY_STEAL="${ZU_BENCH_BUSY_STEAL:-2}"
BUSY_SLOWER="${ZU_BENCH_BUSY_SLOWER:-10}"
TIMER="$BUILD/bench/zu_lv2_timer"
PROBE="$BUILD/bench/zu_machine_probe"

# name|URI|settings for the active run, in each plug-in's own units. Each was checked with an
# impulse at 48 kHz: the repeats come every 375 ms (ZynEcho's nearest step: 378 ms), each 0.35 to 0.5
# of the one before.
PLUGINS=(
    "ZU Delay|https://velmora-audio.example/plugins/zu-delay|sync=0 time=375 feedback=50"
    # The same echo with the ducker and the tape motion on.
    "ZU Delay, duck and motion 50 %|https://velmora-audio.example/plugins/zu-delay|sync=0 time=375 feedback=50 duck=50 motion=50"
    # And with everything in the loop that 1.9 adds and that sounds at once: drive and diffusion.
    "ZU Delay, duck, motion, drive and diffusion 50 %|https://velmora-audio.example/plugins/zu-delay|sync=0 time=375 feedback=50 duck=50 motion=50 drive=50 diffusion=50"
    # The delay grows with the square of the control; r_delay=0.25 makes the right equal the left.
    "MDA Delay|http://drobilla.net/plugins/mda/Delay|l_delay=0.7412 r_delay=0.25 feedback=0.5"
    # Feedback is bipolar around 0.5.
    "MDA DubDelay|http://drobilla.net/plugins/mda/DubDelay|delay=0.236 feedback=0.727"
    # 0..127 controls: the delay spans 1.5 s, the feedback 0..100 %.
    "ZynEcho|http://zynaddsubfx.sourceforge.net/fx#Echo|delay=32 fb=64"
    # The levels are the feedback in %.
    "GxEcho-Stereo|http://guitarix.sourceforge.net/plugins/gx_echo_stereo#_echo_stereo|timt_l=375 timt_r=375 level_l=50 level_r=50"
    # All eight lines are off by default: line 0 on, its delay and feedback times in seconds.
    "LSP Artistic Delay Stereo|http://lsp-plug.in/plugins/lv2/art_delay_stereo|on0=1 dadd0=0.375 fbe0=1 fbg0=0.5 fbadd0=0.375"
    # Times are in sixteenths at the default 120 BPM: 3/16 is 375 ms; plain stereo, not ping-pong.
    "Calf Vintage Delay|http://calf.sourceforge.net/plugins/VintageDelay|time_l=3 time_r=3 feedback=0.5 mix_mode=0"
)

install_bundle() {
    mkdir -p "$HOME/.lv2"
    rm -rf "$HOME/.lv2/ZU Delay.lv2"
    cp -r "$(lv2_bundle_path)" "$HOME/.lv2/"
    # lilv looks in ~/.lv2 unless LV2_PATH says otherwise.
    if [ -n "${LV2_PATH:-}" ]; then export LV2_PATH="$HOME/.lv2:$LV2_PATH"; fi
}

# measure URI MODE SETTINGS BLOCK: prints the ns per frame of one run (all run calls' time over all
# frames), then the median block's, or "failed".
measure() {
    local uri="$1" mode="$2" args=(--rate 48000 --block "$4" --seconds "$RUN_SECONDS") errors line
    if [ "$mode" = active ]; then
        args+=(--input noise)
        for s in $3; do args+=(--set "$s"); done
    else
        args+=(--input silence)
    fi
    errors="$(mktemp)"
    if line="$(taskset -c "$CPU" "$TIMER" "${args[@]}" "$uri" 2>"$errors")"; then
        sed -n 's/.*median_ns_per_frame=\([0-9.]*\) mean_ns_per_frame=\([0-9.]*\).*/\2 \1/p' <<<"$line"
    else
        echo "failed failed"
        echo "  $uri ($mode): $(tail -n 1 "$errors")" >&2
    fi
    rm -f "$errors"
}

# Median of the numbers among the lines it reads ("n/a" when none).
median() {
    { grep -E '^[0-9.]+$' || true; } | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2];
                                  else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The pinned CPU's steal and all its time so far, in clock ticks: "STEAL TOTAL" (user to steal;
# guest time is inside user already).
cpu_ticks() {
    awk -v cpu="cpu$CPU" '$1 == cpu { total = 0; for (i = 2; i <= 9; i++) total += $i; print $9, total }' /proc/stat
}

# Steal between two cpu_ticks readings, in percent of the CPU's time: steal_percent BEFORE AFTER.
steal_percent() {
    awk -v b="$1" -v a="$2" 'BEGIN { split(b, x, " "); split(a, y, " ");
                                    t = y[2] - x[2]; printf "%.1f\n", (t > 0 ? 100 * (y[1] - x[1]) / t : 0) }'
}

# The machine's speed on the pinned CPU: "COMPUTE CACHE MEMORY", ns per step of each probe.
probe() {
    taskset -c "$CPU" "$PROBE" |
        sed -n 's/compute_ns=\([0-9.]*\) cache_ns=\([0-9.]*\) memory_ns=\([0-9.]*\)/\1 \2 \3/p'
}

# Probe by probe, the larger (slower) or the smaller (faster) of two readings: pick max|min A B.
pick() {
    awk -v how="$1" -v a="$2" -v b="$3" 'BEGIN { n = split(a, x, " "); split(b, y, " ");
        for (i = 1; i <= n; i++) { v = (b == "" || (how == "max" ? x[i] + 0 > y[i] + 0 : x[i] + 0 < y[i] + 0)) ? x[i] : y[i];
                                   printf "%s%s", (i > 1 ? " " : ""), v }
        print "" }'
}

# How many percent each probe of a round was behind the sitting's fastest: "+C %, +K %, +M %".
behind() {
    awk -v p="${probes[$1]}" -v f="$fastest" 'BEGIN { n = split(p, x, " "); split(f, y, " ");
        for (i = 1; i <= n; i++) printf "%s+%.0f %%", (i > 1 ? ", " : ""), 100 * (x[i] / y[i] - 1); print "" }'
}

# How much slower the peers ran in a round than in their own fastest round: the median, over every
# peer's active runs at every block size, of the run's figure over the plug-in's fastest.
peers_slowdown() {
    local round="$1" block entry name figure fastestRun
    for block in "${BLOCKS[@]}"; do
        for entry in "${PLUGINS[@]}"; do
            IFS='|' read -r name _ _ <<<"$entry"
            [[ "$name" == "ZU Delay"* ]] && continue
            figure="${runs["$name|active|$block|$round"]}"
            fastestRun="$(for r in $(seq "$ROUNDS"); do echo "${runs["$name|active|$block|$r"]}"; done |
                { grep -E '^[0-9.]+$' || true; } | sort -g | head -n 1)"
            if [[ "$figure" =~ ^[0-9.]+$ && -n "$fastestRun" ]]; then
                awk -v f="$figure" -v b="$fastestRun" 'BEGIN { print f / b }'
            fi
        done
    done | median | awk '{ if ($1 == "n/a") print; else printf "%.2f\n", $1 }'
}

# Whether a round was busy: its steal, or the peers' slowdown in it.
is_busy() {
    local round="$1"
    awk -v s="${steal[$round]}" -v limit="$BUSY_STEAL" -v p="${slowdown[$round]}" -v slower="$BUSY_SLOWER" \
        'BEGIN { exit !(s > limit || (p != "n/a" && 100 * (p - 1) > slower)) }'
}

ratio() {
    if [[ "$1" == n/a || "$2" == n/a ]]; then echo "n/a"; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; fi
}

install_packages
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release -- ZUDelay_LV2 zu_lv2_timer zu_machine_probe >&2
install_bundle

declare -A runs   # "name|mode|block|round" -> the run's figure
declare -A steal  # round -> its steal in percent
declare -A probes # round -> each probe's slower reading of the two, "COMPUTE CACHE MEMORY"
declare -A slowdown # round -> the peers' slowdown in it (peers_slowdown)
fastest=""        # each probe's fastest reading in the sitting
quiet_rounds=() busy_rounds=()
for round in $(seq "$ROUNDS"); do
    round_start="$(cpu_ticks)"
    start_probes="$(probe)"
    for block in "${BLOCKS[@]}"; do
        for entry in "${PLUGINS[@]}"; do
            IFS='|' read -r name uri active <<<"$entry"
            for mode in defaults active; do
                run_start="$(cpu_ticks)"
                read -r ns blockMedian <<<"$(measure "$uri" "$mode" "$active" "$block")"
                runs["$name|$mode|$block|$round"]="$ns"
                echo "round $round, $block frames: $name, $mode: $ns ns/frame (median block $blockMedian," \
                     "steal $(steal_percent "$run_start" "$(cpu_ticks)") %)" >&2
            done
        done
    done
    steal[$round]="$(steal_percent "$round_start" "$(cpu_ticks)")"
    end_probes="$(probe)"
    probes[$round]="$(pick max "$start_probes" "$end_probes")"
    fastest="$(pick min "$(pick min "$start_probes" "$end_probes")" "$fastest")"
    echo "round $round: steal ${steal[$round]} % of CPU $CPU's time, probes (compute, cache, memory) ${probes[$round]} ns" >&2
done
for round in $(seq "$ROUNDS"); do
    slowdown[$round]="$(peers_slowdown "$round")"
    if is_busy "$round"; then busy_rounds+=("$round"); else quiet_rounds+=("$round"); fi
done

# The figures of the rounds the medians take: the quiet ones, or all when none was quiet.
counted_rounds=("${quiet_rounds[@]}")
[ "${#quiet_rounds[@]}" -gt 0 ] || counted_rounds=("${busy_rounds[@]}")
figures() { local r; for r in "${counted_rounds[@]}"; do echo "${runs["$1|$2|$3|$r"]}"; done; }

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), CPU: $(lscpu | sed -n 's/^Model name: *//p')"
echo "48 kHz, $RUN_SECONDS s of audio per run on CPU $CPU: the run calls' wall time per stereo frame (the clock's own share of each reading taken off), median of ${#counted_rounds[@]} of $ROUNDS rounds."
steals="" peers="" speeds=""
for round in $(seq "$ROUNDS"); do
    steals+="${steals:+, }round $round: ${steal[$round]} %"
    peers+="${peers:+, }round $round: ${slowdown[$round]}"
    speeds+="${speeds:+; }round $round: $(behind "$round")"
    is_busy "$round" && peers+=" (busy)"
done
echo "Steal time on CPU $CPU (busy above $BUSY_STEAL %): $steals."
echo "The peers' time over their fastest round's (busy above $((100 + BUSY_SLOWER)) %): $peers."
echo "Machine probes behind their fastest, compute, cache and memory (not used to flag a round): $speeds."
if [ "${#quiet_rounds[@]}" -eq 0 ]; then
    echo "BUSY: every round was taken in a busy spell; these tables are not a quiet machine's."
elif [ "${#busy_rounds[@]}" -gt 0 ]; then
    echo "The busy rounds (${busy_rounds[*]}) are left out of the tables, and recorded below them."
fi
echo "Ratio: the plug-in's time over ZU Delay's (above 1 is slower than ZU Delay)."
for block in "${BLOCKS[@]}"; do
    echo
    echo "$block-frame blocks:"
    echo
    echo "| plug-in | defaults, silence | active, noise | ratio, defaults | ratio, active |"
    echo "|---|---:|---:|---:|---:|"
    zuDefaults="$(figures "ZU Delay" defaults "$block" | median)"
    zuActive="$(figures "ZU Delay" active "$block" | median)"
    for entry in "${PLUGINS[@]}"; do
        IFS='|' read -r name _ _ <<<"$entry"
        defaults="$(figures "$name" defaults "$block" | median)"
        active="$(figures "$name" active "$block" | median)"
        echo "| $name | $defaults | $active | $(ratio "$defaults" "$zuDefaults") | $(ratio "$active" "$zuActive") |"
    done
done

# In a busy round, how much slower each plug-in ran than in the quiet rounds (their median).
if [ "${#busy_rounds[@]}" -gt 0 ] && [ "${#quiet_rounds[@]}" -gt 0 ]; then
    echo
    echo "Busy rounds: each run against the quiet rounds' median (above 1 is slower)."
    echo
    echo "| round | steal | peers' slowdown | probes behind | block | plug-in | defaults | active | slowdown, defaults | slowdown, active |"
    echo "|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|"
    for round in "${busy_rounds[@]}"; do
        behindness="$(behind "$round")"
        for block in "${BLOCKS[@]}"; do
            for entry in "${PLUGINS[@]}"; do
                IFS='|' read -r name _ _ <<<"$entry"
                defaults="${runs["$name|defaults|$block|$round"]}"
                active="${runs["$name|active|$block|$round"]}"
                echo "| $round | ${steal[$round]} % | ${slowdown[$round]} | $behindness | $block | $name | $defaults | $active |" \
                     "$(ratio "$defaults" "$(figures "$name" defaults "$block" | median)") |" \
                     "$(ratio "$active" "$(figures "$name" active "$block" | median)") |"
            done
        done
    done
fi

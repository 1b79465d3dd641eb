#!/usr/bin/env bash
# A generated library of songs in the shapes players' collections have (timing lists on one
# line, co-op and lift letters, keysounds, trailing comments, lone hold tails, .sm files
# with pump charts and with dance charts only), tried as a player would:
#   1. the game starts headless on it (the original tunes copied in beside it) and must list
#      every song that has a pump chart, and log every other one as left out;
#   2. the bot plays every pump chart of every song to its end (pellomira-chart simulate).
# Usage: bench/chart/shaped_library.sh BUILD_DIR [SONGS]   (default 300 songs)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [SONGS]}" && pwd)
songs=${2:-300}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/pellomira-shaped-XXXXXX)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config

channels=$work/sd/Pellomira/channels
"$build/bench/chart/write_library" shapes "$channels" "$songs" >"$work/songs.txt"
mkdir -p "$channels/OriginalTunes"
cp -r "$root"/content/packs/* "$channels/OriginalTunes/"
pump=$(grep -c '^pump ' "$work/songs.txt" || true)
others=$((songs - pump))
echo "songs written: $songs ($pump with pump charts, $others with other steps types only)"

milliseconds() { echo $(($(date +%s%N) / 1000000)); }
since() { local ms=$(($(milliseconds) - $1)); printf '%d.%03d s' $((ms / 1000)) $((ms % 1000)); }

start=$(milliseconds)
"$build/src/app/pellomira" --storage "$work/sd" --headless --fast --frames 900 >"$work/game.log" 2>&1 || true
ready=$(sed -n 's/^library: \([0-9]*\) songs in .* are ready$/\1/p' "$work/game.log")
left_out=$(grep -c 'has no pump-single or pump-double chart' "$work/game.log" || true)
echo "game: ${ready:-no} songs listed (7 of them the original tunes), $left_out left out with a log line" \
     "($(since "$start"))"
status=0
[ "${ready:-0}" -eq $((pump + 7)) ] && [ "$left_out" -eq "$others" ] || status=1

start=$(milliseconds)
mapfile -t files < <(sed -n 's/^pump //p' "$work/songs.txt")
charts=0 ended=0 perfect=0 other=0
for style in single double; do
  while IFS= read -r line; do
    charts=$((charts + 1))
    frames=$(sed -n 's/.*"frames":\([0-9]*\).*/\1/p' <<<"$line")
    [ -n "$frames" ] && [ "$frames" -lt 1296000 ] && ended=$((ended + 1))
    perfect=$((perfect + $(sed -n 's/.*"perfect":\([0-9]*\).*/\1/p' <<<"$line")))
    for kind in great good bad miss; do
      other=$((other + $(sed -n "s/.*\"$kind\":\([0-9]*\).*/\1/p" <<<"$line")))
    done
  done < <("$build/src/app/pellomira-chart" simulate "${files[@]}" --style "$style" --chart 0 --autoplay)
done
echo "bot: $ended of $charts charts played to their end ($(since "$start")):" \
     "$perfect Perfect, $other other judgements"
[ "$ended" -eq $((2 * pump)) ] || status=1
exit $status

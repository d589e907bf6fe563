#!/usr/bin/env bash
# Generates the small media files the tests play. Output: $1 (a folder).
#   av_10s.mkv   10 s, 320x240 test pattern at 24 fps, two audio tracks (eng, ger),
#                one subtitle track (eng), three chapters
#   audio_3s.ogg 3 s sine tone
#   audio_2s.ogg 2 s sine tone (the next entry of gapless play)
#   sidecar.srt  a subtitle file beside the clip
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/subs.srt" <<'SRT'
1
00:00:01,000 --> 00:00:03,000
First line

2
00:00:05,000 --> 00:00:07,000
Second line
SRT

cat > "$tmp/meta.txt" <<'META'
;FFMETADATA1
title=Zorvan test clip
[CHAPTER]
TIMEBASE=1/1000
START=0
END=3000
title=Opening
[CHAPTER]
TIMEBASE=1/1000
START=3000
END=7000
title=Middle
[CHAPTER]
TIMEBASE=1/1000
START=7000
END=10000
title=Ending
META

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

ff -f lavfi -i "testsrc2=size=320x240:rate=24:duration=10" \
   -f lavfi -i "sine=frequency=440:duration=10" \
   -f lavfi -i "sine=frequency=880:duration=10" \
   -i "$tmp/subs.srt" -i "$tmp/meta.txt" \
   -map 0:v -map 1:a -map 2:a -map 3:s -map_metadata 4 -map_chapters 4 \
   -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 24 \
   -c:a aac -b:a 64k -c:s srt \
   -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger -metadata:s:s:0 language=eng \
   "$out/av_10s.mkv"

ff -f lavfi -i "sine=frequency=523:duration=3" -c:a libvorbis "$out/audio_3s.ogg"

ff -f lavfi -i "sine=frequency=660:duration=2" -c:a libvorbis "$out/audio_2s.ogg"
cp "$tmp/subs.srt" "$out/sidecar.srt"

touch "$out/stamp"

#!/usr/bin/env bash
# Generates the small media files the tests play. Output: $1 (a folder).
#   av_10s.mkv   10 s, 320x240 test pattern at 24 fps, two audio tracks (eng, ger),
#                one subtitle track (eng), three chapters
#   audio_3s.ogg 3 s sine tone
#   audio_2s.ogg 2 s sine tone (the next entry of gapless play)
#   sidecar.srt  a subtitle file beside the clip
#   subs_flags.mkv 3 s, 160x120, one audio track (eng, default), three subtitle
#                tracks: eng "Full" (no flags), eng "Signs" (forced), fre (default)
#   sidecar.ass  an ASS subtitle file beside the clips
#   episode_40s.mkv 40 s, 160x120 at 24 fps, one audio track (eng), chapters
#                "Intro" (0-8 s) and "Credits" (34-40 s): an episode to play
#                through, seek near its end and roll into the next one
#   episode_40s.srt its subtitle sidecar
#   long_10min.mkv 10 min, 160x120 at 10 fps, no audio, chapters at 0, 200 and
#                400 s: a timeline long enough for held-key seeks
#   e2e_movie_60s.mkv 60 s, 640x360 test pattern (16:9, so its colour bars fill
#                a 16:9 window) at 24 fps, two audio tracks (eng, ger), one
#                subtitle track (eng): the film of the end-to-end suite
#   e2e_episode_12s.mkv 12 s, 640x360 at 24 fps, one audio track (eng): the
#                end-to-end suite's episodes, short enough to play to the end
#   e2e_live_60s.ts 60 s MPEG-TS, 640x360 at 25 fps, stereo: the end-to-end
#                suite's IPTV channel, served as a live stream
#   e2e_tone_440_30s.flac, e2e_tone_660_30s.flac, e2e_tone_880_30s.flac 30 s
#                mono sine tones: the end-to-end suite's album, long enough
#                for a walk through the music screens while it plays
#   tone_440_3s.flac, tone_660_3s.flac, tone_880_3s.flac 3 s mono sine tones
#                at 44.1 kHz: the music queue's tracks, played back to back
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

cat > "$tmp/long_meta.txt" <<'META'
;FFMETADATA1
title=Zorvan long clip
[CHAPTER]
TIMEBASE=1/1000
START=0
END=200000
title=One
[CHAPTER]
TIMEBASE=1/1000
START=200000
END=400000
title=Two
[CHAPTER]
TIMEBASE=1/1000
START=400000
END=600000
title=Three
META
ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=600" -i "$tmp/long_meta.txt" \
   -map 0:v -map_metadata 1 -map_chapters 1 \
   -c:v libx264 -preset ultrafast -crf 40 -pix_fmt yuv420p -g 10 \
   "$out/long_10min.mkv"

ff -f lavfi -i "sine=frequency=523:duration=3" -c:a libvorbis "$out/audio_3s.ogg"

ff -f lavfi -i "sine=frequency=660:duration=2" -c:a libvorbis "$out/audio_2s.ogg"
cp "$tmp/subs.srt" "$out/sidecar.srt"

ff -f lavfi -i "testsrc2=size=160x120:rate=12:duration=3" \
   -f lavfi -i "sine=frequency=440:duration=3" \
   -i "$tmp/subs.srt" -i "$tmp/subs.srt" -i "$tmp/subs.srt" \
   -map 0:v -map 1:a -map 2:s -map 3:s -map 4:s \
   -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 12 -c:a aac -b:a 32k -c:s srt \
   -metadata:s:a:0 language=eng -disposition:a:0 default \
   -metadata:s:s:0 language=eng -metadata:s:s:0 title=Full -disposition:s:0 0 \
   -metadata:s:s:1 language=eng -metadata:s:s:1 title=Signs -disposition:s:1 forced \
   -metadata:s:s:2 language=fre -disposition:s:2 default \
   "$out/subs_flags.mkv"

cat > "$out/sidecar.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,Erste Zeile
ASS

cat > "$tmp/episode_meta.txt" <<'META'
;FFMETADATA1
title=Zorvan test episode
[CHAPTER]
TIMEBASE=1/1000
START=0
END=8000
title=Intro
[CHAPTER]
TIMEBASE=1/1000
START=8000
END=34000
title=Episode
[CHAPTER]
TIMEBASE=1/1000
START=34000
END=40000
title=Credits
META

ff -f lavfi -i "testsrc2=size=160x120:rate=24:duration=40" \
   -f lavfi -i "sine=frequency=330:duration=40" \
   -i "$tmp/episode_meta.txt" \
   -map 0:v -map 1:a -map_metadata 2 -map_chapters 2 \
   -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 24 -c:a aac -b:a 32k \
   -metadata:s:a:0 language=eng \
   "$out/episode_40s.mkv"
cp "$tmp/subs.srt" "$out/episode_40s.srt"

ff -f lavfi -i "testsrc2=size=640x360:rate=24:duration=60" \
   -f lavfi -i "sine=frequency=440:duration=60" \
   -f lavfi -i "sine=frequency=880:duration=60" \
   -i "$tmp/subs.srt" \
   -map 0:v -map 1:a -map 2:a -map 3:s \
   -c:v libx264 -preset ultrafast -crf 30 -pix_fmt yuv420p -g 24 \
   -c:a aac -b:a 48k -c:s srt \
   -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger -metadata:s:s:0 language=eng \
   "$out/e2e_movie_60s.mkv"

ff -f lavfi -i "testsrc2=size=640x360:rate=24:duration=12" \
   -f lavfi -i "sine=frequency=330:duration=12" \
   -map 0:v -map 1:a \
   -c:v libx264 -preset ultrafast -crf 30 -pix_fmt yuv420p -g 24 -c:a aac -b:a 32k \
   -metadata:s:a:0 language=eng \
   "$out/e2e_episode_12s.mkv"

ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=60" \
   -f lavfi -i "sine=frequency=440:duration=60" \
   -map 0:v -map 1:a -ac 2 \
   -c:v libx264 -preset ultrafast -crf 32 -pix_fmt yuv420p -g 25 -c:a aac -b:a 32k \
   -f mpegts "$out/e2e_live_60s.ts"

for hz in 440 660 880; do
  ff -f lavfi -i "sine=frequency=$hz:duration=30:sample_rate=44100" -c:a flac "$out/e2e_tone_${hz}_30s.flac"
done

for hz in 440 660 880; do
  ff -f lavfi -i "sine=frequency=$hz:duration=3:sample_rate=44100" -c:a flac "$out/tone_${hz}_3s.flac"
done

touch "$out/stamp"

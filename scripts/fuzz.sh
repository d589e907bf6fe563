#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one in turn. Usage: scripts/fuzz.sh [seconds per target, default
# 60, or FUZZ_SECONDS]; FUZZ_TARGETS names a subset ("codec_fuzz plex_mapper_fuzz").
# The corpora grow under build/fuzz/corpus/<target>; crashing inputs land in
# build/fuzz/artifacts and make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
targets=${FUZZ_TARGETS:-codec_fuzz plex_mapper_fuzz jellyfin_mapper_fuzz iptv_readers_fuzz}

cmake --preset fuzz >/dev/null
# shellcheck disable=SC2086
cmake --build --preset fuzz -j "${JOBS:-3}" --target $targets

artifacts=build/fuzz/artifacts/
mkdir -p "$artifacts"
seed() { mkdir -p "build/fuzz/corpus/$1"; printf "$3" >"build/fuzz/corpus/$1/seed-$2"; }

# A few valid messages to start from: first byte 0 = message, 1 = method call, 2 = reply.
seed codec_fuzz int32 '\x00\x03\x05\x00\x00\x00'
seed codec_fuzz double-in-list '\x00\x0c\x01\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f'
seed codec_fuzz event-map '\x00\x0d\x02\x07\x04type\x07\x05event\x07\x04name\x07\x0bfile-loaded'
seed codec_fuzz typed-lists '\x00\x0c\x02\x09\x01\x00\x00\x01\x00\x00\x00\x0b\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f'
seed codec_fuzz call '\x01\x07\x07command\x0d\x01\x07\x04args\x0c\x02\x07\x08loadfile\x07\x01x'
seed codec_fuzz success '\x02\x00\x01'
seed codec_fuzz error '\x02\x01\x07\x0fNOT_INITIALIZED\x07\x16Player not initialized\x00'

# Small answers of the shapes the clients read.
seed plex_mapper_fuzz episode '{"MediaContainer":{"size":1,"Metadata":[{"ratingKey":"7","key":"/library/metadata/7","type":"episode","title":"E","grandparentTitle":"S","index":3,"parentIndex":1,"duration":1000,"thumb":"/t","Media":[{"id":1,"duration":1000,"videoResolution":"1080","Part":[{"id":2,"key":"/library/parts/2/f.mkv","Stream":[{"id":3,"streamType":1,"codec":"h264"},{"id":4,"streamType":3,"codec":"srt","key":"/library/streams/4"}]}]}],"Guid":[{"id":"imdb://tt1"}],"Role":[{"tag":"A"}]}]}}'
seed plex_mapper_fuzz sections '{"MediaContainer":{"Directory":[{"key":"1","type":"movie","title":"Movies","agent":"a","scanner":"s","language":"en","uuid":"u","updatedAt":1,"createdAt":1,"hidden":0}]}}'
seed plex_mapper_fuzz hubs '{"MediaContainer":{"Hub":[{"hubKey":"/hubs/1","key":"/hubs/1/items","title":"Recent","type":"movie","hubIdentifier":"home.recent","size":1,"more":true,"Metadata":[{"ratingKey":"1","key":"/library/metadata/1","type":"movie","title":"M"}]}]}}'
seed jellyfin_mapper_fuzz episode '\x00{"Items":[{"Id":"a1","Name":"E","Type":"Episode","SeriesName":"S","IndexNumber":3,"ParentIndexNumber":1,"RunTimeTicks":600000000,"ImageTags":{"Primary":"t"},"UserData":{"Played":false,"PlaybackPositionTicks":10},"MediaSources":[{"Id":"m","Container":"mkv","MediaStreams":[{"Type":"Video","Codec":"h264","Index":0},{"Type":"Subtitle","Codec":"srt","Index":2,"IsExternal":true,"DeliveryUrl":"/Videos/a1/m/Subtitles/2/Stream.srt"}]}]}],"TotalRecordCount":1}'
seed jellyfin_mapper_fuzz views '\x01{"Items":[{"Id":"v1","Name":"Movies","CollectionType":"movies","Type":"CollectionFolder"}]}'

# A guide and a playlist, each behind the byte that picks the chunk size.
seed iptv_readers_fuzz guide '\x03<?xml version="1.0"?><tv><channel id="a"><display-name>A &amp; B</display-name></channel><programme start="20240301120000 +0100" stop="20240301130000 +0100" channel="a"><title>X &nbsp;</title><desc><![CDATA[d]]></desc></programme></tv>'
seed iptv_readers_fuzz playlist '\x05#EXTM3U url-tvg="a.xml, b.xml"\r\n#EXTINF:-1 tvg-id="bbc1.uk" tvg-chno="7" group-title="Sports",BBC One\r\nhttp://tv.example/1.ts\n'

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for target in $targets; do
  echo "== $target: $seconds s"
  build/fuzz/bin/"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts$target-" \
    "build/fuzz/corpus/$target"
done

# fetch_pinned_npm <label> <tarball-url> <tarball-sha256> <license-dest> <member> <sha256> <dest> [<member> <sha256> <dest>]...
#
# Downloads an npm package tarball, checks it against its pinned SHA-256 and
# installs the named members (each checked against its own SHA-256) and the
# package's LICENSE. Runs once: when every destination exists with its pinned
# sum, nothing is fetched. A failed download or a sum that differs stops with
# an error. Sourced by the font fetchers (set -euo pipefail in the caller).

_sum_of() { sha256sum "$1" | cut -d' ' -f1; }

fetch_pinned_npm() {
  local label="$1" url="$2" tarball_sum="$3" license_dest="$4"
  shift 4
  local complete=1 i
  local -a members=("$@")
  [ -f "$license_dest" ] || complete=0
  for ((i = 0; i < ${#members[@]}; i += 3)); do
    local dest="${members[i + 2]}"
    if [ ! -f "$dest" ] || [ "$(_sum_of "$dest")" != "${members[i + 1]}" ]; then
      complete=0
    fi
  done
  [ "$complete" = 1 ] && return 0

  mkdir -p "$(dirname "$license_dest")"
  local work
  work="$(mktemp -d)"
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" RETURN

  echo "$label: downloading $url"
  if ! curl --fail --silent --show-error --location --proto '=https' --retry 3 \
      --output "$work/package.tgz" "$url"; then
    echo "$label: could not download $url" >&2
    return 1
  fi
  if [ "$(_sum_of "$work/package.tgz")" != "$tarball_sum" ]; then
    echo "$label: $url does not have the pinned SHA-256 $tarball_sum" >&2
    return 1
  fi
  local -a names=(package/LICENSE)
  for ((i = 0; i < ${#members[@]}; i += 3)); do
    names+=("${members[i]}")
  done
  tar -xzf "$work/package.tgz" -C "$work" "${names[@]}"
  for ((i = 0; i < ${#members[@]}; i += 3)); do
    if [ "$(_sum_of "$work/${members[i]}")" != "${members[i + 1]}" ]; then
      echo "$label: ${members[i]} does not have the pinned SHA-256 ${members[i + 1]}" >&2
      return 1
    fi
  done
  install -m 0644 "$work/package/LICENSE" "$license_dest"
  for ((i = 0; i < ${#members[@]}; i += 3)); do
    local dest="${members[i + 2]}"
    install -m 0644 "$work/${members[i]}" "$dest.partial"
    mv -f "$dest.partial" "$dest"
    echo "$label: $dest"
  done
}

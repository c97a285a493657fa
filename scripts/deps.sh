#!/usr/bin/env bash
# Installs what building, running and testing Tesserix needs on Debian 12.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
pkgs=(cmake g++ make ccache pkg-config
      libjpeg62-turbo-dev libjpeg-turbo-progs zlib1g-dev
      libspng-dev libwebp-dev libheif-dev libtiff-dev liblemon-dev
      qt6-base-dev libqt6svg6-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
      libgtest-dev googletest libbenchmark-dev libcli11-dev
      clang libclang-rt-14-dev
      xvfb xauth poppler-utils
      help2man gzip groff-base file dpkg-dev lintian
      desktop-file-utils appstream libxml2-utils shared-mime-info
      chromium chromium-driver python3-selenium)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
fi

# The web page's deep-zoom viewer, from the npm registry, unpacked once into
# third_party/ (never fetched by a build or by the programs).
# npm may come with a Node.js of its own; Debian's otherwise
if ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y npm
fi
viewer_version=6.1.1
viewer_dir=$(cd "$(dirname "$0")/.." && pwd)/third_party/openseadragon
if [ "$(cat "$viewer_dir/.version" 2>/dev/null)" != "$viewer_version" ]; then
  scratch=$(mktemp -d)
  (cd "$scratch" && npm pack --silent "openseadragon@$viewer_version" >/dev/null)
  rm -rf "$viewer_dir"
  mkdir -p "$viewer_dir"
  tar -xzf "$scratch"/openseadragon-"$viewer_version".tgz -C "$viewer_dir" --strip-components=1
  rm -rf "$scratch"
  [ -f "$viewer_dir/build/openseadragon/openseadragon.min.js" ] && [ -f "$viewer_dir/LICENSE.txt" ] || {
    echo "deps.sh: the openseadragon package lacks its viewer or licence" >&2
    exit 1
  }
  echo "$viewer_version" >"$viewer_dir/.version"
fi

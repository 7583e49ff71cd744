#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3 libssl-dev openssl zlib1g-dev libpcre2-dev
  libboost1.81-dev libcurl4-openssl-dev libicu-dev
  clang libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nodejs chromium
  # The browser tests' other engines: Firefox over WebDriver BiDi, WebKit
  # through WebKitWebDriver on a virtual X display, and WebKit as a phone:
  # WPE's WebDriver and its browser cog in a headless Wayland compositor.
  # Their npm drivers are in tests/browser/package.json, which the build installs.
  firefox-esr webkit2gtk-driver xvfb xauth
  wpewebkit-driver cog weston
  python3 python3-aiosmtpd
  python3-pil vorbis-tools lame fonts-dejavu-core fonts-lato
  procps ca-certificates
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's npm conflicts with Node.js builds that bundle their own npm.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

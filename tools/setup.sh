#!/usr/bin/env bash
# Installs what changetocon needs to build and test on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake pkg-config zlib1g-dev libdeflate-dev libcli11-dev nlohmann-json3-dev \
  scdoc dpkg-dev man-db jq zsh fish python3-jsonschema \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  qt6-base-dev qt6-translations-l10n libgl-dev fonts-wqy-microhei xvfb \
  clang libclang-rt-14-dev llvm clang-tidy >/dev/null

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# A no-op when all of them are present already.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # the sanitizer builds link with LLVM's linker: their test programs are hundreds of megabytes
  lld
  # the include-direction check (scripts/include-edges.py)
  python3
  # the format check (scripts/format-check.sh)
  clang-format
  # fuzz targets (scripts/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # foundation
  libssl-dev zlib1g-dev
  # traditional and simplified Chinese forms of chat text
  libicu-dev
  # user interface
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk fonts-dejavu-core
  qt6-translations-l10n
  # media engine
  libisal-dev libopencore-amrwb-dev libvo-amrwbenc-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libpostproc-dev libswresample-dev
  libx264-dev libasound2-dev libv4l-dev
  pulseaudio pulseaudio-utils libpulse-dev libasound2-plugins
  libfreetype-dev libfontconfig-dev
  # screen capture (X11 shared memory), input injection (XTest) and the private X server its tests start
  libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev xvfb
  # documents and pictures
  libjpeg62-turbo-dev libtiff-dev libgif-dev libpng-dev
  # document import: the office suite without its desktop parts (Draw for drawings and
  # diagrams), poppler's PDF tools; libtiff's own tools read the fax files in the tests
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui libreoffice-draw-nogui poppler-utils
  libtiff-tools
  # the office suite's jail (bubblewrap) and the tracer that its test watches the suite with
  bubblewrap strace
  # test fixtures (speech, sound measurement)
  espeak-ng sox
  # desktop integration: opening meeting links (xdg-open), checking the .desktop entries
  xdg-utils desktop-file-utils
  # the demo tried under a virtual display (scripts/demo-xvfb.sh): typing and screenshots
  xdotool x11-apps netpbm
  # reference implementations the audio benchmarks compare against
  libwebrtc-audio-processing-dev libsamplerate0-dev libspeexdsp-dev
)

# One query for all of them: a second run of the demo should start in seconds.
# (dpkg-query fails when one of them is unknown to it: those are simply missing.)
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true; } |
              awk '$NF == "installed" && $(NF-1) == "ok" { printf "%s ", $1 }')"
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"

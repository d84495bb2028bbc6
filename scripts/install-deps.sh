#!/usr/bin/env bash
# Installs the Debian packages Vondrel builds, tests and runs with (as root, or through sudo).
set -euo pipefail
packages=(
    cmake g++ make pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev libgl-dev
    libcurl4-openssl-dev
    libgtest-dev libbenchmark-dev
    libhwy-dev
    libfftw3-dev   # JUCE's FFT opens libfftw3f.so, a name only the -dev package installs
    clang-14 libclang-rt-14-dev
    xvfb xauth
    x11-apps x11-utils
    openbox   # the window manager some UI tests run the app under
    jackd2
)
sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling; the tests run their server without it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${packages[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# As root the missing ones are installed; otherwise the apt-get line is printed.
set -euo pipefail

# Without package lists apt-cache knows nothing; as root, fetch them first.
if [ "$(id -u)" -eq 0 ] && ! apt-cache show clang >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
fi

# The sanitizer and fuzzer runtimes of the distribution's clang: their own
# package libclang-rt-N-dev where they are split out (Debian 12, Ubuntu 24.04),
# otherwise part of libclang-common-N-dev (Ubuntu 22.04).
clang_runtime() {
  local major
  major="$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)"
  [ -n "$major" ] || major=14
  if apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
    echo "libclang-rt-$major-dev"
  else
    echo "libclang-common-$major-dev"
  fi
}

packages=(
  build-essential cmake ninja-build pkg-config
  clang "$(clang_runtime)"
  libode-dev libsdl2-dev libgl-dev libgl1-mesa-dri libx11-dev libxtst-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth gzip xdg-utils
  # installing and packaging: the Debian package's dependencies, the desktop
  # entry's and the AppStream metadata's checkers, the man pages' formatter
  dpkg-dev desktop-file-utils appstream groff-base
  # compiler cache: a rebuild of unchanged sources (a fresh clone included) is quick
  ccache
  # the track editor's POV-Ray scenes are checked by rendering them
  povray
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi

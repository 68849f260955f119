#!/usr/bin/env bash
# Installs what is missing, builds the game in release mode, generates the
# default data and starts the game: ./play.sh [game options]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DDUNERIG_TESTS=OFF -DDUNERIG_BENCH=OFF
exec "$here/build/release/game/dunerig" "$@"

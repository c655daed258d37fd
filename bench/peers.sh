#!/usr/bin/env bash
# Times lineshift-cli against its peers on the benchmark corpus: bench/peers.sh [CORPUS] [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-build/bench-corpus}
shift || true
exec /usr/bin/python3 bench/peers.py "$corpus" build/cli/lineshift-cli "$@"

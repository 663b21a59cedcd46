#!/usr/bin/env bash
# The README's first command: the demo assigns the export to the simulated
# card, applies it and reads the card back with the profile's values.
set -uo pipefail
cd "$(dirname "$0")/../.."
out=$(bash scripts/demo 2>&1) || { echo "$out"; echo "demo: Exit-Code $?"; exit 1; }
for expected in \
  "OK – Leise-7900XTX.xml geladen" \
  "  Profil: Leise-7900XTX.xml" \
  "  Eingestellt: Takt 500–2400 MHz · VRAM max 2500 MHz · Spannung max 1080 mV · Leistung -10 %"; do
  grep -qF -- "$expected" <<<"$out" || { echo "$out"; echo "demo: fehlt „$expected“"; exit 1; }
done
echo "demo: zugeordnet, geladen und zurückgelesen"

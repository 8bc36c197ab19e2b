#!/usr/bin/env bash
# The folders build on each other from the bottom: platform → app/base → the services
# (app/e2ee, app/relay) → app/core (AppState) → the interface. An include that points upward
# fails this check.
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2
failed=0
# folder, then the include prefixes it must not use
check() {
    local folder="$1" forbidden="$2"
    local found
    found=$(grep -rnE "#include \"(\.\./)*($forbidden)/" "$folder" --include=*.h --include=*.cpp)
    if [ -n "$found" ]; then
        echo "upward include in $folder:"
        echo "$found"
        failed=1
    fi
}
interface="calls|frame|messenger|conversation|onboarding|settings|media|details"
check platform "app|base|core|e2ee|relay|$interface"
check app/base "core|e2ee|relay|$interface"
check app/e2ee "core|$interface"
check app/relay "core|$interface"
check app/core "$interface"
# Relative includes must stay inside their own layer.
if grep -rnE '#include "\.\./\.\./' app/base app/e2ee app/relay app/core --include=*.h --include=*.cpp; then
    echo "includes climbing out of their layer (above)"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "layers: no upward include"
exit "$failed"

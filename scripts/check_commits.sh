#!/bin/bash
# Commit subjects from the first commit after BASE on: at most 72 characters, and no merge
# commit left with git's own "Merge branch ..." subject, which says nothing of what it brings.
# Earlier history is kept as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
base=e24032e3efa1b9c572c5c44651aa0576e1917868
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null 2>&1; then
    echo "check_commits: $base is not in this clone's history; subjects not checked"
    exit 0
fi
status=0
while IFS=$'\t' read -r hash subject; do
    if ((${#subject} > 72)); then
        echo "check_commits: ${hash:0:9}: subject is ${#subject} characters (at most 72): $subject"
        status=1
    fi
    if [[ $subject =~ ^Merge\ (branch|remote-tracking\ branch|commit)\  ]]; then
        echo "check_commits: ${hash:0:9}: merge subject does not say what it brings: $subject"
        status=1
    fi
done < <(git log --format=$'%H\t%s' "$base..HEAD")
exit $status

#!/usr/bin/env bash
# The launcher's main job, as a person would see it, in a sandbox below build/:
# a first run (the first-run question, the per-user installer, Orlanix with an
# argument), a plain run, and update checks. Dialogs are answered from a script
# unless --interactive is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$PWD/build/bin"
interactive=0
[ "${1:-}" = "--interactive" ] && interactive=1

box="$PWD/build/demo"
rm -rf "$box"
mkdir -p "$box"/{home/.config,state,docs,install/user,install/updates,run,tmp}
chmod 700 "$box/run" "$box/tmp"

export HOME="$box/home" XDG_CONFIG_HOME="$box/home/.config" XDG_STATE_HOME="$box/state"
export XDG_DOCUMENTS_DIR="$box/docs" XDG_RUNTIME_DIR="$box/run" TMPDIR="$box/tmp"
export BRENLOW_HKLM="$box/machine.db" BRENLOW_HKCU="$box/user.db"
export BRENLOW_DIALOG_LOG="$box/dialogs.jsonl"
: > "$BRENLOW_DIALOG_LOG"

install -m 755 "$bin/Orlanix.exe" "$box/install/Orlanix.exe"
install -m 755 "$bin/InstallUser.exe" "$box/install/user/InstallUser.exe"
install -m 755 "$bin/Update.exe" "$box/install/updates/Update.exe"
echo "Orlanix 3 update notes" > "$box/install/updates/notes.txt"
"$bin/reg" add 'HKLM\Software\Velmora\Orlanix' /v InstallDir_0 /t REG_SZ /d "$box/install" /f >/dev/null
"$bin/reg" add 'HKLM\Software\Velmora\Orlanix' /v Version /t REG_DWORD /d 3 /f >/dev/null

section() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# Runs the launcher; in unattended mode the given answers press the buttons.
run() {
    local answers=("$1"); shift
    local seen
    seen=$(wc -l < "$BRENLOW_DIALOG_LOG")
    echo "\$ brenlow $*"
    set +e
    if [ "$interactive" = 1 ]; then
        unset BRENLOW_DIALOG_ANSWERS
        "$bin/brenlow" "$@"
    else
        if [ -n "${answers[0]}" ]; then printf '%s\n' ${answers[0]} > "$box/answers.txt"; else : > "$box/answers.txt"; fi
        BRENLOW_DIALOG_ANSWERS="$box/answers.txt" "$bin/brenlow" "$@" </dev/null
    fi
    local rc=$?
    set -e
    tail -n +"$((seen + 1))" "$BRENLOW_DIALOG_LOG" | sed 's/^/  dialog: /'
    echo "  exit code: $rc"
}

section "First run: the first-run question, the per-user installer, Orlanix with an argument"
run "ok" -- /open "Quarterly Report.orx"
section "The user's settings the installer made"
"$bin/reg" query 'HKCU\Software\Velmora\Orlanix'

section "A plain run"
run "" 

section "brenlow -q: the check is due (first time) and the user answers Yes"
run "yes" -q
section "brenlow -q again: the user answered Yes today, so no check is due"
run "" -q
section "brenlow -q with an update interval of 0: due, the user answers No"
"$bin/reg" add 'HKLM\Software\Velmora\Orlanix\UpdateSettings' /v UpdateInterval /t REG_DWORD /d 0 /f >/dev/null
run "no" -q
section "brenlow -u while an update is under way: the updater signals, the launcher quits"
echo 300 > "$box/install/updates/pending-update"
run "" -u
sleep 0.5 # the updater, still running, finishes the update it announced
"$bin/reg" query 'HKLM\Software\Velmora\Orlanix\UpdateSettings' /s

logs="$box/state/Orlanix/Logs"
section "Orlanix's log files, moved into $logs"
ls -l "$logs"
section "The launcher's log file of the last run ($logs/Brenlow.txt)"
cat "$logs/Brenlow.txt"

#!/usr/bin/env bash
# The installed system as its users meet it. Checks the two Debian packages in
# the build directory with lintian and desktop-file-validate, and
# `cmake --install` into a staging directory; installs the packages with
# dpkg -i, creates two unprivileged users and runs the launcher as each of
# them (a first run answered OK, a plain run, -q with the machine hive
# read-only for them, a graphical dialog without a display), runs update
# checks as root, opens files through the desktop entry as the users, purges
# the packages and checks that the machine is as it was before.
#
# Installs packages and creates users: run it as root on a machine it may
# change (CI's disposable one). Usage: check-package.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

users=(brenlow-check1 brenlow-check2)
product='Software\Velmora\Orlanix'
install_dir=/opt/velmora/orlanix
failures=0

note() { printf '\n== %s\n' "$*"; }
pass() { printf '  ok: %s\n' "$*"; }
fail() {
    printf '  FAIL: %s\n' "$*"
    failures=$((failures + 1))
}
# expect DESCRIPTION COMMAND...: the command succeeds.
expect() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# expect_text DESCRIPTION FILE TEXT: the file holds the (fixed) text.
expect_text() {
    if grep -qF -- "$3" "$2" 2>/dev/null; then pass "$1"; else
        fail "$1: no \"$3\" in $2"
        sed 's/^/    | /' "$2" 2>/dev/null | tail -n 20
    fi
}
expect_no_text() {
    if grep -qF -- "$3" "$2" 2>/dev/null; then
        fail "$1: \"$3\" in $2"
        sed 's/^/    | /' "$2" | tail -n 20
    else pass "$1"; fi
}
expect_mode() {
    local mode
    mode=$(stat -c '%a %U' "$2" 2>/dev/null)
    if [ "$mode" = "$3" ]; then pass "$1 ($2 $mode)"; else fail "$1: $2 is '$mode', not '$3'"; fi
}

[ "$(id -u)" = 0 ] || {
    echo "check-package: run as root on a machine it may change (it installs packages and creates users)" >&2
    exit 2
}
# Whether dpkg has the package on the machine, in whatever state.
present() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)
    [ -n "$status" ] && [ "$status" != not-installed ]
}

for p in brenlow orlanix-sample; do
    if present "$p"; then
        echo "check-package: $p is installed here; the test installs and purges it itself" >&2
        exit 2
    fi
done
if [ -e /var/lib/brenlow ]; then
    echo "check-package: /var/lib/brenlow exists; purging the packages would remove it" >&2
    exit 2
fi
shopt -s nullglob
debs=("$build"/brenlow_*.deb "$build"/orlanix-sample_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 2 ] || {
    echo "check-package: expected one brenlow and one orlanix-sample package in $build (make package)" >&2
    exit 2
}

scratch=$(mktemp -d /tmp/brenlow-check-package.XXXXXX)
chmod 755 "$scratch"

# What the packages, the users and the runs may touch; the same after the
# test as before it. The caches that dpkg's triggers rebuild are not ours, nor
# what other programs do to the machine meanwhile.
machine_state() {
    find /usr/bin /usr/lib /usr/share/applications /usr/share/icons/hicolor /usr/share/man/man1 /usr/share/doc \
        /usr/share/lintian/overrides /opt /var/lib/brenlow -maxdepth 3 \
        -not -name 'mimeinfo.cache' -not -name 'icon-theme.cache' -printf '%p %m %u\n' 2>/dev/null | sort
    for u in "${users[@]}"; do
        ls -d "/home/$u" "/var/mail/$u" 2>/dev/null
        grep -h "^$u:" /etc/passwd /etc/group /etc/shadow /etc/gshadow
    done
    dpkg-query -W -f='${Package} ${Status}\n' brenlow orlanix-sample 2>/dev/null
}

remove_users() {
    for u in "${users[@]}"; do
        if id "$u" >/dev/null 2>&1; then userdel -r "$u" 2>/dev/null || userdel -r -f "$u"; fi
    done
}

cleanup() {
    remove_users
    for p in orlanix-sample brenlow; do
        if present "$p"; then dpkg --purge "$p" > /dev/null; fi
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Users left by an interrupted run would make the state before differ.
remove_users
machine_state > "$scratch/state-before"

note "The packages: lintian, the desktop entry"
for deb in "${debs[@]}"; do
    lintian --tag-display-limit 0 "$deb" > "$scratch/lintian.txt" 2>&1
    sed 's/^/    /' "$scratch/lintian.txt"
    if grep -q '^E:' "$scratch/lintian.txt"; then fail "lintian finds errors in $(basename "$deb")"; else
        pass "lintian finds no errors in $(basename "$deb")"
    fi
done
mkdir "$scratch/sample"
dpkg-deb -x "$build"/orlanix-sample_*.deb "$scratch/sample"
expect "desktop-file-validate accepts the desktop entry" \
    desktop-file-validate "$scratch/sample/usr/share/applications/velmora-orlanix.desktop"

note "cmake --install: the same layout below any prefix"
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr/local > "$scratch/install.out" 2>&1
staged=$scratch/destdir/usr/local
expect "the launcher and brenlow-reg in bin/" test -x "$staged/bin/brenlow" -a -x "$staged/bin/brenlow-reg"
expect "the hive directory at its fixed place" test -d "$scratch/destdir/var/lib/brenlow/registry"
expect "the sample at its fixed place" test -x "$scratch/destdir$install_dir/user/InstallUser.exe"
expect "the staged launcher finds dravel" bash -c "! ldd '$staged/bin/brenlow' | grep -q 'not found'"
env -i PATH=/usr/bin:/bin HOME="$scratch" TMPDIR="$scratch" BRENLOW_DIALOG=gui "$staged/bin/brenlow" --no-such-switch \
    > "$scratch/staged.out" 2>&1 < /dev/null
expect_text "the staged launcher finds its GTK module" "$scratch/staged.out" \
    "no graphical dialogs (GTK cannot open the display"
rm -rf "$scratch/destdir"

note "dpkg -i"
# An administrator's umask that keeps new files private must not keep the
# machine hive from the users (dpkg runs the scripts with a umask of its own).
expect "both packages install (umask 077)" bash -c 'umask 077 && dpkg -i "$@"' dpkg-i "${debs[@]}"
expect "orlanix-sample depends on brenlow" \
    bash -c "dpkg-query -W -f='\${Depends}' orlanix-sample | grep -q 'brenlow (= '"
for f in /usr/bin/brenlow /usr/bin/brenlow-reg /usr/share/man/man1/brenlow.1.gz /usr/share/man/man1/brenlow-reg.1.gz \
    $install_dir/Orlanix.exe $install_dir/user/InstallUser.exe $install_dir/updates/Update.exe \
    /usr/share/icons/hicolor/scalable/apps/velmora-orlanix.svg; do
    expect "installed: $f" test -f "$f"
done
modules=$(dpkg -L brenlow | grep -E '/lib/.*brenlow/lib(dravel|brenlow_gtk_dialogs|brenlow_icu_dates)\.so$' | wc -l)
expect "dravel and the two modules in the private library directory" test "$modules" = 3
expect "no plain reg on the PATH" test ! -e /usr/bin/reg
runpath=$(readelf -d /usr/bin/brenlow | grep -E 'RUNPATH|RPATH')
expect "the launcher's RUNPATH is relative to itself ($runpath)" \
    bash -c "[[ '$runpath' == *'[\$ORIGIN/'* && '$runpath' != *$(realpath "$build")* ]]"
expect "the launcher finds dravel" bash -c "! ldd /usr/bin/brenlow | grep -q 'not found'"
expect "no installed program looks for libraries in the working directory" \
    bash scripts/check-runpath.sh /usr/bin/brenlow /usr/bin/brenlow-reg \
    $(dpkg -L brenlow | grep '/lib/.*brenlow/.*\.so$') $install_dir/Orlanix.exe
expect_mode "the machine hive's directory" /var/lib/brenlow/registry "755 root"
expect_mode "the machine hive" /var/lib/brenlow/registry/machine.db "644 root"
brenlow-reg query "HKLM\\$product" > "$scratch/hklm.txt" 2>&1
expect_text "the installation is registered: InstallDir_0" "$scratch/hklm.txt" "InstallDir_0    REG_SZ    $install_dir"
expect_text "the installation is registered: Version" "$scratch/hklm.txt" "Version    REG_DWORD    0x"

# run_as USER LABEL ANSWERS ARGS...: the installed launcher as the user, from
# a login-like environment, the dialogs answered from ANSWERS (space-separated
# buttons) and logged; its output in $scratch/USER/LABEL.out, its exit code in
# $rc. The machine hive is read-only for the users by its file permissions.
# Root runs in a home of the test's, not its own. A run that waits for more
# than a minute is stopped and fails.
run_as() {
    local user=$1 label=$2 answers=$3
    shift 3
    local dir=$scratch/$user home as=()
    if [ "$user" = root ]; then home=$dir/home; else
        home=$(getent passwd "$user" | cut -d: -f6)
        as=(runuser -u "$user" --)
    fi
    if [ -n "$answers" ]; then printf '%s\n' $answers > "$dir/answers"; else : > "$dir/answers"; fi
    chmod 644 "$dir/answers"
    "${as[@]}" env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh PATH=/usr/bin:/bin \
        LANG=C.UTF-8 XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp" \
        BRENLOW_DIALOG_ANSWERS="$dir/answers" BRENLOW_DIALOG_LOG="$dir/dialogs.jsonl" \
        timeout 60 "$@" > "$dir/$label.out" 2>&1 < /dev/null
    rc=$?
}

# The directories a login would give the user, the test's own.
make_user_dirs() {
    local dir=$scratch/$1
    mkdir -p "$dir/run" "$dir/tmp"
    : > "$dir/dialogs.jsonl"
    chown -R "$1:" "$dir"
    chmod 700 "$dir/run" "$dir/tmp"
}

# reg_as USER ARGS...: brenlow-reg as the user; output in $scratch/USER/reg.out.
reg_as() {
    local user=$1
    shift
    local home
    home=$(getent passwd "$user" | cut -d: -f6)
    runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin brenlow-reg "$@" > "$scratch/$user/reg.out" 2>&1
}

for user in "${users[@]}"; do
    note "As $user"
    useradd --create-home --shell /bin/sh "$user" || fail "useradd $user"
    home=$(getent passwd "$user" | cut -d: -f6)
    logs=$home/.local/state/Orlanix/Logs
    dir=$scratch/$user
    make_user_dirs "$user"
    file="$home/Quarterly Report.orx"

    run_as "$user" first-run ok brenlow -- "$file"
    expect "first run: exit code 0 (was $rc)" test "$rc" = 0
    expect_text "first run: the first-run question, answered OK" "$dir/dialogs.jsonl" \
        '"buttons": ["ok", "cancel"], "answer": "ok"}'
    expect "first run: one dialog" test "$(wc -l < "$dir/dialogs.jsonl")" = 1
    expect_text "first run: the per-user installer ran" "$dir/first-run.out" "InstallUser: personal settings created"
    expect_text "first run: Orlanix started with the file" "$dir/first-run.out" "[1] $file"
    expect_text "first run: Orlanix says it cannot write its logs in the installation" \
        "$dir/first-run.out" "Orlanix: cannot write Orlanix.cgl in $install_dir"
    reg_as "$user" query "HKCU\\$product"
    expect_text "the user's hive names the logs directory" "$scratch/$user/reg.out" "LogsDir_0    REG_SZ    $logs"
    expect_text "the user's hive marks the per-user installation" "$scratch/$user/reg.out" "Version    REG_DWORD"
    expect_mode "the user's hive directory is the user's own" "$home/.config/brenlow/registry" "700 $user"
    # The log of the run that installed for the user stays where it began: in
    # the documents folder (here the home directory).
    expect_text "first run: the launcher's log in the documents folder" "$home/Brenlow.txt" \
        "Running $install_dir\\user\\InstallUser.exe"
    expect "no log files left in the installation" test ! -e "$install_dir/Orlanix.cgl" -a ! -e "$install_dir/Orlanix.txt"

    run_as "$user" plain "" brenlow
    expect "plain run: exit code 0 (was $rc)" test "$rc" = 0
    expect "plain run: no dialog" test "$(wc -l < "$dir/dialogs.jsonl")" = 1
    expect_text "plain run: Orlanix started" "$dir/plain.out" "Orlanix started with 0 argument(s)"
    expect_text "plain run: the launcher's log in the user's logs directory" "$logs/Brenlow.txt" "Logs dir: $logs\\"
    expect_text "plain run: the launcher's log records the start" "$logs/Brenlow.txt" "Running Orlanix.exe"

    reg_as "$user" add "HKLM\\$product\\UpdateSettings" /v LastUpdate /t REG_DWORD /d 1 /f
    expect_text "the machine hive is read-only for the user" "$scratch/$user/reg.out" "Access is denied"
    run_as "$user" update-run "" brenlow -q
    expect "-q: exit code 0 (was $rc)" test "$rc" = 0
    expect "-q: no question asked" test "$(wc -l < "$dir/dialogs.jsonl")" = 1
    expect_text "-q: Orlanix started" "$dir/update-run.out" "Orlanix started with 0 argument(s)"
    expect "nothing of $user's runs outside the test's directories" test ! -e "/tmp/brenlow-$(id -u "$user")"
    expect_text "-q: the launcher's log records the run" "$logs/Brenlow.txt" "Update & run"
    expect_no_text "-q: the updater did not run" "$logs/Brenlow.txt" "Update.exe"

    # A graphical dialog without a display falls back to the terminal and says
    # why: the module loaded (from the private directory), the display missing.
    run_as "$user" gui "" env -u BRENLOW_DIALOG_ANSWERS BRENLOW_DIALOG=gui brenlow --no-such-switch
    expect "a bad switch: exit code 1 (was $rc)" test "$rc" = 1
    expect_text "the GTK module loads" "$dir/gui.out" "no graphical dialogs (GTK cannot open the display"
done

note "Another user cannot read the first user's hive"
other_hive=$(getent passwd "${users[0]}" | cut -d: -f6)/.config/brenlow/registry/user.db
runuser -u "${users[1]}" -- env -i HOME=/nonexistent PATH=/usr/bin:/bin BRENLOW_HKCU="$other_hive" \
    brenlow-reg query "HKCU\\$product" > "$scratch/interfere.out" 2>&1
expect "brenlow-reg refuses ${users[1]} the hive of ${users[0]}" test $? -ne 0
expect_no_text "nothing of it shown" "$scratch/interfere.out" "LogsDir_0"

note "As root: brenlow -u"
# Root's own first run as well (OK to the first-run question), in a home of
# the test's: the check runs right after the per-user installation.
make_user_dirs root
mkdir "$scratch/root/home"
run_as root update ok brenlow -u
expect "-u: exit code 0 (was $rc)" test "$rc" = 0
expect_text "-u: the updater ran" "$scratch/root/update.out" "Update: checking for updates (interactive)"
expect_no_text "-u: Orlanix did not start" "$scratch/root/update.out" "Orlanix started"
expect_text "-u: the launcher's log records the updater's result" \
    "$scratch/root/home/Brenlow.txt" "Updater result 0"
brenlow-reg query "HKLM\\$product\\UpdateSettings" > "$scratch/root/settings.txt" 2>&1
today=$(($(date -u +%s) / 86400 + 25569))
expect_text "-u: the check is recorded in the machine hive" "$scratch/root/settings.txt" \
    "LastUpdate    REG_DWORD    $(printf '0x%x' "$today")"

note "As root: brenlow -q when a check is due, the modules from the private directory"
private_dir=$(dirname "$(dpkg -L brenlow | grep '/libdravel\.so$')")
brenlow-reg add "HKLM\\$product\\UpdateSettings" /v UpdateInterval /t REG_DWORD /d 0 /f > /dev/null
run_as root due no env LD_DEBUG=files brenlow -q
expect "-q: exit code 0 (was $rc)" test "$rc" = 0
expect_text "-q: the update question, answered No" "$scratch/root/dialogs.jsonl" '"buttons": ["yes", "no"], "answer": "no"}'
expect_text "-q: the date of the last check in long form, through the ICU module" "$scratch/root/due.out" \
    "file=$private_dir/libbrenlow_icu_dates.so [0];  dynamically loaded by brenlow"
expect_text "-q: Orlanix started after the answer" "$scratch/root/due.out" "Orlanix started with 0 argument(s)"

note "As root: the machine hive inspected with the sqlite3 shell, as administrators do"
sqlite3 /var/lib/brenlow/registry/machine.db 'PRAGMA integrity_check;' > "$scratch/root/sqlite.out" 2>&1
expect_text "sqlite3 finds the hive sound" "$scratch/root/sqlite.out" "ok"

# The command the desktop entry runs when a user opens the given files with
# it: its Exec line, %F replaced by the files; one word a NUL-ended line.
desktop_command() {
    local word
    for word in $(sed -n 's/^Exec=//p' /usr/share/applications/velmora-orlanix.desktop); do
        if [ "$word" = %F ]; then printf '%s\0' "$@"; else printf '%s\0' "$word"; fi
    done
}

note "The users again, after root's checks, settings and sqlite3: two files opened from the desktop"
for user in "${users[@]}"; do
    mapfile -d '' command < <(desktop_command "/home/$user/Quarterly Report.orx" "Notes.orx")
    run_as "$user" desktop "" "${command[@]}"
    expect "$user: exit code 0 (was $rc)" test "$rc" = 0
    expect_text "$user: Orlanix started with the first file" "$scratch/$user/desktop.out" \
        "[1] /home/$user/Quarterly Report.orx"
    expect_text "$user: and the second" "$scratch/$user/desktop.out" "[2] Notes.orx"
    expect "$user: no question asked (a due check needs the machine hive written)" \
        test "$(wc -l < "$scratch/$user/dialogs.jsonl")" = 2
done

note "dpkg --purge"
expect "orlanix-sample purges" dpkg --purge orlanix-sample
brenlow-reg query "HKLM\\$product" > "$scratch/purged.txt" 2>&1
expect "the installation keys are gone from the machine hive" test $? -ne 0
expect_no_text "no InstallDir_0 left" "$scratch/purged.txt" "InstallDir_0"
expect "nor the maker's key, left empty" bash -c "! brenlow-reg query 'HKLM\\Software\\Velmora' > /dev/null 2>&1"
expect "brenlow purges" dpkg --purge brenlow
expect "the programs are gone" test ! -e /usr/bin/brenlow -a ! -e /usr/bin/brenlow-reg -a ! -e $install_dir
expect "the machine hive is gone" test ! -e /var/lib/brenlow

remove_users
machine_state > "$scratch/state-after"
if diff -u "$scratch/state-before" "$scratch/state-after" > "$scratch/state.diff"; then
    pass "the machine is as before the test"
else
    fail "the machine is not as before the test:"
    sed 's/^/    /' "$scratch/state.diff" | head -n 40
fi

echo
if [ "$failures" -eq 0 ]; then echo "check-package: all passed"; else echo "check-package: $failures failed"; fi
[ "$failures" -eq 0 ]

#!/usr/bin/env python3
"""Kills the built programs before every change they make to the folder and
checks what the next start finds: every card there with its mark, the card
file sound, nothing of the interrupted run left behind.

    tests/sweeps/kill_sweep.py BUILD_BIN COMMAND [SYSCALL ...]

BUILD_BIN is the folder of the built plattero and plattero-restore (copy
them elsewhere first when the build may change during the sweep). COMMAND
is one of the long commands below; the syscalls default to every kind the
programs change the folder with. Each run is killed (strace's fault
injection, SIGKILL) at the n-th call of one syscall, for every n the command
makes; the interactive commands run in tmux and are typed as a user types
them, and the start after the kill is answered the same way. With
--full-disk the n-th and every later call fails with ENOSPC instead, as on
a disk that fills.

Needs python3, strace and tmux. A sweep takes minutes (every run starts the
program twice), so CI does not run it; the ctest kill tests cover the same
commands in-process (tests/cards/interrupted_marks_test.cpp, the kill tests
of tests/restore and tests/e2e/exchange_e2e_test.cpp).
"""
import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

SYSCALLS = ['write', 'pwrite64', 'ftruncate', 'rename', 'renameat2', 'link', 'linkat', 'unlink',
            'openat', 'fchmod', 'fsync']
SOCKET = 'plattero-kill-sweep'


def tmux(*args):
    return subprocess.run(['tmux', '-L', SOCKET, '-f', '/dev/null'] + list(args),
                          capture_output=True, text=True).stdout


def run_plattero(binary, folder, args, actions=(), prefix='', timeout=60):
    """Runs plattero in tmux, typing `actions` ((text on screen, keys) in
    order) and then answering every box until the program has ended; returns
    its exit status (None when it did not end)."""
    name = 's' + uuid.uuid4().hex[:8]
    status_file = os.path.join(tempfile.gettempdir(), name + '.rc')
    command = 'cd %s && TERM=xterm LANG=C.UTF-8 %s %s %s; echo $? > %s; sleep 60' % (
        folder, prefix, os.path.join(binary, 'plattero'), args, status_file)
    tmux('new-session', '-d', '-s', name, '-x', '80', '-y', '25', command)
    pending = list(actions)
    last, steady, since = None, 0, time.time()
    deadline = time.time() + timeout
    try:
        while time.time() < deadline:
            time.sleep(0.12)
            if os.path.exists(status_file) and open(status_file).read().strip():
                return int(open(status_file).read())
            screen = tmux('capture-pane', '-p', '-t', name)
            if screen != last:
                last, steady = screen, 0
                continue
            steady += 1
            if steady < 2:
                continue
            steady = 0
            if pending:
                if pending[0][0] in screen:
                    for key in pending.pop(0)[1]:
                        tmux('send-keys', '-t', name, key)
                        time.sleep(0.05)
                    last, since = None, time.time()
                    continue
                if time.time() - since < 8:
                    continue
                pending = []
            if 'Auf Wiedersehen' in screen or '[Taste]' in screen or ' OK ' in screen:
                tmux('send-keys', '-t', name, 'Enter')
            elif 'erste Karteikarte ein' in screen:
                tmux('send-keys', '-t', name, 'Escape')
            elif 'erneut erfassen' in screen:
                tmux('send-keys', '-t', name, 'N')
            elif 'Ja' in screen and 'Nein' in screen:
                tmux('send-keys', '-t', name, 'Enter')
            elif 'F1:Hilfe' in screen:
                tmux('send-keys', '-t', name, 'M-x')
            else:
                tmux('send-keys', '-t', name, 'Escape')
        return None
    finally:
        tmux('kill-session', '-t', name)
        if os.path.exists(status_file):
            os.unlink(status_file)


def cards(binary, folder, base):
    """Each card of the card file by key: (mark, artist)."""
    out = subprocess.run([os.path.join(binary, 'plattero'), '--export', 'csv', base], cwd=folder,
                         capture_output=True).stdout.decode(errors='replace')
    return {r['matchCode']: (r['mark'], r['artist']) for r in csv.DictReader(io.StringIO(out))}


def check_sound(binary, folder, base):
    r = subprocess.run([os.path.join(binary, 'plattero'), '--check', base], cwd=folder, capture_output=True)
    return None if r.returncode == 0 else 'check %s: %s' % (base, r.stdout.decode(errors='replace')[-300:])


def write_csv(path, rows):
    with open(path, 'w', newline='') as f:
        w = csv.writer(f, lineterminator='\r\n')
        w.writerow(['matchCode', 'artist', 'mark'])
        w.writerows(rows)


def make_card_file(binary, folder, base, rows):
    write_csv(os.path.join(folder, 'sweep.csv'), rows)
    subprocess.run([os.path.join(binary, 'plattero'), '--import', 'sweep.csv', base], cwd=folder,
                   capture_output=True, check=True)
    os.unlink(os.path.join(folder, 'sweep.csv'))


def entries(folder):
    return set(os.listdir(folder))


def trio_and_copies(*bases):
    return {b + e for b in bases for e in ('.DAT', '.MUS', '.TAG', '.DA~', '.MU~', '.TA~')} | {'PLATTERO.PRO'}


class Sweep:
    """One command: its folder as it is before, how it is run, what the
    folder must hold afterwards."""

    def __init__(self, binary):
        self.binary = binary
        self.pristine = tempfile.mkdtemp(prefix='plattero-sweep-')
        self.rows = [('KARTE%03d' % i, 'Interpret %d' % i, '*' if i % 3 == 0 else '') for i in range(30)]
        make_card_file(binary, self.pristine, 'KARTEI', self.rows)
        self.before = cards(binary, self.pristine, 'KARTEI')

    # The program and its input; for the interactive program, the keys.
    interactive = True
    args = 'KARTEI'
    actions = ()
    stdin = b''

    def command(self):
        return [os.path.join(self.binary, 'plattero')] + self.args.split()

    def restart(self, folder):
        status = run_plattero(self.binary, folder, 'KARTEI')
        return None if status == 0 else 'the start after the kill ended with %s' % status

    def check(self, folder):
        problem = self.restart(folder) or check_sound(self.binary, folder, 'KARTEI')
        if problem:
            return problem
        now = cards(self.binary, folder, 'KARTEI')
        if now != self.before:
            return 'cards changed: %s' % sorted(set(now.items()) ^ set(self.before.items()))[:4]
        left = entries(folder) - trio_and_copies('KARTEI')
        return 'left behind: %s' % sorted(left) if left else None


class Restore(Sweep):
    interactive = False
    stdin = b'KARTEI\n'

    def command(self):
        return [os.path.join(self.binary, 'plattero-restore')]

    def check(self, folder):
        # The restore program started again takes over.
        r = subprocess.run(self.command(), cwd=folder, input=self.stdin, capture_output=True)
        if r.returncode != 0:
            return 'restore again: %s' % r.stdout.decode(errors='replace')[-300:]
        if cards(self.binary, folder, 'KARTEI') != self.before:
            return 'cards changed'
        left = entries(folder) - trio_and_copies('KARTEI') - {'KARTEI.BAK'}
        return check_sound(self.binary, folder, 'KARTEI') or ('left behind: %s' % sorted(left) if left else None)


class Import(Sweep):
    interactive = False

    def __init__(self, binary):
        super().__init__(binary)
        self.arriving = {'NEU%d' % i: ('*' if i % 2 else '', 'Neu %d' % i) for i in range(10)}
        write_csv(os.path.join(self.pristine, 'neu.csv'), [(k, v[1], v[0]) for k, v in self.arriving.items()])

    def command(self):
        return [os.path.join(self.binary, 'plattero'), '--import', 'neu.csv', 'KARTEI']

    def check(self, folder):
        problem = self.restart(folder) or check_sound(self.binary, folder, 'KARTEI')
        if problem:
            return problem
        now = cards(self.binary, folder, 'KARTEI')
        for key, card in now.items():
            if self.before.get(key, self.arriving.get(key)) != card:
                return 'card %s is %s' % (key, card)
        if set(self.before) - set(now):
            return 'cards lost: %s' % sorted(set(self.before) - set(now))
        left = entries(folder) - trio_and_copies('KARTEI') - {'neu.csv'}
        return 'left behind: %s' % sorted(left) if left else None


class Merge(Sweep):
    actions = [('Mit einer [Taste]', ['Enter']), ('F1:Hilfe', ['Enter']), ('Exit         Alt-X', ['H']),
               ('*.MUS', ['Down', 'Down', 'Enter']), ('bernehmen?', ['J']), ('Karteikarten', ['Enter'])]

    def __init__(self, binary):
        super().__init__(binary)
        make_card_file(binary, self.pristine, 'OTHER',
                       [('OTHER%02d' % i, 'Anderer %d' % i, '*' if i % 2 else '') for i in range(10)] +
                       [('KARTE001', 'doppelt', '*')])
        self.other = cards(binary, self.pristine, 'OTHER')

    def check(self, folder):
        problem = self.restart(folder) or check_sound(self.binary, folder, 'KARTEI')
        if problem:
            return problem
        now = cards(self.binary, folder, 'KARTEI')
        for key, card in now.items():
            if self.before.get(key, self.other.get(key)) != card:
                return 'card %s is %s' % (key, card)
        if set(self.before) - set(now):
            return 'cards lost'
        if cards(self.binary, folder, 'OTHER') != self.other:
            return 'the other card file changed'
        left = entries(folder) - trio_and_copies('KARTEI') - {'OTHER.DAT', 'OTHER.MUS', 'OTHER.TAG'}
        return 'left behind: %s' % sorted(left) if left else None


class WriteMarked(Sweep):
    actions = [('Mit einer [Taste]', ['Enter']), ('F1:Hilfe', ['M']), ('markierte -> Datei', ['D']),
               ('Name der Zieldatei', ['neue', 'Enter'])]

    def check(self, folder):
        problem = self.restart(folder) or check_sound(self.binary, folder, 'KARTEI')
        if problem:
            return problem
        if cards(self.binary, folder, 'KARTEI') != self.before:
            return 'cards changed'
        if os.path.exists(os.path.join(folder, 'NEUE.MUS')):
            if not os.path.exists(os.path.join(folder, 'NEUE.TAG')):
                return 'the new card file has no mark file'
            wanted = {k: ('', v[1]) for k, v in self.before.items() if v[0] == '*'}
            if cards(self.binary, folder, 'NEUE') != wanted:
                return 'the new card file is not whole'
        left = entries(folder) - trio_and_copies('KARTEI', 'NEUE')
        return 'left behind: %s' % sorted(left) if left else None


class Rename(Sweep):
    args = ''
    actions = [('Mit einer [Taste]', ['Enter']), ('F1:Hilfe', ['Enter']), ('Exit         Alt-X', ['U']),
               ('Neuer Name', ['neu', 'Enter']), ('umbenennen?', ['J'])]

    def __init__(self, binary):
        super().__init__(binary)
        with open(os.path.join(self.pristine, 'PLATTERO.PRO'), 'w') as f:
            f.write('.WORKFILE: KARTEI\r\n')

    def check(self, folder):
        # The start opens what the profile names: the renamed card file once
        # the rename had ended, never an empty new one under the old name.
        status = run_plattero(self.binary, folder, '')
        if status != 0:
            return 'the start after the kill ended with %s' % status
        if all(os.path.exists(os.path.join(folder, b + '.MUS')) for b in ('KARTEI', 'NEUTEI')):
            return 'a card file under both names'
        holding = [b for b in ('KARTEI', 'NEUTEI') if cards(self.binary, folder, b)]
        if len(holding) != 1:
            return 'cards under %s' % holding
        if cards(self.binary, folder, holding[0]) != self.before:
            return 'cards changed'
        left = entries(folder) - trio_and_copies('KARTEI', 'NEUTEI')
        return check_sound(self.binary, folder, holding[0]) or ('left behind: %s' % sorted(left) if left else None)


class StartAfterKill(Sweep):
    def __init__(self, binary):
        super().__init__(binary)
        with open(os.path.join(self.pristine, 'KARTEI.LCK'), 'w') as f:
            f.write('4711\n')


class MarkByWord(Sweep):
    actions = [('Mit einer [Taste]', ['Enter']), ('F1:Hilfe', ['M']), ('markierte -> Datei', ['I']),
               ('Suchwort im MatchCode', ['KARTE01', 'Enter'])]

    def check(self, folder):
        problem = self.restart(folder) or check_sound(self.binary, folder, 'KARTEI')
        if problem:
            return problem
        now = cards(self.binary, folder, 'KARTEI')
        if set(now) != set(self.before):
            return 'cards lost'
        changed = [k for k in now if now[k] != self.before[k] and not (k.startswith('KARTE01') and now[k][0] == '*')]
        left = entries(folder) - trio_and_copies('KARTEI')
        return 'marks changed: %s' % changed if changed else ('left behind: %s' % sorted(left) if left else None)


COMMANDS = {'restore': Restore, 'import': Import, 'merge': Merge, 'write-marked': WriteMarked,
            'rename': Rename, 'start-after-kill': StartAfterKill, 'mark-by-word': MarkByWord}


def main():
    full_disk = '--full-disk' in sys.argv
    argv = [a for a in sys.argv[1:] if a != '--full-disk']
    if len(argv) < 2 or argv[1] not in COMMANDS:
        print(__doc__)
        print('commands:', ', '.join(COMMANDS))
        return 2
    binary = os.path.abspath(argv[0])
    sweep = COMMANDS[argv[1]](binary)
    work = sweep.pristine + '-run'
    fault = 'error=ENOSPC:when=%d+' if full_disk else 'signal=KILL:when=%d'
    runs = failures = 0
    for syscall in argv[2:] or SYSCALLS:
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(sweep.pristine, work, symlinks=True)
        log = work + '.strace'
        trace = 'strace -f -qq -o %s -e trace=%s' % (log, syscall)
        if sweep.interactive:
            run_plattero(binary, work, sweep.args, sweep.actions, prefix=trace)
        else:
            subprocess.run(trace.split() + sweep.command(), cwd=work, input=sweep.stdin, capture_output=True)
        calls = sum(1 for line in open(log) if re.search(r'(^|\s)%s\(' % syscall, line))
        os.unlink(log)
        for n in range(1, calls + 1):
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(sweep.pristine, work, symlinks=True)
            inject = 'strace -f -qq -o /dev/null -e trace=%s -e inject=%s:%s' % (syscall, syscall, fault % n)
            if sweep.interactive:
                run_plattero(binary, work, sweep.args, sweep.actions, prefix=inject)
            else:
                subprocess.run(inject.split() + sweep.command(), cwd=work, input=sweep.stdin, capture_output=True)
            runs += 1
            problem = sweep.check(work)
            if problem:
                failures += 1
                kept = '%s-%s-%d' % (work, syscall, n)
                shutil.rmtree(kept, ignore_errors=True)
                shutil.copytree(work, kept, symlinks=True)
                print('FAIL %s #%d: %s (the folder after it: %s)' % (syscall, n, problem, kept), flush=True)
        print('%s: %d calls' % (syscall, calls), flush=True)
    print('%s: %d runs, %d failures' % (argv[1], runs, failures))
    shutil.rmtree(work, ignore_errors=True)
    if not failures:
        shutil.rmtree(sweep.pristine, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

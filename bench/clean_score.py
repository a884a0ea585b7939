#!/usr/bin/env python3
"""Scoring of the cleaning measure (standard library only; bench/clean_measure.sh drives it).

The labelled set, tests/data/clean/labelled.tsv, holds one case a line:
kind TAB input line TAB expected address (empty for garbage), kind one of valid, display,
typo, garbage. Fields are split at tabs only: blanks and quotes belong to the input.

  clean_score.py inputs LABELLED OUT
      checks the set and writes its input lines, one a line, to OUT.
  clean_score.py correct-input INPUTS OUT
      writes INPUTS with a marker line after every line, so that the address correction's
      two outputs can be matched back to the lines they came from.
  clean_score.py score LABELLED [--mailcheck NAME=OUT]... [--correct NAME=MATCH,REJECT]...
                                [--clean NAME=CLEAN,REJECTED,AUDIT]... [--details DIR]
      prints one table, and with --details writes every case a tool got wrong to DIR.

What each tool gives for a line:
  mailcheck   a suggested address or none; it takes no address out of a line and rejects
              nothing, so a line it leaves alone stays as typed, and a suggestion counts by
              its domain (a typo is fixed when the suggested domain is the right one).
  correct     the repaired line, in MATCH (accepted) or REJECT.
  clean       the address in CLEAN (accepted) or the line in REJECTED; the audit's line
              numbers tell which lines were rejected.
"""
import argparse
import csv
import os
import re
import sys
import urllib.parse

KINDS = ('valid', 'display', 'typo', 'garbage')
SENTINEL = 'qmsentinel{}@sentinel.com'


def fail(message):
    sys.exit(f'clean_score.py: {message}')


def read_lines(path):
    """The lines of a file as text (undecodable bytes kept as surrogates), line ends and CR dropped."""
    with open(path, 'rb') as f:
        data = f.read()
    text = data.decode('utf-8', 'surrogateescape')
    lines = text.split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    return [line[:-1] if line.endswith('\r') else line for line in lines]


def load_labelled(path):
    cases = []
    seen = set()
    for number, line in enumerate(read_lines(path), 1):
        fields = line.split('\t')
        if len(fields) != 3:
            fail(f'{path}:{number}: {len(fields)} fields, expected kind, input and expected address')
        kind, text, expected = fields
        if kind not in KINDS:
            fail(f'{path}:{number}: unknown kind {kind!r}')
        if (kind == 'garbage') != (expected == ''):
            fail(f'{path}:{number}: a {kind} case ' + ('needs no address' if kind == 'garbage' else 'needs one'))
        if expected and (expected.count('@') != 1 or expected != expected.lower()):
            fail(f'{path}:{number}: expected address {expected!r} is not one lower-case address')
        if kind == 'valid' and text.lower() != expected:
            fail(f'{path}:{number}: a valid line must be its address, letter case aside')
        if text in seen:
            fail(f'{path}:{number}: input {text!r} appears twice')
        seen.add(text)
        cases.append((kind, text, expected))
    if not cases:
        fail(f'{path}: no cases')
    return cases


def typed_domain(text):
    """The domain as typed in a line (after its last "@"), lower-cased, or ''."""
    m = re.search(r'@([^\s<>"\'(),;@]*)[^@]*$', text)
    return m.group(1).rstrip('.').lower() if m else ''


# ------------------------------------------------------------------ reading each tool's results
# A result is (accepted, output): accepted is True, False, or None for a tool that does not
# screen; output is the address given, or None when the tool left the line alone.

def results_mailcheck(path, cases):
    lines = read_lines(path)
    if len(lines) != len(cases):
        fail(f'{path}: {len(lines)} lines for {len(cases)} cases')
    results = []
    for line, (_, text, _) in zip(lines, cases):
        typed, _, suggestion = line.rpartition('\t')
        if typed != text:
            fail(f'{path}: line {typed!r} does not match case {text!r}')
        results.append((None, suggestion.lower() if suggestion else None))
    return results


def results_correct(match_path, reject_path, cases):
    match = read_lines(match_path)
    reject = read_lines(reject_path)
    results = []
    at = 0
    rejected = iter(reject)
    for i in range(len(cases)):
        marker = SENTINEL.format(i)
        between = []
        while at < len(match) and match[at] != marker:
            between.append(match[at])
            at += 1
        if at == len(match):
            fail(f'{match_path}: marker {marker} missing')
        at += 1
        if len(between) > 1:
            fail(f'{match_path}: {len(between)} lines written for case {i + 1}')
        if between:
            results.append((True, between[0]))
        else:
            out = next(rejected, None)
            if out is None:
                fail(f'{reject_path}: fewer lines than rejected cases')
            results.append((False, out))
    if next(rejected, None) is not None:
        fail(f'{reject_path}: more lines than rejected cases')
    return results


def results_clean(clean_path, rejected_path, audit_path, cases):
    clean = read_lines(clean_path)
    with open(audit_path, 'rb') as f:
        rows = list(csv.reader(f.read().decode('utf-8', 'surrogateescape').splitlines(True)))
    if not rows or [c.strip() for c in rows[0]] != ['line', 'before', 'after', 'action', 'reason']:
        fail(f'{audit_path}: header is not line,before,after,action,reason')
    rejected = set()
    changed = {}
    for row in rows[1:]:
        if len(row) != 5:
            fail(f'{audit_path}: row {row!r} has {len(row)} fields')
        number, before, after, action = int(row[0]), row[1], row[2], row[3]
        if not 1 <= number <= len(cases):
            fail(f'{audit_path}: line {number} out of range')
        if before != cases[number - 1][1]:
            fail(f'{audit_path}: line {number} reads {before!r}, the input has {cases[number - 1][1]!r}')
        if action == 'rejected':
            rejected.add(number)
        elif action == 'changed':
            changed[number] = after
        else:
            fail(f'{audit_path}: unknown action {action!r}')
    # A line of several addresses writes each on a line of its own; the audit's "after" has them
    # with a blank between.
    written = sum(len(changed[n].split(' ')) if n in changed else 1 for n in range(1, len(cases) + 1) if n not in rejected)
    if len(clean) != written:
        fail(f'{clean_path}: {len(clean)} addresses for {written} written by the lines not rejected')
    if len(read_lines(rejected_path)) != len(rejected):
        fail(f'{rejected_path}: not one line for each rejected line of the audit')
    results = []
    it = iter(clean)
    for number in range(1, len(cases) + 1):
        if number in rejected:
            results.append((False, None))
            continue
        out = ' '.join(next(it) for _ in changed.get(number, 'x').split(' '))
        if number in changed and changed[number] != out:
            print(f'clean_score.py: warning: {audit_path}: line {number} says it wrote {changed[number]!r}, '
                  f'{clean_path} has {out!r}', file=sys.stderr)
        results.append((True, out))
    return results


# ------------------------------------------------------------------ scoring

def outcome(kind, text, expected, result):
    """One word for what a tool did with a case; the table counts these."""
    accepted, out = result
    if accepted is None:
        # A suggester, judged on the domain it suggests: it takes no address out of a line, so
        # what stands before the domain is the line as typed (URL-encoded by mailcheck).
        if out is None:
            return {'valid': 'kept', 'display': 'n/a', 'typo': 'missed', 'garbage': 'left'}[kind]
        if kind == 'garbage':
            return 'suggested'
        if kind == 'valid':
            return 'changed'
        domain = urllib.parse.unquote(out.rpartition('@')[2]).strip()
        if domain == expected.rpartition('@')[2]:
            return 'fixed' if kind == 'typo' else 'right'
        return 'wrong'
    if kind == 'garbage':
        return 'accepted' if accepted else 'rejected'
    if not accepted:
        return 'rejected'
    if out == expected:
        return {'valid': 'kept', 'display': 'right', 'typo': 'fixed'}[kind]
    if kind == 'valid':
        return 'changed'
    if kind == 'typo' and typed_domain(out) == typed_domain(text):
        return 'unfixed'  # accepted with the typo left in
    return 'wrong'


def table(cases, tools):
    n = {k: sum(1 for c in cases if c[0] == k) for k in KINDS}
    head = ['tool', f'valid kept (of {n["valid"]})', 'valid changed', 'valid rejected',
            f'display right (of {n["display"]})', f'typos fixed (of {n["typo"]})', 'typos missed',
            'wrong fixes', f'garbage accepted (of {n["garbage"]})']
    rows = []
    notes = []
    for name, results in tools:
        count = {}
        for (kind, text, expected), result in zip(cases, results):
            key = (kind, outcome(kind, text, expected, result))
            count[key] = count.get(key, 0) + 1
        c = lambda kind, *words: sum(count.get((kind, w), 0) for w in words)
        suggester = results and results[0][0] is None
        wrong = c('valid', 'changed') + c('display', 'wrong') + c('typo', 'wrong')
        if suggester:
            rows.append([name, c('valid', 'kept'), c('valid', 'changed'), '—', '—', c('typo', 'fixed'),
                         c('typo', 'missed'), wrong, '—'])
            notes.append(f'{name}: typos given a wrong domain {c("typo", "wrong")}; display lines given '
                         f'another domain {c("display", "wrong")}; garbage lines given a suggestion '
                         f'{c("garbage", "suggested")}.')
        else:
            rows.append([name, c('valid', 'kept'), c('valid', 'changed'), c('valid', 'rejected'),
                         c('display', 'right'), c('typo', 'fixed'),
                         c('typo', 'rejected', 'unfixed'), wrong, c('garbage', 'accepted')])
            notes.append(f'{name}: typos given a wrong address {c("typo", "wrong")}, rejected '
                         f'{c("typo", "rejected")}, accepted with the typo left in {c("typo", "unfixed")}; '
                         f'display lines given a wrong address {c("display", "wrong")}, rejected '
                         f'{c("display", "rejected")}.')
    out = ['| ' + ' | '.join(head) + ' |', '|' + '---|' * len(head)]
    out += ['| ' + ' | '.join(str(v) for v in row) + ' |' for row in rows]
    return '\n'.join(out), notes


def write_details(directory, name, cases, results):
    os.makedirs(directory, exist_ok=True)
    slug = re.sub(r'[^a-z0-9]+', '-', name.lower()).strip('-')
    path = os.path.join(directory, f'{slug}.tsv')
    good = {'valid': {'kept'}, 'display': {'right', 'n/a'}, 'typo': {'fixed'}, 'garbage': {'rejected', 'left'}}
    with open(path, 'w', encoding='utf-8', errors='surrogateescape', newline='\n') as f:
        f.write('kind\toutcome\tinput\texpected\tgot\n')
        for (kind, text, expected), result in zip(cases, results):
            what = outcome(kind, text, expected, result)
            if what in good[kind]:
                continue
            got = result[1] if result[1] is not None else ''
            f.write(f'{kind}\t{what}\t{text}\t{expected}\t{got}\n')
    return path


def split_tool_argument(argument, parts):
    name, sep, files = argument.partition('=')
    paths = files.split(',')
    if not sep or not name or len(paths) != parts:
        fail(f'bad tool argument {argument!r}')
    return name, paths


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='command', required=True)
    p = sub.add_parser('inputs')
    p.add_argument('labelled')
    p.add_argument('out')
    p = sub.add_parser('correct-input')
    p.add_argument('inputs')
    p.add_argument('out')
    p = sub.add_parser('score')
    p.add_argument('labelled')
    p.add_argument('--mailcheck', action='append', default=[])
    p.add_argument('--correct', action='append', default=[])
    p.add_argument('--clean', action='append', default=[])
    p.add_argument('--details')
    args = parser.parse_args()

    if args.command == 'inputs':
        cases = load_labelled(args.labelled)
        with open(args.out, 'w', encoding='utf-8', newline='\n') as f:
            f.writelines(text + '\n' for _, text, _ in cases)
        counts = ', '.join(f'{sum(1 for c in cases if c[0] == k)} {k}' for k in KINDS)
        print(f'{len(cases)} cases: {counts}')
        return
    if args.command == 'correct-input':
        with open(args.out, 'w', encoding='utf-8', errors='surrogateescape', newline='\n') as f:
            for i, line in enumerate(read_lines(args.inputs)):
                f.write(f'{line}\n{SENTINEL.format(i)}\n')
        return

    cases = load_labelled(args.labelled)
    tools = []
    for argument in args.mailcheck:
        name, (path,) = split_tool_argument(argument, 1)
        tools.append((name, results_mailcheck(path, cases)))
    for argument in args.correct:
        name, (match, reject) = split_tool_argument(argument, 2)
        tools.append((name, results_correct(match, reject, cases)))
    for argument in args.clean:
        name, (clean, rejected, audit) = split_tool_argument(argument, 3)
        tools.append((name, results_clean(clean, rejected, audit, cases)))
    if not tools:
        fail('no tool results to score')
    text, notes = table(cases, tools)
    print(text)
    print()
    for note in notes:
        print(note)
    if args.details:
        print()
        for name, results in tools:
            print(f'{name}: the cases it got wrong are in {write_details(args.details, name, cases, results)}')


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Scoring of the outside sets (bench/outside_measure.sh drives it; standard library only).

  outside_score.py inputs SET... OUT
      writes the input lines of the sets (tests/data/outside/*.tsv: group, line, expected
      address or '', source) to OUT, one a line.
  outside_score.py score SET... [--mailcheck NAME=OUT]... [--correct NAME=MATCH,REJECT]...
                               [--clean NAME=CLEAN,REJECTED,AUDIT]...
      prints a table per group: how many lines each tool kept as they were (letter case
      aside), changed into the address they name (a right repair), rejected, and changed into
      anything else or kept though they name no address (wrong).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clean_score  # noqa: E402  the readers of each tool's results


def load(paths):
    cases = []
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0]
        for number, line in enumerate(clean_score.read_lines(path), 1):
            fields = line.split('\t')
            if len(fields) != 4:
                clean_score.fail(f'{path}:{number}: {len(fields)} fields, expected group, line, expected, source')
            group, text, expected, _ = fields
            cases.append((f'{name}: {group}', text, expected))
    return cases


def outcome(text, expected, result):
    accepted, out = result
    if accepted is False:
        return 'rejected'
    if out is None or out.lower() == text.lower():
        # Left as it is. A suggester leaves alone what it has nothing to say about; a cleaner
        # that keeps a line as its address is wrong when the line names none or more than it.
        return 'kept' if accepted is None or expected == text.lower() else 'wrong'
    return 'changed' if out.lower() == expected else 'wrong'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('command', choices=('inputs', 'score'))
    parser.add_argument('paths', nargs='+')
    parser.add_argument('--mailcheck', action='append', default=[])
    parser.add_argument('--correct', action='append', default=[])
    parser.add_argument('--clean', action='append', default=[])
    args = parser.parse_args()
    if args.command == 'inputs':
        cases = load(args.paths[:-1])
        with open(args.paths[-1], 'w', encoding='utf-8', newline='\n') as f:
            for _, text, _ in cases:
                f.write(text + '\n')
        print(f'{len(cases)} lines')
        return
    cases = load(args.paths)
    tools = []
    for given in args.mailcheck:
        name, path = given.split('=', 1)
        tools.append((name, clean_score.results_mailcheck(path, cases)))
    for given in args.correct:
        name, paths = given.split('=', 1)
        tools.append((name, clean_score.results_correct(*paths.split(','), cases)))
    for given in args.clean:
        name, paths = given.split('=', 1)
        tools.append((name, clean_score.results_clean(*paths.split(','), cases)))
    groups = list(dict.fromkeys(group for group, _, _ in cases))
    for group in groups:
        members = [i for i, case in enumerate(cases) if case[0] == group]
        print(f'\n{group} ({len(members)} lines)\n')
        print('| tool | kept | changed right | rejected | wrong |')
        print('|---|---|---|---|---|')
        for name, results in tools:
            counts = {'kept': 0, 'changed': 0, 'rejected': 0, 'wrong': 0}
            for i in members:
                counts[outcome(cases[i][1], cases[i][2], results[i])] += 1
            print(f"| {name} | {counts['kept']} | {counts['changed']} | {counts['rejected']} | {counts['wrong']} |")


if __name__ == '__main__':
    main()

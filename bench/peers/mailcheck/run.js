#!/usr/bin/env node
// The typo suggester mailcheck over a list: reads lines from standard input, one case a line,
// and prints for each the line, a tab and mailcheck's suggested address, or nothing after the
// tab when it suggests none. It calls Mailcheck.run as a sign-up form would, on the line as read.
//
//   node run.js --prefix DIR [--domains FILE]
//
// --prefix DIR   where `npm ci --prefix DIR` installed mailcheck (DIR/node_modules/mailcheck);
//                bench/clean_measure.sh does that from package.json and package-lock.json here.
// --domains FILE replace mailcheck's own list of whole domains by the domains of FILE, one a line
//                (blank lines and lines beginning with "#" skipped); its second-level and top-level
//                lists stay its own. Without it mailcheck runs with all its default lists.
'use strict';

const fs = require('fs');
const path = require('path');

function usage(message) {
    process.stderr.write(`run.js: ${message}\nusage: node run.js --prefix DIR [--domains FILE]\n`);
    process.exit(2);
}

let prefix = null;
let domainsFile = null;
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
    if ((args[i] === '--prefix' || args[i] === '--domains') && i + 1 < args.length) {
        if (args[i] === '--prefix') prefix = args[++i];
        else domainsFile = args[++i];
    } else {
        usage(`unknown argument ${JSON.stringify(args[i])}`);
    }
}
if (prefix === null) usage('--prefix is required');

// Loads mailcheck only from the given folder, never from wherever node would look next.
const modulePath = path.resolve(prefix, 'node_modules', 'mailcheck');
if (!fs.existsSync(path.join(modulePath, 'package.json'))) {
    process.stderr.write(`run.js: mailcheck is not installed under ${path.resolve(prefix)}; ` +
                         `run: npm ci --prefix ${prefix} (with package.json and package-lock.json there)\n`);
    process.exit(1);
}
const Mailcheck = require(modulePath);
const version = JSON.parse(fs.readFileSync(path.join(modulePath, 'package.json'), 'utf8')).version;
process.stderr.write(`run.js: mailcheck ${version}${domainsFile ? `, domains from ${domainsFile}` : ', its own lists'}\n`);

let domains;  // undefined: mailcheck's defaults
if (domainsFile !== null) {
    domains = fs.readFileSync(domainsFile, 'utf8').split(/\r?\n/)
        .map((line) => line.trim()).filter((line) => line !== '' && !line.startsWith('#'));
    if (domains.length === 0) usage(`no domains in ${domainsFile}`);
}

const input = fs.readFileSync(0, 'utf8');
const lines = input.split('\n');
if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();

const out = [];
for (let line of lines) {
    if (line.endsWith('\r')) line = line.slice(0, -1);
    const suggestion = Mailcheck.run({
        email: line,
        domains: domains,
        suggested: (found) => found.full,
        empty: () => '',
    });
    out.push(`${line}\t${suggestion}`);
}
fs.writeSync(1, out.length ? out.join('\n') + '\n' : '');

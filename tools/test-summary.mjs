// Adds up the per-test results the suites wrote (JUnit XML from ctest, JSON from
// Vitest and Playwright) and prints the closing line.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;

function countPlaywright(suites) {
  for (const suite of suites ?? []) {
    countPlaywright(suite.suites);
    for (const spec of suite.specs ?? []) {
      for (const test of spec.tests ?? []) {
        if (test.status === 'skipped') skipped++;
        else if (test.status === 'expected' || test.status === 'flaky') passed++;
        else failed++;
      }
    }
  }
}

for (const name of readdirSync(dir)) {
  const text = readFileSync(join(dir, name), 'utf8');
  if (name.endsWith('.xml')) {
    for (const m of text.matchAll(/<testcase\b[^>]*?status="(\w+)"/g)) {
      if (m[1] === 'run' || m[1] === 'passed') passed++;
      else if (m[1] === 'notrun' || m[1] === 'disabled' || m[1] === 'skipped') skipped++;
      else failed++;
    }
  } else if (name === 'web-e2e.json') {
    const report = JSON.parse(text);
    countPlaywright(report.suites);
    failed += (report.errors ?? []).length;
  } else if (name.endsWith('.json')) {
    const report = JSON.parse(text);
    passed += report.numPassedTests ?? 0;
    failed += report.numFailedTests ?? 0;
    skipped += (report.numPendingTests ?? 0) + (report.numTodoTests ?? 0);
    if (report.success === false && !report.numFailedTests) failed++;
  }
}

console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed ? 1 : 0);

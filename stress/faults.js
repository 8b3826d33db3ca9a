'use strict';
// Faults: the process is killed (SIGKILL of the Wine process, which gives it no
// chance to tidy up) at a random moment while it applies or restores, again and
// again. After every kill backup.json must be absent or a whole record, and a
// following `--restore` in a fresh process must bring back every original value.
//
//   node stress/faults.js [--kills 100]
const fs = require('node:fs');
const path = require('node:path');
const { openPrefix } = require('../tests/e2e/lib/harness');
const c = require('../bench/lib/common');
const reg = require('./lib/registry');
const { tinyFont } = require('./lib/fonts');

const kills = c.option('kills', 100);
const kFamilies = ['Fault Sans', 'Fault Serif'];

// Seeded so that each run differs yet can be replayed: FAULT_SEED=n.
let seed = Number(process.env.FAULT_SEED || Date.now() % 100000);
const firstSeed = seed;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

async function main() {
  const wp = await openPrefix('stress-faults');
  const log = { applyKills: 0, restoreKills: 0, cliKills: 0, midOperation: 0, afterReply: 0,
    backupChecks: 0, backupWhole: 0, backupAbsent: 0, cliRestores: 0, nothingToUndo: 0 };
  const problems = [];
  // What installFont registers for the two fonts (no full name: the family, then
  // the outline kind), which stays after an undo by design, also when the kill
  // came before the backup recorded it.
  const installed = new Set(kFamilies.map((f) => JSON.stringify(`${f} (TrueType)`)));
  try {
    await reg.seedRegistry(wp);
    for (const family of kFamilies) {
      fs.writeFileSync(path.join(wp.paths.desktop, `${family.replace(/ /g, '')}.ttf`), tinyFont(family));
    }
    const original = await reg.snapshot(wp);

    const check = (when) => {
      log.backupChecks += 1;
      try {
        const record = reg.checkBackupFile(wp.paths.backupJson);
        if (record) {
          log.backupWhole += 1;
          record.installed.forEach((n) => installed.add(JSON.stringify(n)));
        } else {
          log.backupAbsent += 1;
        }
      } catch (e) {
        problems.push(`${when}: ${e.message}`);
      }
    };

    // Starts the exe, lists, sends one request and kills the process after `delay`
    // ms. Returns whether the reply had arrived before the kill.
    const killDuring = async (target, body, delay) => {
      await wp.start();
      const listing = (await wp.api('/api/fonts')).json();
      let answered = false;
      const sent = wp.api(target, { method: 'POST', body: body(listing) }).then(
        () => { answered = true; },
        () => {},
      );
      await new Promise((r) => setTimeout(r, delay));
      process.kill(wp.child.pid, 'SIGKILL');
      await c.withTimeout(wp.exited, 20000, 'the killed exe');
      await sent;
      if (answered) log.afterReply += 1;
      else log.midOperation += 1;
      if (process.env.FAULT_VERBOSE) {
        process.stderr.write(`${target} killed after ${delay.toFixed(0)} ms, ${answered ? 'answered' : 'unanswered'}, ` +
          `backup.json ${fs.existsSync(wp.paths.backupJson) ? 'present' : 'absent'}\n`);
      }
      return answered;
    };

    // How long each operation takes here, so that the kills spread over it.
    await wp.start();
    const listing = (await wp.api('/api/fonts')).json();
    let t0 = Date.now();
    await wp.api('/api/apply', { method: 'POST', body: JSON.stringify({ ID: listing[0].id, Scope: 'everything' }) });
    const applyMs = Date.now() - t0;
    t0 = Date.now();
    await wp.api('/api/restore', { method: 'POST' });
    const restoreMs = Date.now() - t0;
    await wp.stop();

    const started = Date.now();
    for (let i = 0; i < kills; ) {
      const font = i % kFamilies.length;
      const scope = random() < 0.5 ? 'ui' : 'everything';
      await killDuring('/api/apply', (list) => JSON.stringify({ ID: list.find((f) => f.family === kFamilies[font]).id, Scope: scope }),
        random() * applyMs * 1.3);
      log.applyKills += 1;
      ++i;
      check(`after kill ${i} (apply)`);

      // Every other round, a restore is killed too: through the API or the switch.
      if (i < kills && random() < 0.5) {
        if (random() < 0.5) {
          await killDuring('/api/restore', () => undefined, random() * restoreMs * 1.3);
          log.restoreKills += 1;
        } else {
          const child = wp.spawnExe(['--restore'], {});
          const ended = new Promise((r) => child.once('exit', r));
          await new Promise((r) => setTimeout(r, random() * (restoreMs + 600)));
          try {
            process.kill(child.pid, 'SIGKILL');
          } catch {}
          await c.withTimeout(ended, 20000, 'the killed --restore');
          log.cliKills += 1;
        }
        ++i;
        check(`after kill ${i} (restore)`);
      }

      const hadBackup = fs.existsSync(wp.paths.backupJson);
      const done = await wp.run(['--restore']);
      log.cliRestores += 1;
      if (!hadBackup) log.nothingToUndo += 1;
      if (done.code !== 0) problems.push(`--restore after kill ${i} ended with code ${done.code}`);
      if (fs.existsSync(wp.paths.backupJson)) problems.push(`--restore after kill ${i} left backup.json in place`);
      await wp.stop();
      const diff = reg.compare(original, await reg.snapshot(wp), installed);
      if (diff.length) problems.push(`after kill ${i} and --restore: ${diff.slice(0, 5).join('; ')}`);
      if (problems.length > 10) break;
    }
    const minutes = (Date.now() - started) / 60000;

    const injected = log.applyKills + log.restoreKills + log.cliKills;
    const text = `
### Faults: the process killed during apply and restore

Command: \`make stress\` (this part: \`node stress/faults.js --kills ${kills}\`, FAULT_SEED=${firstSeed}).
Machine: ${c.machine()}. Date: ${c.today()}.

Each round starts TypeSwap.exe on the registry seeded as for the load run, lists,
posts an apply (one of two fonts, scope ui or everything at random) and kills the
Wine process with SIGKILL after a random delay up to 1.3 times what an apply takes
here (${applyMs} ms). In about half the rounds a restore follows and is killed the same
way (through /api/restore, up to 1.3 × ${restoreMs} ms, or as \`--restore\` in a process of
its own). After every kill backup.json is read and checked; then \`--restore\` runs to
its end in a fresh process and both keys are compared with their state before the
first round (\`wine reg export\`, type and bytes).

- ${injected} kills in ${minutes.toFixed(1)} min: ${log.applyKills} during apply, ${log.restoreKills} during /api/restore, ${log.cliKills} during \`--restore\`; ${log.midOperation} of the API kills landed before the reply, ${log.afterReply} after it.
- backup.json checked ${log.backupChecks} times after a kill: ${log.backupWhole} whole records, ${log.backupAbsent} absent, ${log.backupChecks - log.backupWhole - log.backupAbsent} half-written.
- ${log.cliRestores} restores in a fresh process (${log.nothingToUndo} of them found nothing to undo, the kill having come before the backup was saved): ${problems.length === 0 ? 'after every one both keys held exactly their original values, apart from the installed fonts\' own registrations (' + [...installed].join(', ') + '), which undo keeps by design' : problems.length + ' problems'}.
${problems.length ? '\nProblems:\n' + problems.map((p) => `- ${p}`).join('\n') : ''}
`;
    c.writeSection('stress-faults', text);
    process.stdout.write(text);
    if (problems.length) process.exitCode = 1;
  } finally {
    await wp.dispose();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

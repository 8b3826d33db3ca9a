// Adding fonts from the page, starting from an empty library: the empty-list line,
// upload by the file chooser and by a drop, and an upload the server refuses.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startApp } = require('./lib/app');
const { openBrowser, waitForFaces } = require('./lib/browser');
const { kDebianFonts } = require('./lib/fonts');

let app;
let browser;
let page;
let scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'typeswap-upload-'));
  app = await startApp('upload');
  browser = await openBrowser();
  page = await browser.open(app.url);
});

after(async () => {
  await browser?.close();
  await app?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const cardFiles = () => page.$$eval('.card .where', (w) => w.map((x) => x.textContent));
const stored = () => fs.readdirSync(app.dirs.fonts).sort();

test('an empty library shows only the empty-list line', async () => {
  await page.locator('.empty').waitFor();
  assert.match(await page.locator('#grid').innerText(),
               /^No fonts found yet\. Make one on \S+, or drop a font file above\.$/);
  assert.equal(await page.locator('.card').count(), 0);
  assert.equal(await page.$eval('.empty', (e) => getComputedStyle(e).color), 'rgb(122, 113, 102)');
});

test('a file chosen with the keyboard-operable chooser is stored and listed', async () => {
  const choosing = page.waitForEvent('filechooser');
  await page.focus('#choose');
  await page.keyboard.press('Enter');
  const chooser = await choosing;
  await chooser.setFiles(path.join(kDebianFonts, 'dejavu/DejaVuSans.ttf'));
  await page.locator('.card').first().waitFor();
  assert.deepEqual(await cardFiles(), ['TypeSwap \u00b7 DejaVuSans.ttf']);
  assert.deepEqual(stored(), ['DejaVuSans.ttf']);
  await waitForFaces(page);
});

// Builds the drop in the page, as a drag from the file manager delivers it.
async function dropFiles(files) {
  const transfer = await page.evaluateHandle((files) => {
    const dt = new DataTransfer();
    for (const { name, base64 } of files) {
      dt.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    return dt;
  }, files.map(({ name, bytes }) => ({ name, base64: bytes.toString('base64') })));
  await page.dispatchEvent('#drop', 'dragenter', { dataTransfer: transfer });
  assert.equal(await page.$eval('#drop', (d) => d.classList.contains('over')), true);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: transfer });
  assert.equal(await page.$eval('#drop', (d) => d.classList.contains('over')), false);
}

test('of two dropped files only the first is stored', async () => {
  await dropFiles([
    { name: 'My Mono.ttf', bytes: fs.readFileSync(path.join(kDebianFonts, 'liberation/LiberationMono-Regular.ttf')) },
    { name: 'Second.ttf', bytes: fs.readFileSync(path.join(kDebianFonts, 'liberation/LiberationSerif-Regular.ttf')) },
  ]);
  await page.waitForFunction(() => document.querySelectorAll('.card').length === 2);
  assert.deepEqual(await cardFiles(), ['TypeSwap \u00b7 DejaVuSans.ttf', 'TypeSwap \u00b7 My Mono.ttf']);
  assert.deepEqual(stored(), ['DejaVuSans.ttf', 'My Mono.ttf']);
});

test('a refused upload shows the server\'s words in the drop zone, then the page starts again', async () => {
  const notes = path.join(scratch, 'notes.ttf');
  fs.writeFileSync(notes, 'These are my notes, not a font.\n');
  const url = page.url();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#choose')]);
  const reloaded = page.waitForEvent('load', { timeout: 6000 });
  await chooser.setFiles(notes);
  await page.locator('#drop').filter({ hasText: /^not a \.ttf or \.otf font$/ }).waitFor();
  assert.equal(await page.locator('#drop *').count(), 0, 'the chooser went with the old content');
  const shownAt = Date.now();
  await reloaded;
  assert.ok(Date.now() - shownAt > 1500, 'the message stayed up before the reload');
  assert.equal(page.url(), url);
  await page.locator('#choose').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.card').length === 2);
  assert.deepEqual(stored(), ['DejaVuSans.ttf', 'My Mono.ttf']);
  assert.deepEqual(page.errors, []);
});

// The page against the real exe: first screen, the grid with its previews, picking,
// apply and undo down to the registry, and close. One exe and one browser for the
// whole file; the tests run in order and each builds on the state the last left.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp } = require('./lib/app');
const { openBrowser, screenshot, waitForFaces } = require('./lib/browser');
const { kDebianFonts, withFamily } = require('./lib/fonts');

const kOddFamily = 'Tom & "Jerry" <Sans>';
let app;
let browser;
let page;

before(async () => {
  app = await startApp('main');
  const put = (dir, file) => fs.copyFileSync(path.join(kDebianFonts, file), path.join(dir, path.basename(file)));
  put(app.dirs.fonts, 'liberation/LiberationSerif-Regular.ttf');
  put(app.dirs.downloads, 'dejavu/DejaVuSans.ttf');
  put(app.dirs.downloads, 'dejavu/DejaVuSerif-Italic.ttf');
  put(app.dirs.downloads, 'liberation/LiberationMono-Regular.ttf');
  put(app.dirs.desktop, 'dejavu/DejaVuSansMono-Bold.ttf');
  fs.writeFileSync(path.join(app.dirs.desktop, 'Tom&Jerry.ttf'),
                   withFamily(path.join(kDebianFonts, 'liberation/LiberationSans-Regular.ttf'), kOddFamily));
  browser = await openBrowser();
  page = await browser.open(app.url);
});

after(async () => {
  await browser?.close();
  await app?.stop();
});

const text = (selector) => page.locator(selector).innerText();
const statusCard = async () => ({
  title: await text('#title'),
  detail: await text('#detail'),
  dot: await page.$eval('#dot', (d) => getComputedStyle(d).backgroundColor),
  undo: await page.isEnabled('#undo'),
});

test('the first screen shows every text and the plain status', async () => {
  assert.equal(await page.title(), 'TypeSwap');
  assert.equal(await page.getAttribute('html', 'lang'), 'en');
  assert.equal(await text('h1'), 'TypeSwap');
  assert.equal(await page.$eval('h1 span', (s) => [s.textContent, getComputedStyle(s).color].join()),
               'Swap,rgb(226, 65, 43)');
  assert.equal(await text('.sub'), 'Pick a font and make it the font of your whole computer. You can always undo it.');
  await page.waitForFunction(() => document.getElementById('title').textContent !== 'Checking…');
  assert.deepEqual(await statusCard(), {
    title: 'Your computer is using its normal fonts',
    detail: 'Pick a font below to change it.',
    dot: 'rgb(187, 187, 187)',
    undo: false,
  });
  assert.deepEqual(await page.$$eval('.btn', (b) => b.map((x) => x.textContent)),
                   ['Undo: original fonts', 'Sign out now', 'Close TypeSwap', 'Refresh', "Make this my computer's font"]);
  assert.equal(await text('h2'), 'Your fonts');
  assert.match(await text('.row.ends + .hint'),
               /^Fonts from your Downloads folder, your Desktop and the TypeSwap folder show up here\. Fonts you make on \S+ land in Downloads\.$/);
  assert.equal(await text('#drop'), 'Drop a .ttf or .otf file here, or choose one');
  assert.equal(await text('footer'), 'TypeSwap runs only on this computer. Nothing is uploaded anywhere.');
  assert.equal(await page.isVisible('#panel'), false);
  await waitForFaces(page);
  await screenshot(page, 'first-screen');
  await page.setViewportSize({ width: 420, height: 900 });
  await screenshot(page, 'first-screen-narrow');
  await page.setViewportSize({ width: 1280, height: 900 });
});

test('every listed font gets a card, in order, drawn in a face loaded from its own bytes', async () => {
  const listed = await page.evaluate(() => api('/api/fonts'));
  assert.equal(listed.length, 6);
  const cards = await page.$$eval('.card', (cards) => cards.map((c) =>
    [...c.children].map((part) => part.textContent)));
  assert.deepEqual(cards, listed.map((f) => [`${f.where} \u00b7 ${f.file}`, 'Aa Bb Cc 123', f.family]));
  assert.ok(cards.some(([where, , family]) => where === 'Desktop \u00b7 Tom&Jerry.ttf' && family === kOddFamily));
  assert.equal(await page.$$eval('.card *', (parts) => parts.length), 3 * listed.length, 'no markup came in with the names');

  const faces = await waitForFaces(page);
  faces.forEach((face, i) => assert.match(face, new RegExp(`^"?tsface_${listed[i].id}_\\d+"?, sans-serif$`)));
  assert.equal(new Set(faces).size, faces.length);
});

test('picking a card marks it alone and shows the panel in its face', async () => {
  const cards = page.locator('.card');
  await cards.nth(0).focus();
  await page.keyboard.press('Enter');
  assert.equal(await cards.nth(0).evaluate((c) => c.classList.contains('sel') && getComputedStyle(c).outlineStyle), 'solid');
  await cards.nth(2).click();
  assert.deepEqual(await page.$$eval('.card', (c) => c.map((x) => x.classList.contains('sel'))),
                   [false, false, true, false, false, false]);
  assert.equal(await page.isVisible('#panel'), true);
  assert.equal(await text('#name'), await cards.nth(2).locator('.fam').innerText());
  assert.equal(await page.$eval('#preview', (p) => p.style.fontFamily),
               await cards.nth(2).locator('.sample').evaluate((s) => s.style.fontFamily));
  assert.match(await text('#preview'), /^The quick brown fox jumps over the lazy dog\. 0123456789/);
  assert.equal(await page.isChecked('input[value=ui]'), true);
  assert.equal(await text('#msg'), '');
  await page.waitForFunction(() => {
    const r = document.getElementById('panel').getBoundingClientRect();
    return r.top >= 0 && r.bottom <= innerHeight + 1;
  });
  await page.mouse.move(0, 0);
  await screenshot(page, 'picked', { fullPage: true });
  await page.setViewportSize({ width: 420, height: 900 });
  await page.locator('#panel').scrollIntoViewIfNeeded();
  await screenshot(page, 'picked-narrow');
  await page.setViewportSize({ width: 1280, height: 900 });
});

let original;
test('apply makes the picked font the system font, for Windows itself and then for everything', async () => {
  original = [await app.substitute('Segoe UI'), await app.substitute('Arial')];
  const family = await text('#name');
  let answer;
  const held = new Promise((resolve) => { answer = resolve; });
  await page.route('**/api/apply', async (route) => { await held; await route.continue(); });
  await page.click('#apply');
  await page.locator('#msg').filter({ hasText: 'Working…' }).waitFor();
  assert.equal(await page.isDisabled('#apply'), true, 'no second apply while one runs');
  answer();
  await page.locator('#msg').filter({ hasText: 'Done!' }).waitFor();
  await page.unroute('**/api/apply');
  assert.equal(await text('#msg'), `Done! ${family} is now your computer's font. Sign out and back in to see it everywhere.`);
  assert.equal(await page.$eval('#msg', (m) => getComputedStyle(m).color), 'rgb(47, 143, 91)');
  assert.equal(await page.isEnabled('#apply'), true);
  await page.locator('#title').filter({ hasText: family }).waitFor();
  assert.deepEqual(await statusCard(), {
    title: `Your computer's font: ${family}`,
    detail: 'Applied to Windows itself. Sign out and back in if you have not yet.',
    dot: 'rgb(47, 143, 91)',
    undo: true,
  });
  assert.equal(await app.substitute('Segoe UI'), family);

  await page.locator('.card').nth(0).click();
  const second = await text('#name');
  await page.getByRole('radio', { name: /^Everything/ }).check();
  await page.click('#apply');
  await page.locator('#detail').filter({ hasText: 'everything' }).waitFor();
  assert.equal(await text('#title'), `Your computer's font: ${second}`);
  assert.equal(await text('#detail'), 'Applied to everything. Sign out and back in if you have not yet.');
  assert.equal(await app.substitute('Arial'), second);
});

test('apply of an entry the list no longer has shows the server\'s refusal', async () => {
  const cards = page.locator('.card');
  await cards.nth(5).click();
  fs.unlinkSync(path.join(app.dirs.desktop, 'DejaVuSansMono-Bold.ttf'));
  await page.click('#refresh');
  await page.waitForFunction(() => document.querySelectorAll('.card').length === 5);
  assert.equal(await page.isVisible('#panel'), true);
  assert.equal(await page.locator('.card.sel').count(), 0);
  await page.click('#apply');
  await page.locator('#msg').filter({ hasText: 'refresh' }).waitFor();
  assert.equal(await text('#msg'), 'font not found, refresh the list');
  assert.equal(await page.$eval('#msg', (m) => getComputedStyle(m).color), 'rgb(179, 38, 30)');
});

test('undo puts the original fonts back', async () => {
  await page.click('#undo');
  await page.locator('#msg').filter({ hasText: 'back' }).waitFor();
  assert.equal(await text('#msg'), 'Original fonts are back. Sign out and back in to finish.');
  await page.locator('#title').filter({ hasText: 'normal' }).waitFor();
  assert.deepEqual(await statusCard(), {
    title: 'Your computer is using its normal fonts',
    detail: 'Pick a font below to change it.',
    dot: 'rgb(187, 187, 187)',
    undo: false,
  });
  assert.deepEqual([await app.substitute('Segoe UI'), await app.substitute('Arial')], original);
});

test('close shows the closed screen and ends the tool; the next poll of an open page says it stopped', async () => {
  const other = await browser.context.newPage();
  await other.clock.install();
  await other.goto(app.url);
  await other.waitForFunction(() => document.getElementById('title').textContent !== 'Checking…');
  await page.click('#close');
  await page.locator('text=Closed. You can close this tab.').waitFor();
  assert.deepEqual(await page.$$eval('body *', (all) => all.map((e) => e.className + ':' + e.textContent)),
                   ['wrap:TypeSwapClosed. You can close this tab.', ':TypeSwap', ':Swap', 'sub:Closed. You can close this tab.']);
  await screenshot(page, 'closed');
  assert.equal(await app.exited, 0);

  assert.notEqual(await other.locator('#title').innerText(), 'TypeSwap stopped. Open it again.');
  await other.clock.runFor(20000);
  await other.locator('#title').filter({ hasText: 'stopped' }).waitFor();
  assert.equal(await other.locator('#title').innerText(), 'TypeSwap stopped. Open it again.');
  assert.deepEqual(page.errors, []);
});

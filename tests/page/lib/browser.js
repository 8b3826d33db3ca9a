// Headless Chromium for the page tests: the Debian build driven by playwright-core,
// with a profile of its own that is thrown away on close.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const kScreenshots = path.join(__dirname, '../../../build/screenshots');

async function openBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'typeswap-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 900 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  context.setDefaultTimeout(15000);
  return {
    context,
    profile,
    // A page that fails its test on any script error.
    async open(url) {
      const page = await context.newPage();
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(e.message));
      await page.goto(url);
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function screenshot(page, name, options = {}) {
  fs.mkdirSync(kScreenshots, { recursive: true });
  await page.screenshot({ path: path.join(kScreenshots, name + '.png'), ...options });
}

// Resolves once every card's sample is drawn in a face that this page loaded for
// it, and returns those face names in card order.
async function waitForFaces(page) {
  await page.waitForFunction(() => {
    const samples = [...document.querySelectorAll('.card .sample')];
    const loaded = new Set([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family));
    return samples.length > 0 && samples.every((s) => loaded.has(s.style.fontFamily.split(',')[0].replace(/"/g, '')));
  });
  return page.$$eval('.card .sample', (samples) => samples.map((s) => s.style.fontFamily));
}

module.exports = { openBrowser, screenshot, waitForFaces };

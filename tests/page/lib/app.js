// TypeSwap.exe under Wine for the page tests: a prefix of the file's own, copied
// from the shared template, with the exe started in it and its page address known.
'use strict';
const { openPrefix } = require('../../e2e/lib/harness');

const kSubstitutes = 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes';

async function startApp(name) {
  const prefix = await openPrefix('page-' + name);
  try {
    const { url } = await prefix.start();
    const { fontsDir, downloads, desktop, exeDir } = prefix.paths;
    return {
      prefix,
      url,
      dirs: { fonts: fontsDir, downloads, desktop, exeDir },
      exited: prefix.exited.then(({ code }) => code),
      // The family a substitution value names, or null when there is no such value.
      async substitute(family) {
        const values = await prefix.regQuery(kSubstitutes);
        return values?.get(family)?.data ?? null;
      },
      stop: () => prefix.dispose(),
    };
  } catch (e) {
    await prefix.dispose();
    throw e;
  }
}

module.exports = { startApp };

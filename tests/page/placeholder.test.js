// Placeholder until the end-to-end harness lands.
const test = require('node:test');
test('the exe is built', () => {
  require('node:fs').accessSync(require('node:path').join(__dirname, '../../build/windows/TypeSwap.exe'));
});

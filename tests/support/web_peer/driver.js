// Runs the test web page in Debian's headless Chromium through playwright-core (no browser is
// downloaded). Commands arrive on standard input and events leave on standard output, one JSON
// object a line:
//   {"cmd": "start", "signalingUrl", "token", "challengeToken"?, "skipVerify"?}
//        sign in to signaling; the page's challenge carries challengeToken (default: token), or
//        no challenge is sent at all with skipVerify
//   {"cmd": "sendMemo", "memo": {...}, "files": [{"path", "fileId", "fileName", "mimeType"}]}
//   {"cmd": "sendText", "text"}
//   {"cmd": "quit"}
// Every event of the page is printed as it happens; {"event": "done", "cmd", "result"} or
// {"event": "failed", "cmd", "error"} follows each command.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { chromium } = require('playwright-core');

function emit(obj) { process.stdout.write(JSON.stringify(obj) + '\n'); }

async function main() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavio-web-peer-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.TAVIO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: false,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--allow-loopback-in-peer-connection',
      // Host candidates carry the real address, not an mDNS name nobody here could resolve.
      '--disable-features=WebRtcHideLocalIpsWithMdns',
    ],
  });
  const cleanup = async () => {
    try { await context.close(); } catch (e) { /* already gone */ }
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  process.on('SIGTERM', async () => { await cleanup(); process.exit(0); });

  const page = context.pages()[0] || (await context.newPage());
  await page.exposeFunction('tavioEvent', (text) => { try { emit(JSON.parse(text)); } catch (e) { emit({ event: 'log', text }); } });
  page.on('console', (msg) => emit({ event: 'console', text: msg.text() }));
  page.on('pageerror', (err) => emit({ event: 'page-error', text: String(err) }));
  await page.goto('file://' + path.join(__dirname, 'peer.html'));

  const rl = readline.createInterface({ input: process.stdin });
  for await (const line of rl) {
    if (!line.trim()) continue;
    let cmd;
    try { cmd = JSON.parse(line); } catch (e) { emit({ event: 'failed', error: 'bad command' }); continue; }
    try {
      let result = null;
      if (cmd.cmd === 'start') {
        result = await page.evaluate((c) => window.tavioPeer.start(c), { signalingUrl: cmd.signalingUrl, token: cmd.token, challengeToken: cmd.challengeToken || '', skipVerify: !!cmd.skipVerify });
      } else if (cmd.cmd === 'sendMemo') {
        const files = (cmd.files || []).map((f) => ({ fileId: f.fileId, fileName: f.fileName, mimeType: f.mimeType, base64: fs.readFileSync(f.path).toString('base64') }));
        result = await page.evaluate(([m, f]) => window.tavioPeer.sendMemo(m, f), [cmd.memo, files]);
      } else if (cmd.cmd === 'sendText') {
        result = await page.evaluate((t) => window.tavioPeer.sendText(t), cmd.text);
      } else if (cmd.cmd === 'quit') {
        await page.evaluate(() => window.tavioPeer.stop()).catch(() => {});
        emit({ event: 'done', cmd: 'quit' });
        break;
      }
      emit({ event: 'done', cmd: cmd.cmd, result });
    } catch (e) {
      emit({ event: 'failed', cmd: cmd.cmd, error: String(e) });
    }
  }
  await cleanup();
  process.exit(0);
}

main().catch((e) => { emit({ event: 'fatal', error: String(e) }); process.exit(1); });

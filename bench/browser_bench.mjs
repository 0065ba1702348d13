// The browser page on 1,000,000 random records (114 MB) in Debian's
// Chromium: the time from choosing the file to its count shown, beside the
// time the same browser takes only to read the file's bytes
// (File.arrayBuffer(), the floor), when the first rows show, and memory.
//
//   node bench/browser_bench.mjs QUORL_HTML WORKDIR   (run from web/ after npm ci)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const [page, work] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(process.cwd(), "package.json"));
const puppeteer = require("puppeteer-core");
const root = path.dirname(path.dirname(new URL(import.meta.url).pathname));
const big = path.join(work, "m1.dir");
if (!fs.existsSync(big)) execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "1000000", big]);

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(work, "profile")],
});
const tab = await browser.newPage();
await tab.goto("file://" + page);
await tab.waitForSelector("body[data-ready=true]");
// The bench's own file input, for the floor: the same browser reading the
// same bytes, and nothing else.
await tab.evaluate(() => {
  const input = document.createElement("input");
  input.type = "file";
  input.id = "floor";
  document.body.appendChild(input);
});
const runs = [];
for (let run = 0; run < 5; ++run) {
  // A new name each time (a link to the same bytes): choosing the same file
  // again is no change.
  const file = path.join(work, `m1-${run}.dir`);
  fs.rmSync(file, { force: true });
  fs.linkSync(big, file);
  await (await tab.$("#floor")).uploadFile(file);
  const floor = await tab.evaluate(async () => {
    const chosen = document.getElementById("floor").files[0];
    const started = performance.now();
    const bytes = await chosen.arrayBuffer();
    return bytes.byteLength ? performance.now() - started : NaN;
  });
  await (await tab.$("#file")).uploadFile(file);
  await tab.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
  const times = await tab.evaluate(() => window.quorlTimes);
  const cdp = await tab.createCDPSession();
  await cdp.send("Performance.enable");
  const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  runs.push({ counted: times.counted - times.chosen, firstRows: times.firstRows - times.chosen, floor,
              memory: times.memory, heap: metrics.JSHeapUsedSize });
  fs.rmSync(file);
}
await browser.close();
const best = (key) => Math.min(...runs.map((r) => r[key]));
const size = fs.statSync(big).size;
console.log(`1,000,000 records (${(size / 1e6).toFixed(0)} MB), fastest of ${runs.length} runs:`);
console.log(`  chosen to count shown: ${best("counted").toFixed(0)} ms; first rows shown after ` +
            `${best("firstRows").toFixed(0)} ms`);
console.log(`  File.arrayBuffer() alone: ${best("floor").toFixed(0)} ms; ratio ${(best("counted") / best("floor")).toFixed(2)}`);
console.log(`  module memory ${(runs[0].memory / 1e6).toFixed(0)} MB, JavaScript heap ${(runs[0].heap / 1e6).toFixed(0)} MB: ` +
            `${((runs[0].memory + runs[0].heap) / size).toFixed(2)} times the file`);

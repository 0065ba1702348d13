// The browser page on 1,000,000 random records (114 MB) in Debian's
// Chromium: the time from choosing the file to its count shown, beside the
// time the same browser takes only to read the file's bytes
// (File.arrayBuffer(), the floor), when the first rows show, and memory.
// Then an archive: a folder of 200 files holding the same records, opened
// with "Open a folder", beside the browser reading all of them at once, and
// the longest task on the main thread meanwhile.
//
//   node bench/browser_bench.mjs QUORL_HTML WORKDIR   (run from web/ after npm ci)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { chromium, sandboxArgs } from "../web/chromium.mjs";

const [page, work] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(process.cwd(), "package.json"));
const puppeteer = require("puppeteer-core");
const root = path.dirname(path.dirname(new URL(import.meta.url).pathname));
fs.mkdirSync(work, { recursive: true });
const big = path.join(work, "m1.dir");
if (!fs.existsSync(big)) execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "1000000", big]);

const browser = await puppeteer.launch({
  executablePath: chromium(), headless: true,
  args: [...sandboxArgs, "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--js-flags=--expose-gc", "--user-data-dir=" + path.join(work, "profile")],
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
// The longest task on the main thread during each open: the first in a
// fresh page, the module's code not yet optimised, the others warm.
await tab.evaluate(() => {
  window.openLongest = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.openLongest = Math.max(window.openLongest, entry.duration);
  }).observe({ type: "longtask", buffered: false });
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
  await tab.evaluate(() => { window.openLongest = 0; });
  await (await tab.$("#file")).uploadFile(file);
  await tab.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
  await new Promise((r) => setTimeout(r, 200));
  const openLongest = await tab.evaluate(() => window.openLongest);
  const times = await tab.evaluate(() => window.quorlTimes);
  const cdp = await tab.createCDPSession();
  await cdp.send("Performance.enable");
  const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  runs.push({ openLongest, counted: times.counted - times.chosen, firstRows: times.firstRows - times.chosen, floor,
              memory: times.memory, heap: metrics.JSHeapUsedSize });
  fs.rmSync(file);
}
// Filtering, sorting and saving the last file opened: how long each takes
// and the longest task on the page's main thread meanwhile (a long task
// freezes the page), and the module's memory after a save.
await tab.evaluate(() => {
  window.longest = 0;
  window.tasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.longest = Math.max(window.longest, entry.duration);
      window.tasks.push([entry.startTime, entry.duration]);
    }
  }).observe({ type: "longtask", buffered: false });
});
async function timed(what, action, done, ...args) {
  await tab.evaluate(() => { window.longest = 0; window.started = performance.now(); });
  await action();
  await tab.waitForFunction(done, { timeout: 300000 }, ...args);
  await new Promise((r) => setTimeout(r, 200));
  const [ms, longest] = await tab.evaluate(() => [performance.now() - window.started - 200, window.longest]);
  console.log(`  ${what}: ${Math.max(0, ms).toFixed(0)} ms, longest task ${longest.toFixed(0)} ms`);
}
await (await tab.$("#show-records")).click();
// Scrolling: how many records PageDown, an arrow key and a wheel notch move
// the records on, beside the records wholly in view.
const firstRecord = () => tab.$eval("#records tbody tr td", (cell) => Number(cell.textContent));
const wholeRows = await tab.$eval("#records", (scroller) => {
  const bottom = scroller.getBoundingClientRect().top + scroller.clientTop + scroller.clientHeight;
  return Array.from(scroller.querySelectorAll("tbody tr")).filter((tr) => tr.getBoundingClientRect().bottom <= bottom + 0.5).length;
});
await tab.focus("#records");
const moved = async (action) => {
  const before = await firstRecord();
  await action();
  await new Promise((r) => setTimeout(r, 100));
  return (await firstRecord()) - before;
};
const pageDown = await moved(() => tab.keyboard.press("PageDown"));
const arrow = await moved(() => tab.keyboard.press("ArrowDown"));
const box = await (await tab.$("#records")).boundingBox();
await tab.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
const notch = await moved(() => tab.mouse.wheel({ deltaY: 100 }));
await tab.keyboard.press("Home");
console.log(`1,000,000 records, ${wholeRows} wholly in view: PageDown moves ${pageDown} records, an arrow key ` +
            `${arrow}, a wheel notch ${notch}`);
// Where the first record stands at 1280x800: the records fill the window
// below the toolbar.
await tab.setViewport({ width: 1280, height: 800 });
await tab.evaluate(() => new Promise((resolve) => {
  window.scrollTo(0, 0);
  requestAnimationFrame(() => requestAnimationFrame(resolve));
}));
const firstTop = await tab.$eval("#records tbody tr", (tr) => tr.getBoundingClientRect().top);
console.log(`1,000,000 records at 1280x800: the first record ${firstTop.toFixed(0)} px from the top`);
console.log("1,000,000 records, the page's work:");
await timed("filter keystroke", () => tab.type("#filter", "a"),
            () => !state.working && /of 1,000,000/.test(document.getElementById("kept").textContent));
await tab.$eval("#filter", (i) => { i.value = ""; i.dispatchEvent(new Event("input")); });
await timed("sort on Title", () => tab.$eval("thead button[data-column='6']", (b) => b.click()),
            () => document.querySelector("th[aria-sort]").firstElementChild.dataset.column === "6" && !state.working);
for (const [name, column] of [["Size", 5], ["From", 2], ["To", 3], ["File number", 1], ["Date", 4]])
  await timed("sort on " + name, () => tab.$eval(`thead button[data-column='${column}']`, (b) => b.click()),
              (c) => document.querySelector("th[aria-sort]").firstElementChild.dataset.column === String(c) && !state.working,
              column);
// Each column's own filter: a text one, and a range of dates.
const columnFilter = (selector, value) => tab.$eval(selector, (input, v) => {
  input.value = v;
  input.dispatchEvent(new Event("input"));
}, value);
await timed("Title holds 'ab'", () => columnFilter("[data-text='6']", "ab"),
            () => !state.working && /of 1,000,000/.test(document.getElementById("kept").textContent));
await columnFilter("[data-text='6']", "");
await timed("Date 1991 to 1992", async () => {
  await columnFilter("[data-from='4']", "1991");
  await columnFilter("[data-to='4']", "1992");
}, () => !state.working && /of 1,000,000/.test(document.getElementById("kept").textContent));
await columnFilter("[data-from='4']", "");
await columnFilter("[data-to='4']", "");
await tab.waitForFunction(() => !state.working, { timeout: 300000 });
const downloads = path.join(work, "downloads");
fs.rmSync(downloads, { recursive: true, force: true });
fs.mkdirSync(downloads);
await (await tab.createCDPSession()).send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
await timed("JSON save", () => tab.$eval("#save-json", (b) => b.click()), () => !state.saving);
for (let i = 0; i < 600 && !fs.readdirSync(downloads).some((f) => f.endsWith(".jsonl")); ++i)
  await new Promise((r) => setTimeout(r, 100));
console.log(`  module memory after the save: ${(await tab.evaluate(() => state.quorl.HEAPU8.length) / 1e6).toFixed(0)} MB`);
// The workbook: made twice in pieces, the first pass to learn its parts' sizes.
await timed("workbook save", () => tab.$eval("#save-xlsx", (b) => b.click()), () => !state.saving);
for (let i = 0; i < 600 && !fs.readdirSync(downloads).some((f) => f.endsWith(".xlsx")); ++i)
  await new Promise((r) => setTimeout(r, 100));
console.log(`  module memory after the workbook: ${(await tab.evaluate(() => state.quorl.HEAPU8.length) / 1e6).toFixed(0)} MB`);
// Archives: the same records cut into 200 files of 5,000 and into 2,000
// files of 500, each in a folder.
await tab.evaluate(() => {
  const input = document.createElement("input");
  input.type = "file";
  input.id = "floor-folder";
  input.setAttribute("webkitdirectory", "");
  document.body.appendChild(input);
  window.longest = 0;
});
const archives = [];
for (const [files, each] of [[200, 5000], [2000, 500]]) {
  const archive = path.join(work, `arch${files}`);
  const last = path.join(archive, `a${String(files - 1).padStart(4, "0")}.dir`);
  if (!fs.existsSync(last)) {
    fs.mkdirSync(archive, { recursive: true });
    const bytes = fs.readFileSync(big);
    for (let k = 0; k < files; ++k)
      fs.writeFileSync(path.join(archive, `a${String(k).padStart(4, "0")}.dir`), bytes.subarray(k * each * 114, (k + 1) * each * 114));
  }
  const archiveRuns = [];
  for (let run = 0; run < 3; ++run) {
    await (await tab.$("#floor-folder")).uploadFile(archive);
    // The browser lists a folder's files after the upload returns.
    await tab.waitForFunction((n) => document.getElementById("floor-folder").files.length === n, {}, files);
    const [floor, read] = await tab.evaluate(async () => {
      const chosen = Array.from(document.getElementById("floor-folder").files);
      const started = performance.now();
      const all = await Promise.all(chosen.map((f) => f.arrayBuffer()));
      return [performance.now() - started, all.reduce((sum, b) => sum + b.byteLength, 0)];
    });
    if (read !== 1000000 * 114) throw new Error("the floor read " + read + " bytes");
    // The floor's bytes are let go first: collecting them is not the page's work.
    await tab.evaluate(() => window.gc());
    await new Promise((r) => setTimeout(r, 500));
    await tab.evaluate(() => { window.quorlTimes = {}; window.longest = 0; window.tasks = []; });
    await (await tab.$("#folder")).uploadFile(archive);
    await tab.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
    await new Promise((r) => setTimeout(r, 300));
    // The browser lists the folder's files in a task of its own before the
    // page hears of them: that task's part after the page was told, and
    // every task after, are the page's.
    const [times, longest, browsers, count] = await tab.evaluate(() => {
      const chosen = window.quorlTimes.chosen;
      let page = 0, browser = 0;
      for (const [start, duration] of window.tasks) {
        if (start >= chosen) page = Math.max(page, duration);
        else if (start + duration > chosen) {
          page = Math.max(page, start + duration - chosen);
          browser = Math.max(browser, duration);
        }
      }
      return [window.quorlTimes, page, browser, document.getElementById("count").textContent];
    });
    if (count !== `1,000,000 records in ${files.toLocaleString("en")} files.`) throw new Error("the archive read as " + count);
    archiveRuns.push({ counted: times.counted - times.chosen, firstRows: times.firstRows - times.chosen, floor, longest,
                       browsers });
  }
  archives.push([files, each, archiveRuns]);
}
// The 200 files packed as quorl --each takes them: a stored and a deflated
// ZIP (Python's zipfile) and an ISO 9660 image (genisoimage), each chosen
// as one file. Figures: chosen to count shown, the longest task, the
// module's memory beside the archive's size.
const packed = [];
for (const kind of ["stored", "deflated", "iso"]) {
  const file = path.join(work, `arch200.${kind === "iso" ? "iso" : kind + ".zip"}`);
  if (!fs.existsSync(file)) {
    if (kind === "iso") execFileSync("genisoimage", ["-quiet", "-J", "-o", file, path.join(work, "arch200")]);
    else execFileSync("python3", ["-c", `import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_${kind.toUpperCase()}) as z:
    for name in sorted(os.listdir(sys.argv[2])):
        z.write(os.path.join(sys.argv[2], name), name)`, file, path.join(work, "arch200")]);
  }
  const kindRuns = [];
  for (let run = 0; run < 3; ++run) {
    await tab.evaluate(() => { window.quorlTimes = {}; window.longest = 0; window.tasks = []; });
    await (await tab.$("#file")).uploadFile(file);
    await tab.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
    await new Promise((r) => setTimeout(r, 300));
    const [times, longest, count] = await tab.evaluate(() => [window.quorlTimes,
      Math.max(0, ...window.tasks.filter(([start]) => start >= window.quorlTimes.chosen).map(([, d]) => d)),
      document.getElementById("count").textContent]);
    if (count !== "1,000,000 records in 200 files.") throw new Error(kind + " read as " + count);
    kindRuns.push({ counted: times.counted - times.chosen, longest, memory: times.memory });
  }
  packed.push([kind, fs.statSync(file).size, kindRuns]);
}
await browser.close();
const best = (key) => Math.min(...runs.map((r) => r[key]));
console.log(`1,000,000 records: the longest task while a file opens: ${runs[0].openLongest.toFixed(0)} ms the first ` +
            `time in a fresh page, then ${runs.slice(1).map((r) => r.openLongest.toFixed(0)).join(", ")} ms`);
const size = fs.statSync(big).size;
console.log(`1,000,000 records (${(size / 1e6).toFixed(0)} MB), fastest of ${runs.length} runs:`);
console.log(`  chosen to count shown: ${best("counted").toFixed(0)} ms; first rows shown after ` +
            `${best("firstRows").toFixed(0)} ms`);
console.log(`  File.arrayBuffer() alone: ${best("floor").toFixed(0)} ms; ratio ${(best("counted") / best("floor")).toFixed(2)}`);
console.log(`  module memory ${(runs[0].memory / 1e6).toFixed(0)} MB, JavaScript heap ${(runs[0].heap / 1e6).toFixed(0)} MB: ` +
            `${((runs[0].memory + runs[0].heap) / size).toFixed(2)} times the file`);
for (const [files, each, archiveRuns] of archives) {
  const fastest = (key) => Math.min(...archiveRuns.map((r) => r[key]));
  console.log(`${files.toLocaleString("en")} files of ${each.toLocaleString("en")} records (the same 1,000,000), a folder ` +
              `opened, fastest of ${archiveRuns.length} runs:`);
  console.log(`  chosen to count shown: ${fastest("counted").toFixed(0)} ms; first rows shown after ` +
              `${fastest("firstRows").toFixed(0)} ms`);
  console.log(`  the ${files.toLocaleString("en")} File.arrayBuffer() at once alone: ${fastest("floor").toFixed(0)} ms; ratio ` +
              `${(fastest("counted") / fastest("floor")).toFixed(2)}`);
  console.log(`  longest main-thread task of the page's while it opened: ` +
              `${Math.max(...archiveRuns.map((r) => r.longest)).toFixed(0)} ms (the most of ${archiveRuns.length} runs); ` +
              `the browser's own listing of the folder before: ${Math.max(...archiveRuns.map((r) => r.browsers)).toFixed(0)} ms`);
}
for (const [kind, bytes, kindRuns] of packed) {
  console.log(`the 200 files as ${kind === "iso" ? "an ISO 9660 image" : "a " + kind + " ZIP"} ` +
              `(${(bytes / 1e6).toFixed(0)} MB), chosen, fastest of ${kindRuns.length} runs: count shown after ` +
              `${Math.min(...kindRuns.map((r) => r.counted)).toFixed(0)} ms; longest task ` +
              `${Math.max(...kindRuns.map((r) => r.longest)).toFixed(0)} ms; module memory (the tab's, after the opens ` +
              `before) ${(Math.max(...kindRuns.map((r) => r.memory)) / 1e6).toFixed(0)} MB`);
}

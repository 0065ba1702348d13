// The browser page in Debian's Chromium, driven as a person would use it:
// files chosen through the file input, views read off the screen, saves
// compared byte for byte with the command line's output.
//
//   node browser_test.mjs --page quorl.html --out DIR --quorl NATIVE_QUORL --root SOURCE_DIR
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import puppeteer from "puppeteer-core";
import { chromium, sandboxArgs } from "./chromium.mjs";

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) =>
  arg.startsWith("--") ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs, []));
const out = path.resolve(args.out);
const root = path.resolve(args.root);
const quorl = path.resolve(args.quorl);
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(path.join(out, "files"), { recursive: true });

let failures = 0;
let passes = 0;
// --only PATTERN runs the checks whose names match it (while working on them).
// A check that hangs (the page stuck in a loop) fails within its time, and
// the run ends: the page answers nothing more.
const checkTime = 300000;
async function check(name, test) {
  if (args.only && !new RegExp(args.only).test(name)) return;
  let timer;
  const stuck = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error("no end within " + checkTime / 1000 + " s: the page is stuck")), checkTime);
  });
  try {
    await Promise.race([test(), stuck]);
    passes += 1;
    console.log("ok: " + name);
  } catch (error) {
    failures += 1;
    console.log("FAILED: " + name + "\n  " + (error.stack || error));
    if (/the page is stuck/.test(String(error))) {
      console.log(`${passes} checks passed, ${failures} failed; the rest not run`);
      process.exit(1);
    }
  } finally {
    clearTimeout(timer);
  }
}
function equal(actual, expected, what) {
  const same = Buffer.isBuffer(expected) ? Buffer.compare(Buffer.from(actual), expected) === 0 : actual === expected;
  if (!same) throw new Error(what + ": got " + JSON.stringify(String(actual).slice(0, 400)) +
                             "\n  expected " + JSON.stringify(String(expected).slice(0, 400)));
}

// Files the tests open, made with the project's own table tool.
function table(name, page, rows) {
  const tsv = path.join(out, "files", name + ".tsv");
  fs.writeFileSync(tsv, rows.map((row) => row.join("\t")).join("\n") + "\n");
  const dir = path.join(out, "files", name);
  execFileSync("python3", [path.join(root, "tools", "dirfile.py"), "--codepage", page, tsv, dir]);
  return dir;
}
const russian = table("ru.dir", "866", [
  ["1a", "Иванов", "Петрова", "1991-03-14 09:26:53", "1024", "Протокол собрания"],
  ["2b", "SYSOP", "Всем", "1991-03-15 17:02:10", "-5", "Re: Отчёт за март"],
  ["3c", "Сидоров", "Бухгалтерия", "0", "7", "Приказ о премии сотрудникам"]]);
const hostile = table("hostile.dir", "437", [
  ["1", "<b>x</b>", "<script>", "0", "1", "<img src=x onerror=alert(1)>"],
  ["2", "&amp;", "<svg/onload=alert(2)>", "60", "2", "</textarea><script>alert(3)</script>"]]);
const polish = table("pl.dir", "852", [
  ["1", "Łukasz", "Wszyscy", "0", "1", "Sprawozdanie roczne zarządu"],
  ["2", "Małgorzata", "Księgowość", "60", "2", "Zażółć gęślą jaźń"]]);
const sample = path.join(root, "examples", "sample.dir");
const short = path.join(out, "files", "short.dir");
fs.writeFileSync(short, fs.readFileSync(sample).subarray(0, 113));

// What quorl writes for the file, named as the page names it: by its own name.
function commandLine(file, ...options) {
  return execFileSync(quorl, [...options, path.basename(file)],
                      { cwd: path.dirname(file), stdio: ["ignore", "pipe", "ignore"], maxBuffer: 2 ** 30 });
}

const browser = await puppeteer.launch({
  executablePath: chromium(),
  headless: true,
  args: [...sandboxArgs, "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(out, "profile")],
});
const page = await browser.newPage();
// Every wait ends: one that is never met fails with what it waited for.
page.setDefaultTimeout(60000);
const requests = [];
const problems = [];
page.on("request", (request) => requests.push(request.url()));
page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
page.on("pageerror", (error) => problems.push(String(error)));
page.on("dialog", async (dialog) => { problems.push("a dialog: " + dialog.message()); await dialog.dismiss(); });
const downloads = path.join(out, "downloads");
fs.mkdirSync(downloads);
const cdp = await page.createCDPSession();
await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
await page.setViewport({ width: 1200, height: 900 });
const url = "file://" + path.resolve(args.page);
await page.goto(url);
await page.waitForSelector("body[data-ready=true]", { timeout: 60000 });

async function open(file, codePage = "auto") {
  await page.select("#page", codePage);
  // The page notes when a file chosen has been read whole.
  await page.evaluate(() => { window.quorlTimes = {}; });
  const input = await page.$("#file");
  await input.uploadFile(file);
  await page.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
}
// Types into the filter at once, as a paste would.
const filterFor = (text) => page.$eval("#filter", (input, value) => {
  input.value = value;
  input.dispatchEvent(new Event("input"));
}, text);
const listingText = () => page.$eval("#listing .rows", (rows) => rows.textContent);
const messages = () => page.$eval("#messages", (pre) => pre.textContent);

function clearDownloads() {
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
}
// A control of the Save menu clicked as a person would: the menu opened
// first, and closed after (a save closes it itself).
async function press(selector) {
  await page.evaluate((sel) => { document.querySelector(sel).closest("details").open = true; }, selector);
  await page.click(selector);
  await page.evaluate((sel) => { document.querySelector(sel).closest("details").open = false; }, selector);
}
// A save clicked, and the file it downloads. Chromium now and then drops a
// download that follows others closely, the page's link clicked and its
// "Saved" said: a second click is told on the test's output, and made.
async function saved(button, name) {
  clearDownloads();
  await press(button);
  try {
    return await downloaded(name, 100);
  } catch {
    console.log("  no download of " + name + " 10 s after the first click: clicked again");
    clearDownloads();
    await press(button);
    return downloaded(name);
  }
}
async function downloaded(name, tries = 600) {
  const file = path.join(downloads, name);
  for (let i = 0; i < tries; ++i) {
    if (fs.existsSync(file) && !fs.readdirSync(downloads).some((f) => f.endsWith(".crdownload"))) {
      return fs.readFileSync(file);
    }
    await sleep(100);
  }
  throw new Error("no download of " + name + "; there: " + JSON.stringify(fs.readdirSync(downloads)));
}

await check("sample through the file input: the listing view is the command line's", async () => {
  await open(sample, "437");
  // examples/sample.txt is the listing of examples/sample.dir: the page
  // names the file by its own name.
  equal(await listingText(), fs.readFileSync(path.join(root, "examples", "sample.txt"), "utf8")
    .replace("'examples/sample.dir'", "'sample.dir'"), "listing");
  equal(await page.$eval("#count", (e) => e.textContent), "6 records", "count");
  equal(await messages(), "", "messages");
  await page.screenshot({ path: path.join(out, "listing.png") });
});

await check("each save is the command line's bytes, on several pages and with auto", async () => {
  for (const [file, codePage] of [[sample, "437"], [russian, "866"], [russian, "auto"], [polish, "852"],
                                  [polish, "auto"], [russian, "855"]]) {
    await open(file, codePage);
    const base = path.basename(file, ".dir");
    const pageOption = ["--codepage", codePage];
    equal(await saved("#save-json", base + ".jsonl"), commandLine(file, ...pageOption, "--json"), file + " json");
    equal(await saved("#save-listing", base + ".txt"), commandLine(file, ...pageOption, "--utf8"), file + " listing");
    await page.$eval("#bom", (box) => { box.checked = false; });
    await page.$eval("#formulas", (box) => { box.checked = false; });
    await page.select("#separator", ",");
    equal(await saved("#save-csv", base + ".csv"), commandLine(file, ...pageOption, "--csv"), file + " csv");
    await press("#bom");
    await press("#formulas");
    await page.select("#separator", ";");
    equal(await saved("#save-csv", base + ".csv"),
          commandLine(file, ...pageOption, "--csv", "--bom", "--separator", ";", "--escape-formulas"), file + " csv");
  }
});

await check("auto reads as the command line's auto: text past the first 1,024 records, leftovers after the NULs", async () => {
  // 1,100 English records whose titles hold leftovers after their NUL, as
  // programs that never cleared their buffers wrote them, then Russian.
  const english = fs.readFileSync(table("en-part.dir", "437", Array.from({ length: 1100 },
    (_, i) => [String(i + 1), "SYSOP", "ALL", "0", "1", "Minutes " + i])));
  for (let at = 0; at < english.length; at += 114) {
    const end = english.indexOf(0, at + 8);
    for (let k = end + 1; k < at + 48; ++k) english[k] = 0x80 + (k % 64);
  }
  const late = path.join(out, "files", "late.dir");
  fs.writeFileSync(late, Buffer.concat([english, fs.readFileSync(russian)]));
  await open(late, "auto");
  equal(await saved("#save-json", "late.jsonl"), commandLine(late, "--codepage", "auto", "--json"), "json");
  const told = spawnSync(quorl, ["--codepage", "auto", "late.dir"], { cwd: path.dirname(late) }).stderr.toString();
  equal(/code page 866 /.test(told), true, "the command line's guess");
  equal((await messages()).includes("Read as code page 866 (Cyrillic)"), true, "the page's guess");
});

await check("a Russian file with auto: the page named and the text read", async () => {
  await open(russian, "auto");
  const told = await messages();
  if (!/^Read as code page 866 \(Cyrillic\), guessed from \d+ letters\.\n$/.test(told)) {
    throw new Error("told " + JSON.stringify(told));
  }
  const listing = await listingText();
  if (!listing.includes("Иванов   Петрова  14/03 09:26   1024 Протокол собрания\n")) throw new Error(listing);
  await page.click("#show-records");
  await page.waitForSelector("#records tbody td");
  const cells = await page.$$eval("#records tbody tr", (rows) => rows.map((row) =>
    Array.from(row.children, (cell) => cell.textContent)).filter((cells) => cells.length === 7));
  // The date with its year; the seconds for screen readers only.
  equal(JSON.stringify(cells[0]), JSON.stringify(["0", "1a", "Иванов", "Петрова", "1991-03-14 09:26:53", "1024",
                                                  "Протокол собрания"]), "first record");
  equal(await page.$eval("#records tbody tr td:nth-child(5)", (cell) => cell.querySelector("time").firstChild.textContent),
        "1991-03-14 09:26",
        "the date and time shown");
  equal(await page.$eval("#records tbody tr td:nth-child(5) time", (time) => time.title + " " + time.dateTime),
        "1991-03-14T09:26:53Z 1991-03-14T09:26:53Z", "the UTC time stamp on hover and for machines");
  // A row's text as copying renders it is one line: the seconds for screen
  // readers break nothing.
  equal(await page.$eval("#records tbody tr", (tr) => tr.innerText.includes("\n")), false,
        "a row copied holds no line break");
  equal(await page.$eval("#page option[value=auto]", (o) => o.textContent), "auto: 866 (Cyrillic)",
        "the page guessed, in the menu");
  await page.screenshot({ path: path.join(out, "records.png") });
  // Sorted on From, then filtered.
  await page.click("thead button[data-column='2']");
  const froms = await page.$$eval("#records tbody tr td:nth-child(3)", (cells) => cells.map((c) => c.textContent));
  equal(froms.join(","), ["SYSOP", "Иванов", "Сидоров"].join(","), "sorted on From");
  await page.type("#filter", "Отч");
  const kept = await page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
  equal(kept.join(","), "1", "filtered");
  await filterFor("");
  await page.click("thead button[data-column='0']");
  await page.click("#show-listing");
});

await check("HTML and script in every text field show as text, and none runs", async () => {
  await open(hostile, "437");
  const listing = await listingText();
  if (!listing.includes("<img src=x onerror=alert(1)>")) throw new Error(listing);
  await page.click("#show-records");
  await page.waitForSelector("#records tbody td");
  const cells = await page.$$eval("#records tbody td", (all) => all.map((c) => c.textContent));
  for (const text of ["<b>x</b>", "<script>", "<img src=x onerror=alert(1)>", "<svg/onload=alert(2)>", "&amp;"]) {
    if (!cells.includes(text)) throw new Error("not shown as text: " + text);
  }
  equal(await page.$$eval("#records img, #records script, #records svg, #records b", (e) => e.length), 0,
        "elements made from the file");
  await page.click("#show-listing");
});

await check("an empty file and one of 113 bytes tell what the command line tells", async () => {
  await open(short, "437");
  equal(await listingText(), commandLine(short).toString(), "listing");
  equal(await messages(), "The file ends in 113 bytes that are not a whole record; they are not listed.\n",
        "message");
  const empty = path.join(out, "files", "empty.dir");
  fs.writeFileSync(empty, "");
  await open(empty, "auto");
  equal(await page.$eval("#count", (e) => e.textContent), "0 records", "count");
  if (!(await listingText()).endsWith("\n  0 entries listed.\n")) throw new Error("no count line");
});

await check("1,300,000 records open, and at a 24 px font both views reach the last", async () => {
  const big = path.join(out, "files", "big.dir");
  execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "1300000", big]);
  const started = Date.now();
  await open(big, "auto");
  console.log("  1,300,000 records shown in " + (Date.now() - started) + " ms");
  equal(await page.$eval("#count", (e) => e.textContent), "1,300,000 records", "count");
  await page.evaluate(() => { document.documentElement.style.fontSize = "24px"; window.dispatchEvent(new Event("resize")); });
  await page.click("#show-records");
  await page.$eval("#records", (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
  await page.waitForFunction(() => Array.from(document.querySelectorAll("#records tbody tr td:first-child"))
    .some((cell) => cell.textContent === "1299999"), { timeout: 60000 });
  // Once the rows are measured at the new font, the last row lies inside
  // the view, not past its foot.
  await sleep(500);
  const [lastShown, rowBottom, viewBottom] = await page.$eval("#records", (scroller) =>
    [scroller.querySelector("tbody tr:last-child td").textContent,
     scroller.querySelector("tbody tr:last-child").getBoundingClientRect().bottom,
     scroller.getBoundingClientRect().top + scroller.clientTop + scroller.clientHeight]);
  equal(lastShown, "1299999", "the last record last");
  if (rowBottom > viewBottom + 1) throw new Error("last row at " + rowBottom + ", view ends at " + viewBottom);
  await page.screenshot({ path: path.join(out, "records-24px.png") });
  await page.click("#show-listing");
  await page.$eval("#listing", (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
  await page.waitForFunction(() => document.querySelector("#listing .rows").textContent
    .includes("1300000 entries listed."), { timeout: 60000 });
  await page.evaluate(() => { document.documentElement.style.fontSize = ""; window.dispatchEvent(new Event("resize")); });
  fs.rmSync(big);
});


// A million records: saves against sorts, filters and code pages, and
// scrolling by rows.
const million = path.join(out, "files", "m1.dir");
execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "1000000", million]);
const big = { maxBuffer: 2 ** 30 };
const millionJson = execFileSync(quorl, ["--codepage", "437", "--json", "m1.dir"],
                                 { cwd: path.dirname(million), stdio: ["ignore", "pipe", "ignore"], ...big });
const grouped = (n) => n.toLocaleString("en");
const ready = () => page.waitForFunction(() => !state.working && !state.loading, { timeout: 120000 });
// Focus on an element of a list drawn only in sight: once the frames under
// way have drawn it, found and focused in one step (a handle taken first
// may point at a row drawn anew meanwhile), and checked to hold the focus.
async function focusDrawn(selector) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const held = await page.evaluate((selector) => {
    const element = document.querySelector(selector);
    element?.focus();
    return element !== null && document.activeElement === element;
  }, selector);
  if (!held) throw new Error("no focus on " + selector);
}

await check("a save is the view at its click: sorting, filtering or another page during it change nothing", async () => {
  await open(million, "437");
  await page.click("#show-records");
  await page.$eval("#shown-only", (box) => { box.checked = true; });
  for (const [what, meanwhile] of [
    ["sorted on Size", () => page.click("thead button[data-column='5']")],
    ["filtered", () => filterFor("ab")],
    ["read as 850", () => page.select("#page", "850")]]) {
    clearDownloads();
    await press("#save-json");
    await meanwhile();
    if (!(await page.evaluate(() => state.saving))) throw new Error("the save ended before it was " + what);
    const got = await downloaded("m1.jsonl");
    equal(got, millionJson, "saved while " + what);
    equal(await page.$eval("#saved", (p) => p.textContent),
          `Saved 'm1.jsonl': ${grouped(millionJson.length)} bytes, 1,000,000 records.`, "the save told");
    await ready();
    await filterFor("");
    await page.select("#page", "437");
    await ready();
    if (what === "sorted on Size") await page.click("thead button[data-column='0']");
    await ready();
  }
});

await check("a save clicked during a sort or a load waits for it, then saves the records as they came", async () => {
  clearDownloads();
  const sorting = await page.evaluate(() => {
    document.querySelector("thead button[data-column='5']").click();
    document.getElementById("save-json").click();
    return state.working;
  });
  equal(sorting, true, "clicked while sorting");
  const lines = millionJson.toString().split("\n").slice(0, -1);
  const sizes = lines.map((line) => Number(/"size":(-?\d+)/.exec(line)[1]));
  const order = lines.map((_, i) => i).sort((a, b) => sizes[a] - sizes[b]);
  const got = await downloaded("m1.jsonl");
  equal(got, Buffer.from(order.map((i) => lines[i] + "\n").join("")), "the sorted records");
  await page.$eval("#shown-only", (box) => { box.checked = false; });
  await page.click("thead button[data-column='0']");
  await ready();
  // Clicked while the file is read: the whole file, once it is read.
  clearDownloads();
  await page.evaluate(() => { window.quorlTimes = {}; });
  // Watched and clicked inside the page, in the first task that sees the
  // file being read: a poll from outside may come only after it was read.
  const clicked = page.evaluate(() => new Promise((resolve) => {
    const tick = () => {
      if (!(state.loading && state.name === "m1.dir")) return setTimeout(tick, 0);
      document.getElementById("save-json").click();
      resolve(state.loading);
    };
    tick();
  }));
  await (await page.$("#file")).uploadFile(million);
  const loading = await clicked;
  equal(loading, true, "clicked while the file was read");
  equal(await downloaded("m1.jsonl"), millionJson, "the whole file");
  await ready();
});

// The first record drawn, and the rows wholly in view, in the records or
// the listing (its first line's file number... its place: the listing's
// rows show the records in order after a heading of 5 lines).
const firstRecord = () => page.$eval("#records tbody tr td", (cell) => Number(cell.textContent));
const wholeRows = () => page.$eval("#records", (scroller) => {
  const bottom = scroller.getBoundingClientRect().top + scroller.clientTop + scroller.clientHeight;
  return Array.from(scroller.querySelectorAll("tbody tr")).filter((tr) => tr.getBoundingClientRect().bottom <= bottom + 0.5).length;
});
await check("PageDown, the arrows and the wheel move by rows in a million records; stripes stay with their records", async () => {
  await page.focus("#records");
  const rows = await wholeRows();
  const steps = [];
  for (const [key, rowsMoved] of [["PageDown", rows - 1], ["PageDown", rows - 1], ["ArrowDown", 1], ["PageUp", -(rows - 1)],
                                  ["ArrowUp", -1]]) {
    const before = await firstRecord();
    await page.keyboard.press(key);
    steps.push(key + " " + ((await firstRecord()) - before));
    equal((await firstRecord()) - before, rowsMoved, key);
  }
  console.log("  " + rows + " rows in view; " + steps.join(", "));
  // A wheel notch: three rows.
  const box = await (await page.$("#records")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (const [delta, moved] of [[100, 3], [120, 3], [53, 3], [-100, -3], [200, 6], [-240, -6]]) {
    const before = await firstRecord();
    await page.mouse.wheel({ deltaY: delta });
    await page.waitForFunction((b) => Number(document.querySelector("#records tbody tr td").textContent) !== b, {}, before);
    equal((await firstRecord()) - before, moved, "a wheel notch of " + delta);
  }
  // Stripes: every other record, whatever the first row in view.
  for (const key of ["ArrowDown", "ArrowDown"]) {
    await page.keyboard.press(key);
    const rowsNow = () => page.$$eval("#records tbody tr", (trs) => trs.map((tr) =>
      [Number(tr.firstElementChild.textContent), tr.classList.contains("odd"), getComputedStyle(tr.firstElementChild).backgroundColor]));
    let stripes = await rowsNow();
    for (const [record, odd] of stripes) if (odd !== (record % 2 === 1)) throw new Error("stripe off record " + record);
    // A busy browser has been seen to answer a row's colour with nothing
    // for a moment; the colours are read again until they are there.
    for (let tries = 0; tries < 20 && stripes.some(([, , colour]) => colour === ""); tries++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      stripes = await rowsNow();
    }
    const odd = stripes.find(([, isOdd]) => isOdd), even = stripes.find(([, isOdd]) => !isOdd);
    if (odd[2] === "" || odd[2] === even[2]) throw new Error("no stripes: " + JSON.stringify(stripes.slice(0, 3)));
  }
  // The end, and the top.
  await page.keyboard.press("End");
  const last = await page.$$eval("#records tbody tr td:first-child", (cells) => cells.map((c) => c.textContent));
  equal(last.includes("999999"), true, "the last record");
  await page.keyboard.press("Home");
  equal(await firstRecord(), 0, "the first record");
  // The listing moves by rows too.
  await page.click("#show-listing");
  await page.focus("#listing");
  const shownLines = () => page.$eval("#listing .rows", (rows) => rows.textContent.split("\n"));
  const lineRows = await page.$eval("#listing", (scroller) => {
    const rows = scroller.querySelectorAll(".rows > span");
    return Math.floor(scroller.clientHeight / (rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top));
  });
  for (const [key, moved] of [["PageDown", lineRows - 1], ["PageDown", lineRows - 1], ["ArrowDown", 1]]) {
    const before = await shownLines();
    await page.keyboard.press(key);
    equal((await shownLines())[0], before[moved], "the listing, " + key);
  }
  await page.keyboard.press("Home");
  await page.click("#show-records");
});

await check("Go to record: the record first in view, marked, its whole time stamp told", async () => {
  const go = async (number) => {
    await page.$eval("#goto", (input) => { input.value = ""; });
    await page.type("#goto", String(number));
    await page.keyboard.press("Enter");
    return page.$eval("#went", (span) => span.textContent);
  };
  const told = await go(777777);
  equal(await firstRecord(), 777777, "first in view");
  equal(await page.$eval("#records tbody tr", (tr) => tr.classList.contains("target")), true, "marked");
  const stamp = JSON.parse(millionJson.toString().split("\n")[777777]).time;
  equal(told, `Record 777,777, ${stamp.slice(0, 10)} ${stamp.slice(11, 19)} UTC.`, "told");
  equal(await go(1000000), "There is no record 1,000,000: the file has records 0 to 999,999.", "past the end");
  // As people write numbers, and what is no number; each answer replaces the last.
  const stampOf = (n) => {
    const time = JSON.parse(millionJson.toString().split("\n")[n]).time;
    return `${time.slice(0, 10)} ${time.slice(11, 19)} UTC.`;
  };
  for (const [typed, first, answer] of [
    ["1,000", 1000, "Record 1,000, " + stampOf(1000)],
    [" 42 ", 42, "Record 42, " + stampOf(42)],
    ["0042", 42, "Record 42, " + stampOf(42)],
    ["99999999999999999999", 42, "There is no record 99,999,999,999,999,999,999: the file has records 0 to 999,999."],
    ["1" + "0".repeat(40), 42, "There is no record 10,000,000,000,000,000,000,000,000,000,000,000,000,000: " +
                               "the file has records 0 to 999,999."],
    ["12a", 42, "Type a record's number, such as 42 or 1,000."]]) {
    equal(await go(typed), answer, "typed " + JSON.stringify(typed));
    equal(await firstRecord(), first, "first in view after " + JSON.stringify(typed));
  }
  // Typing again clears the last answer.
  await page.type("#goto", "7");
  equal(await page.$eval("#went", (span) => span.textContent), "", "the old answer cleared");
  // In another order, the record's own place.
  await page.click("thead button[data-column='5']");
  await ready();
  await go(5);
  equal(await firstRecord(), 5, "first in view, sorted on Size");
  await page.click("thead button[data-column='0']");
  await ready();
  await page.click("#show-listing");
  await go(123456);
  equal(/^\s*[0-9a-f]+ /.test(await page.$eval("#listing .rows .row.target", (row) => row.textContent)), true, "in the listing");
  const line = (await listingText()).split("\n")[0];
  equal(line, commandLine(million, "--codepage", "437", "--utf8").toString().split("\n")[5 + 123456], "its row first");
  await page.$eval("#goto", (input) => { input.value = ""; });
  fs.rmSync(million);
});

await check("from the keyboard alone: open the records, sort on a column, filter", async () => {
  await open(russian, "auto");
  await page.focus("#show-records");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#records tbody td");
  await page.focus("thead button[data-column='5']");
  await page.keyboard.press("Enter");
  equal(await page.$eval("thead button[data-column='5']", (b) => b.parentElement.getAttribute("aria-sort")),
        "ascending", "sorted on Size");
  // Space on a sort button is the button's, not the list's.
  for (const order of ["descending", "ascending"]) {
    await page.keyboard.press("Space");
    await page.waitForFunction(() => !state.working);
    equal(await page.$eval("thead button[data-column='5']", (b) => b.parentElement.getAttribute("aria-sort")),
          order, "Space on Size");
  }
  const sizes = await page.$$eval("#records tbody tr td:nth-child(6)", (cells) => cells.map((c) => c.textContent));
  equal(sizes.join(","), "-5,7,1024", "sizes in order");
  await page.focus("#filter");
  await page.keyboard.type("Иван");
  const kept = await page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
  equal(kept.join(","), "0", "filtered");
  await filterFor("");
  await page.click("thead button[data-column='0']");
  // At a phone's width and at 200% zoom, for a person to look at.
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await page.screenshot({ path: path.join(out, "records-phone.png") });
  await page.setViewport({ width: 600, height: 450, deviceScaleFactor: 2 });
  await page.click("#show-listing");
  await page.screenshot({ path: path.join(out, "listing-200.png") });
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await page.setViewport({ width: 1200, height: 900 });
  await page.click("#show-records");
  await page.screenshot({ path: path.join(out, "records-dark.png") });
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await page.setViewport({ width: 1280, height: 800 });
  await page.click("#show-listing");
  await page.screenshot({ path: path.join(out, "listing-1280x800.png") });
  await page.setViewport({ width: 1200, height: 900 });
});

const hebrew = table("he.dir", "862", [
  ["1a", "משה", "כולם", "1991-03-14 09:26:53", "1024", "פרוטוקול הישיבה"],
  ["2b", "דוד", "SYSOP", "1991-03-15 17:02:10", "7", "דוח שנתי"],
  ["3c", "ALICE", "BOB", "1991-03-16 08:00:00", "12", "Minutes"]]);
await check("Hebrew reads right to left inside its columns, and the columns stay in order", async () => {
  await open(hebrew, "862");
  // Each field of the first row, left to right on the screen.
  const xs = await page.$$eval("#listing .rows > span:nth-of-type(1) bdi",
                               (fields) => fields.map((f) => [f.textContent.trim(), f.getBoundingClientRect().left]));
  equal(JSON.stringify(xs.map(([text]) => text)),
        JSON.stringify(["1a", "משה", "כולם", "14/03 09:26", "1024", "פרוטוקול הישיבה"]), "fields");
  const lefts = xs.map(([, left]) => left);
  equal(JSON.stringify(lefts), JSON.stringify([...lefts].sort((a, b) => a - b)), "columns left to right");
  // Every row's fields start where the Latin row's do, to the pixel, each
  // text at the start of its cell.
  const places = await page.$$eval("#listing .rows > span.row", (rows) => rows.map((row) =>
    Array.from(row.querySelectorAll(".cell"), (cell) => [cell.getBoundingClientRect().left,
                                                         cell.querySelector("bdi").getBoundingClientRect().left])));
  equal(places.length, 3, "rows");
  for (const row of places) {
    equal(JSON.stringify(row.map(([cell]) => cell)), JSON.stringify(places[2].map(([cell]) => cell)), "cells in place");
    for (const [cell, words] of row) if (Math.abs(cell - words) > 0.5) throw new Error("text off its cell's start");
  }
  await page.screenshot({ path: path.join(out, "listing-hebrew.png") });
});

const cases = table("cases.dir", "850", [
  ["1", "ALICE", "BOB", "0", "1", "MINUTES FINAL"], ["2", "bob", "ALICE", "60", "2", "Minutes of the meeting"],
  ["3", "Jürgen", "ALL", "120", "3", "Größe der Dateien"], ["4", "Eve", "ALL", "180", "4", "apple"],
  ["5", "x\\x01y", "ALL", "240", "5", "zebra"]]);
await check("the filter finds text in any case, counts what it keeps and says when nothing", async () => {
  await open(cases, "850");
  await page.click("#show-records");
  for (const [typed, wanted] of [["minutes", "0,1"], ["GRÖSSE", "2"], ["größe", "2"], ["ALICE", "0,1"]]) {
    await filterFor(typed);
    const kept = await page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
    equal(kept.join(","), wanted, "kept for " + typed);
    equal(await page.$eval("#kept", (e) => e.textContent),
          wanted ? wanted.split(",").length + " of 5 records" : "No records hold '" + typed + "'.", "count for " + typed);
  }
  await filterFor("minutes");
  equal(await page.$eval("#records tbody mark", (m) => m.textContent), "MINUTES", "the match marked");
  await filterFor("");
  // Control bytes as the listing's glyphs, the file number in hexadecimal.
  const last = await page.$$eval("#records tbody tr:last-child td", (cells) => cells.map((c) => c.textContent));
  equal(last[2], "x☺y", "glyph");
  await open(russian, "auto");
  await filterFor("протокол");
  equal(await page.$eval("#kept", (e) => e.textContent), "1 of 3 records", "Cyrillic in any case");
  await filterFor("");
  await page.click("#show-listing");
});

const ties = table("ties.dir", "437", [
  ["1", "A", "X", "0", "5", "one"], ["2", "B", "X", "0", "5", "two"], ["3", "C", "X", "0", "1", "three"]]);
await check("equal records stay in file order, sorted either way", async () => {
  await open(ties, "437");
  await page.click("#show-records");
  const order = () => page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
  await page.click("thead button[data-column='5']");
  equal((await order()).join(","), "2,0,1", "ascending");
  await page.click("thead button[data-column='5']");
  equal((await order()).join(","), "0,1,2", "descending");
  await page.click("thead button[data-column='0']");
  await page.click("#show-listing");
});

await check("text sorts as people sort it: letters before accents before case", async () => {
  await open(cases, "850");
  await page.click("#show-records");
  await page.click("thead button[data-column='6']");
  const titles = () => page.$$eval("#records tbody tr td:nth-child(7)", (cells) => cells.map((c) => c.textContent));
  // The order Intl.Collator gives, as people expect it.
  const collated = (list) => page.evaluate((l) => [...l].sort(new Intl.Collator("en").compare), list);
  const latin = await titles();
  equal(latin.join("|"), "apple|Größe der Dateien|MINUTES FINAL|Minutes of the meeting|zebra", "titles");
  equal(latin.join("|"), (await collated(latin)).join("|"), "as Intl.Collator sorts");
  const cyrillic = table("sort.dir", "866", [["1", "a", "b", "0", "1", "Протокол"], ["2", "a", "b", "0", "1", "отчёт"],
                                              ["3", "a", "b", "0", "1", "Ёлка"], ["4", "a", "b", "0", "1", "ель"]]);
  await open(cyrillic, "866");
  const russianTitles = await titles();
  equal(russianTitles.join("|"), "Ёлка|ель|отчёт|Протокол", "Cyrillic titles");
  equal(russianTitles.join("|"), (await collated(russianTitles)).join("|"), "Cyrillic as Intl.Collator sorts");
  await page.click("thead button[data-column='0']");
  await page.click("#show-listing");
});

await check("the records shown are saved in their order, as the command line's lines filtered and sorted", async () => {
  await open(cases, "850");
  await page.click("#show-records");
  await page.click("thead button[data-column='5']");
  await page.click("thead button[data-column='5']");  // size, descending
  await filterFor("minutes");
  await press("#shown-only");
  const lines = commandLine(cases, "--codepage", "850", "--json").toString().split("\n").filter((l) => l)
    .map((l) => JSON.parse(l));
  const wanted = lines.filter((r) => /minutes/i.test(r.from + r.to + r.title)).sort((a, b) => b.size - a.size);
  const got = (await saved("#save-json", "cases.jsonl")).toString().split("\n").filter((l) => l).map((l) => JSON.parse(l));
  equal(JSON.stringify(got), JSON.stringify(wanted), "JSON of the records shown");
  await page.$eval("#bom", (box) => { box.checked = false; });
  await page.$eval("#formulas", (box) => { box.checked = false; });
  await page.select("#separator", ",");
  const csv = (await saved("#save-csv", "cases.csv")).toString().split("\r\n");
  const all = commandLine(cases, "--codepage", "850", "--csv").toString().split("\r\n");
  equal(JSON.stringify(csv), JSON.stringify([all[0], all[2], all[1], ""]), "CSV of the records shown");
  await press("#shown-only");
  await filterFor("");
  await page.click("thead button[data-column='0']");
  await page.click("#show-listing");
});

await check("an unsure guess shows the readings side by side, and a click reads the file so", async () => {
  const one = table("one.dir", "437", [["1", "A", "B", "0", "1", "Noël"]]);
  await open(one, "auto");
  const told = await messages();
  if (!/^Read as code page 437 \(United States\), guessed from 1 letter\. Code page \w+ reads it differently/.test(told))
    throw new Error(told);
  const readings = await page.$$eval("#readings tbody tr", (rows) => rows.map((row) =>
    row.children[0].textContent + " " + row.children[2].textContent));
  if (readings.length < 2 || readings.length > 6 || !readings[0].startsWith("437, ") || !readings[0].endsWith("Noël"))
    throw new Error(JSON.stringify(readings));
  // What the figure means, the reading in use marked, where they differ marked.
  if (!/fit: .*lower is better/.test(await page.$eval("#readings-heading", (p) => p.textContent)))
    throw new Error("the fit not explained");
  const inUse = () => page.$$eval("#readings tbody tr", (rows) => rows.map((row) =>
    row.getAttribute("aria-current") === "true" ? row.children[0].textContent : "").filter((t) => t));
  equal(JSON.stringify(await inUse()), JSON.stringify([readings[0].replace(/ Noël$/, "")]), "the one in use");
  equal(await page.$eval("#readings tbody tr:nth-child(2) mark", (mark) => mark.textContent.length), 1,
        "the letter that differs");
  await page.setViewport({ width: 1280, height: 800 });
  await page.screenshot({ path: path.join(out, "readings-1280x800.png") });
  await page.setViewport({ width: 1200, height: 900 });
  // The readings in their menu beside the messages, opened.
  await page.click("#readings-menu summary");
  await page.click("#readings tbody tr:nth-child(2) button");
  await page.waitForFunction(() => document.getElementById("page").value !== "auto");
  const chosen = await page.$eval("#page", (select) => select.value);
  equal(await page.$eval("#listing .rows", (rows) => rows.textContent).then((t) => t.includes("No")), true, "listed");
  equal(readings[1].startsWith(chosen), true, "the page clicked");
  // The readings stay, the one clicked now in use; and back to the first.
  await page.waitForFunction(() => document.querySelector("#readings tbody tr:nth-child(2)[aria-current=true]"));
  equal((await page.$$eval("#readings tbody tr", (rows) => rows.length)), readings.length, "the readings stay");
  await page.click("#readings tbody tr:nth-child(1) button");
  await page.waitForFunction(() => document.querySelector("#readings tbody tr:nth-child(1)[aria-current=true]"));
  equal(await page.$eval("#page", (select) => select.value), "437", "back to the first");
});

await check("a name with bidirectional controls is masked in the status line and the download", async () => {
  const masked = path.join(out, "files", "rid\u202Etxt.dir");
  fs.copyFileSync(russian, masked);
  await open(masked, "866");
  equal(await page.$eval("#name", (e) => e.textContent), "rid?txt.dir", "status line");
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
  await press("#save-json");
  await page.waitForFunction(() => true);
  let names = [];
  for (let i = 0; i < 100 && !names.some((n) => n.endsWith(".jsonl")); ++i) {
    await sleep(100);
    names = fs.readdirSync(downloads);
  }
  // The browser may put its own character for the masked one.
  if (!names.some((n) => /^rid.txt\.jsonl$/.test(n) && !n.includes("\u202E"))) throw new Error(names.join(" "));
});

await check("a partial record after 1,024 records is told once; a file too large is refused in plain words", async () => {
  const long = path.join(out, "files", "long.dir");
  fs.writeFileSync(long, Buffer.concat([Buffer.alloc(114 * 2000, 0x41), Buffer.alloc(5, 0x42)]));
  await open(long, "437");
  equal(await messages(), "The file ends in 5 bytes that are not a whole record; they are not listed.\n", "once");
  const huge = path.join(out, "files", "huge.dir");
  const fd = fs.openSync(huge, "w");
  fs.ftruncateSync(fd, 2 ** 31 + 114);
  fs.closeSync(fd);
  await page.select("#page", "437");
  await (await page.$("#file")).uploadFile(huge);
  await page.waitForFunction(() => /is too large for a browser page: at most 2 GB\.\n$/.test(document.getElementById("messages").textContent));
  equal(await page.$eval("#count", (e) => e.textContent), "", "no count");
  fs.rmSync(huge);
});

await check("files chosen in quick succession: the last is shown; a page chosen while reading counts", async () => {
  await page.select("#page", "auto");
  for (const file of [sample, polish, russian]) await (await page.$("#file")).uploadFile(file);
  await page.waitForFunction(() => document.getElementById("name").textContent === "ru.dir" &&
                                   /records$/.test(document.getElementById("count").textContent));
  if (!(await listingText()).includes("Протокол собрания")) throw new Error("not the last file");
  const big = path.join(out, "files", "big2.dir");
  execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "--cyrillic", "300000", big]);
  await page.select("#page", "437");
  await (await page.$("#file")).uploadFile(big);
  await page.select("#page", "866");
  await page.waitForFunction(() => /300,000 records/.test(document.getElementById("count").textContent));
  // Read as 866 once it was all read: Russian words, not 437's signs.
  await page.waitForFunction(() => /[а-я]{3}/.test(document.querySelector("#listing .rows").textContent));
  fs.rmSync(big);
});

await check("several files dropped open together, their names masked; the same file chosen again reads again", async () => {
  await page.select("#page", "437");
  await page.evaluate(() => {
    window.quorlTimes = {};
    const drop = new DataTransfer();
    const record = new Uint8Array(114);
    record.set([65, 66], 48);
    drop.items.add(new File([record], "second.dir"));
    drop.items.add(new File([record], "first.dir"));
    drop.items.add(new File([record], "th\u202Eird.dir"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: drop, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => window.quorlTimes.counted !== undefined);
  equal(await page.$eval("#count", (e) => e.textContent), "3 records in 3 files.", "the count");
  equal(JSON.stringify(await page.$$eval("#summary tbody button", (all) => all.map((b) => b.textContent))),
        JSON.stringify(["first.dir", "second.dir", "th?ird.dir"]), "in the order of their names, masked");
  await open(polish, "852");
  equal(await page.$eval("#summary", (e) => e.hidden), true, "one file: no summary");
  await open(polish, "852");
  equal(await page.$eval("#name", (e) => e.textContent), "pl.dir", "read again");
});

// An archive: files of different pages, in a folder with a folder inside,
// a name in capitals, and a file that is no directory file.
const archive = path.join(out, "files", "arch");
fs.mkdirSync(path.join(archive, "sub"), { recursive: true });
fs.mkdirSync(path.join(archive, "Zeta"), { recursive: true });
fs.copyFileSync(russian, path.join(archive, "ru.dir"));
fs.copyFileSync(polish, path.join(archive, "sub", "PL.DIR"));
fs.copyFileSync(sample, path.join(archive, "Zeta", "sample.Dir"));
fs.copyFileSync(short, path.join(archive, "short.dir"));
fs.writeFileSync(path.join(archive, "notes.txt"), "not a directory file");
const several = path.join(out, "files", "several");
fs.mkdirSync(several);
for (const file of [russian, polish, sample]) fs.copyFileSync(file, path.join(several, path.basename(file)));
const inSeveral = ["pl.dir", "ru.dir", "sample.dir"];
// What quorl writes for the files, run where they are.
function each(cwd, files, ...options) {
  return execFileSync(quorl, [...options, ...files], { cwd, stdio: ["ignore", "pipe", "ignore"], maxBuffer: 2 ** 30 });
}
// The same when a file cannot be opened: its standard output whatever the status.
function eachFailing(cwd, files, ...options) {
  return spawnSync(quorl, [...options, ...files], { cwd, maxBuffer: 2 ** 30 }).stdout;
}
// The workbook as quorl writes it with -o FILE (each part's sizes in its
// header, as the page writes them), whatever the status.
function workbookFile(cwd, files, ...options) {
  const book = path.join(out, "command-line.xlsx");
  spawnSync(quorl, [...options, "-o", book, ...files], { cwd, maxBuffer: 2 ** 30 });
  return fs.readFileSync(book);
}
// The listing whole, in a window tall enough for it.
async function tallListing() {
  await page.setViewport({ width: 1200, height: 2400 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const listing = await listingText();
  await page.setViewport({ width: 1200, height: 900 });
  return listing;
}
async function openMany(files, codePage = "auto", input = "#file") {
  await page.select("#page", codePage);
  await page.evaluate(() => { window.quorlTimes = {}; });
  await (await page.$(input)).uploadFile(...files);
  await page.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
  await ready();
}
const summaryRows = () => page.$$eval("#summary tbody tr, #summary tfoot tr", (rows) =>
  rows.map((row) => Array.from(row.children, (cell) => cell.textContent).join("|")));
const recordRows = () => page.$$eval("#records tbody tr", (rows) =>
  rows.map((row) => Array.from(row.children, (cell) => cell.textContent)));

await check("the workbook saved is quorl --xlsx's bytes: a file in its page or with auto, an archive with auto", async () => {
  for (const [files, codePage, name] of [[[sample], "437", "sample.xlsx"], [[russian], "auto", "ru.xlsx"],
                                         [["pl.dir", "ru.dir"], "auto", "archive.xlsx"]]) {
    const archive = files.length > 1;
    if (archive) await openMany(files.map((f) => path.join(several, f)), codePage);
    else await open(files[0], codePage);
    const want = archive ? workbookFile(several, files, "--each", "--codepage", codePage, "--xlsx")
                         : workbookFile(path.dirname(files[0]), [path.basename(files[0])], "--codepage", codePage,
                                        "--xlsx");
    const got = await saved("#save-xlsx", name);
    equal(got.subarray(0, 4).toString("latin1"), "PK\x03\x04", name + " a zip");
    equal(got, want, name + " the command line's bytes");
  }
});

await check("several files chosen: one table with the File first, each file in its own page, every save quorl --each's", async () => {
  await openMany(inSeveral.map((f) => path.join(several, f)).reverse());
  equal(await page.$eval("#count", (e) => e.textContent), "11 records in 3 files.", "the count");
  equal(await tallListing(), each(several, inSeveral, "--each", "--codepage", "auto", "--utf8").toString(), "the listing");
  equal(JSON.stringify(await summaryRows()), JSON.stringify([
    "pl.dir|2|1970-01-01|1970-01-01|852|sure", "ru.dir|3|1970-01-01|1991-03-15|866|sure",
    "sample.dir|6|1970-01-01|2038-01-19|437|ascii", "3 files|11|1970-01-01|2038-01-19||"]), "the summary");
  equal(await page.$eval("#name", (e) => e.textContent), "archive", "the archive named as its saves are");
  for (const [codePage, how] of [["auto", "auto"], ["852", "852"]]) {
    const pageOption = ["--each", "--codepage", how];
    await page.select("#page", codePage);
    await ready();
    equal(await saved("#save-json", "archive.jsonl"), each(several, inSeveral, ...pageOption, "--json"), codePage + " json");
    equal(await saved("#save-listing", "archive.txt"), each(several, inSeveral, ...pageOption, "--utf8"), codePage + " listing");
    await page.$eval("#bom", (box) => { box.checked = true; });
    await page.$eval("#formulas", (box) => { box.checked = true; });
    await page.select("#separator", ";");
    equal(await saved("#save-csv", "archive.csv"),
          each(several, inSeveral, ...pageOption, "--csv", "--bom", "--separator", ";", "--escape-formulas"), codePage + " csv");
    await page.$eval("#bom", (box) => { box.checked = false; });
    await page.$eval("#formulas", (box) => { box.checked = false; });
    await page.select("#separator", ",");
    equal(await saved("#save-csv", "archive.csv"), each(several, inSeveral, ...pageOption, "--csv"), codePage + " plain csv");
  }
  await page.select("#page", "auto");
  await ready();
  // The records shown, sorted and filtered across the files, saved as the
  // command line's lines in that order.
  await page.click("#show-records");
  const rows = await recordRows();
  equal(JSON.stringify(rows[2]), JSON.stringify(["ru.dir", "0", "1a", "Иванов", "Петрова", "1991-03-14 09:26:53",
                                                 "1024", "Протокол собрания"]), "a record, its file first");
  const lines = each(several, inSeveral, "--each", "--codepage", "auto", "--json").toString().split("\n").slice(0, -1);
  await page.$eval("#shown-only", (box) => { box.checked = true; });
  await page.click("thead button[data-column='5']");
  await page.click("thead button[data-column='5']");
  await ready();
  const titles = lines.map((line) => JSON.parse(line).title);
  const sizes = lines.map((line) => JSON.parse(line).size);
  const bySize = lines.map((_, i) => i).sort((a, b) => sizes[b] - sizes[a] || a - b);
  equal(await saved("#save-json", "archive.jsonl"), Buffer.from(bySize.map((i) => lines[i] + "\n").join("")),
        "sorted on Size, descending");
  await filterFor("о");
  await ready();
  const kept = bySize.filter((i) => /[оО]/.test(JSON.parse(lines[i]).from + JSON.parse(lines[i]).to + titles[i]));
  equal(await saved("#save-json", "archive.jsonl"), Buffer.from(kept.map((i) => lines[i] + "\n").join("")),
        "filtered");
  equal(await saved("#save-csv", "archive.csv"), Buffer.from(
    [each(several, inSeveral, "--each", "--codepage", "auto", "--csv").toString().split("\n")[0]].concat(
      kept.map((i) => each(several, inSeveral, "--each", "--codepage", "auto", "--csv").toString().split("\n")[i + 1]))
      .join("\n") + "\n"), "filtered, as CSV");
  await filterFor("");
  await page.$eval("#shown-only", (box) => { box.checked = false; });
  await page.click("thead button[data-column='0']");
  await ready();
  await page.click("#show-listing");
});

await check("a folder: its directory files in name order, folders within it too, as quorl --each walks it", async () => {
  await openMany([archive], "auto", "#folder");
  const found = ["arch/Zeta/sample.Dir", "arch/ru.dir", "arch/short.dir", "arch/sub/PL.DIR"];
  equal(JSON.stringify(await page.$$eval("#summary tbody button", (all) => all.map((b) => b.textContent))),
        JSON.stringify(found), "the files found");
  equal(await page.$eval("#name", (e) => e.textContent), "arch", "named by the folder");
  const cwd = path.dirname(archive);
  equal(await tallListing(), each(cwd, ["arch"], "--each", "--codepage", "auto", "--utf8").toString(), "the listing");
  equal(await saved("#save-json", "arch.jsonl"), each(cwd, ["arch"], "--each", "--codepage", "auto", "--json"), "json");
  equal(await saved("#save-csv", "arch.csv"), each(cwd, ["arch"], "--each", "--codepage", "auto", "--csv"), "csv");
  await page.click("#show-summary");
  equal(await saved("#save-summary", "arch-summary.txt"), each(cwd, ["arch"], "--summary", "--codepage", "auto"),
        "the summary saved");
  // For scripts: JSON Lines, and CSV with the menu's options.
  equal(await saved("#save-summary-json", "arch-summary.jsonl"),
        each(cwd, ["arch"], "--summary", "--codepage", "auto", "--json"), "the summary as JSON Lines");
  equal(await saved("#save-summary-csv", "arch-summary.csv"),
        each(cwd, ["arch"], "--summary", "--codepage", "auto", "--csv"), "the summary as CSV");
  equal(await saved("#save-summary-xlsx", "arch-summary.xlsx"),
        workbookFile(cwd, ["arch"], "--summary", "--codepage", "auto", "--xlsx"), "the summary as a workbook");
  await press("#bom");
  await press("#formulas");
  await page.select("#separator", ";");
  equal(await saved("#save-summary-csv", "arch-summary.csv"),
        each(cwd, ["arch"], "--summary", "--codepage", "auto", "--csv", "--bom", "--escape-formulas", "--separator", ";"),
        "the summary as CSV with a byte order mark, ';' and the formula guard");
  await press("#bom");
  await press("#formulas");
  await page.select("#separator", ",");
  equal(await messages(), "'arch/short.dir': The file ends in 113 bytes that are not a whole record; they are not listed.\n",
        "a partial record told with its file");
  // Each file in its own page: the Russian and Polish words both read right.
  await page.click("#show-records");
  const cells = (await recordRows()).map((row) => row.join(" ")).join("\n");
  for (const words of ["Протокол собрания", "Zażółć gęślą jaźń"]) if (!cells.includes(words)) throw new Error(cells);
  await page.click("#show-listing");
  const empty = path.join(out, "files", "nothing");
  fs.mkdirSync(empty);
  fs.writeFileSync(path.join(empty, "readme.txt"), "x");
  await page.evaluate(() => { window.quorlTimes = {}; });
  await (await page.$("#folder")).uploadFile(empty);
  await page.waitForFunction(() => document.getElementById("messages").textContent !== "");
  equal(await messages(), "'nothing' holds no directory file (no name ending in .dir).\n", "a folder without any");
});

// ZIP archives made for the checks: each entry from a file (or `random`
// bytes, or `zeros`), stored, deflated or by bzip2; `raw`, a name's bytes
// written without the UTF-8 flag (`cp866`, a name in code page 866); `crc`, a byte of its data changed; `encrypted`,
// its flag set.
const zipMaker = path.join(out, "files", "make_zip.py");
fs.writeFileSync(zipMaker, `
import json, random, struct, sys, zipfile
target, spec = sys.argv[1], json.loads(sys.argv[2])
methods = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2}
with zipfile.ZipFile(target, "w") as z:
    for i, e in enumerate(spec):
        data = (open(e["from"], "rb").read() if "from" in e else bytes(e["zeros"]) if "zeros" in e
                else random.Random(i).randbytes(e["random"]))
        if "cp866" in e: e["raw"] = e["cp866"].encode("cp866").hex()
        name = e.get("name") or ("~%d~" % i).ljust(len(bytes.fromhex(e["raw"])), "~")
        info = zipfile.ZipInfo(name, (1994, 3, 14, 9, 26, 52))
        info.compress_type = methods[e.get("method", "stored")]
        z.writestr(info, data)
b = bytearray(open(target, "rb").read())
for i, e in enumerate(spec):
    if "raw" in e:
        b = b.replace(("~%d~" % i).ljust(len(bytes.fromhex(e["raw"])), "~").encode(), bytes.fromhex(e["raw"]))
infos = zipfile.ZipFile(target).infolist()
at = struct.unpack("<I", b[-6:-2])[0]
for e, info in zip(spec, infos):
    local = info.header_offset
    n, m = struct.unpack("<HH", b[local + 26:local + 30])
    if e.get("crc"): b[local + 30 + n + m + 60] ^= 0x20
    if e.get("encrypted"):
        b[local + 6] |= 1
        b[at + 8] |= 1
    at += 46 + sum(struct.unpack("<HHH", b[at + 28:at + 34]))
open(target, "wb").write(b)
`);
function zipOf(target, entries) {
  execFileSync("python3", [zipMaker, target, JSON.stringify(entries)]);
  return target;
}
const zips = path.join(out, "files", "zips");
fs.mkdirSync(zips);
const inner = zipOf(path.join(zips, "inner.zip"), [{ name: "DEEP/X.DIR", from: polish, method: "deflated" }]);
const areas = zipOf(path.join(zips, "areas.zip"), [
  { name: "AREA2/RU.DIR", from: russian, method: "deflated" },
  { name: "AREA1/FILES.DIR", from: sample },
  { name: "README.TXT", random: 3000 },
  { name: "AREA1/IN.ZIP", from: inner },
  { name: "AREA1/PACKED.ZIP", from: inner, method: "deflated" },
  { name: "AREA3/", random: 0 },
  { name: "area1/late.dir", from: polish, method: "deflated" }]);
// What quorl --each writes for `files` run in `cwd`, whatever the status,
// and what it tells, without its name first as the page tells it.
function eachTold(cwd, files, ...options) {
  // Its standard output not caught: a large one would stop it part way.
  return spawnSync(quorl, ["--each", ...options, ...files], { cwd, stdio: ["ignore", "ignore", "pipe"] })
    .stderr.toString().replace(/^quorl: /gm, "");
}
// Every save of the archive open now, as quorl --each writes it for `files`.
async function savesAre(cwd, files, name, codePage) {
  const options = ["--each", "--codepage", codePage];
  equal(await tallListing(), eachFailing(cwd, files, ...options, "--utf8").toString(), name + ": the listing view");
  equal(await saved("#save-listing", name + ".txt"), eachFailing(cwd, files, ...options, "--utf8"), name + ": listing");
  equal(await saved("#save-json", name + ".jsonl"), eachFailing(cwd, files, ...options, "--json"), name + ": json");
  equal(await saved("#save-csv", name + ".csv"), eachFailing(cwd, files, ...options, "--csv"), name + ": csv");
  equal(await saved("#save-xlsx", name + ".xlsx"), workbookFile(cwd, files, ...options, "--xlsx"), name + ": workbook");
  equal(await saved("#save-summary", name + "-summary.txt"), eachFailing(cwd, files, "--summary", "--codepage", codePage),
        name + ": summary");
  equal(await saved("#save-summary-json", name + "-summary.jsonl"),
        eachFailing(cwd, files, "--summary", "--codepage", codePage, "--json"), name + ": summary as JSON Lines");
  equal(await saved("#save-summary-csv", name + "-summary.csv"),
        eachFailing(cwd, files, "--summary", "--codepage", codePage, "--csv"), name + ": summary as CSV");
  equal(await saved("#save-summary-xlsx", name + "-summary.xlsx"),
        workbookFile(cwd, files, "--summary", "--codepage", codePage, "--xlsx"), name + ": summary as a workbook");
}
const fileNames = async () => JSON.stringify(await page.$$eval("#summary tbody button", (all) => all.map((b) => b.textContent)));
const commandLineNames = (cwd, files, ...options) => JSON.stringify([...new Set(
  eachFailing(cwd, files, "--each", "--json", ...options).toString().split("\n").filter((l) => l).map((l) => JSON.parse(l).file))]);

await check("a ZIP archive chosen: stored and deflated entries, ZIPs in it stored and deflated, as quorl --each lists them", async () => {
  await page.$eval("#bom", (box) => { box.checked = false; });
  await page.$eval("#formulas", (box) => { box.checked = false; });
  await page.select("#separator", ",");
  for (const codePage of ["auto", "437"]) {
    await openMany([areas], codePage);
    equal(await fileNames(), JSON.stringify(["areas.zip/AREA1/FILES.DIR", "areas.zip/AREA1/IN.ZIP/DEEP/X.DIR",
      "areas.zip/AREA1/PACKED.ZIP/DEEP/X.DIR", "areas.zip/AREA2/RU.DIR", "areas.zip/area1/late.dir"]), "the files, in order");
    equal(await fileNames(), commandLineNames(zips, ["areas.zip"], "--codepage", codePage), "as the command line names them");
    equal(await page.$eval("#name", (e) => e.textContent), "areas", "named after the archive");
    await savesAre(zips, ["areas.zip"], "areas", codePage);
    if (codePage === "437") equal(await messages(), "", "nothing told");
  }
});

await check("names without the UTF-8 flag: with auto guessed as quorl --each --codepage auto guesses them, else read in 437", async () => {
  const russianNames = zipOf(path.join(zips, "ru.zip"), [
    { cp866: "ПРОГРАММЫ/ИГРЫ.DIR", from: russian }, { cp866: "ДОКУМЕНТЫ/ПИСЬМА.DIR", from: sample, method: "deflated" },
    { cp866: "ОБЩИЙ/ФАЙЛЫ.DIR", from: polish }, { name: "ascii/plain.dir", from: sample }]);
  for (const codePage of ["auto", "866", "437"]) {
    await openMany([russianNames], codePage);
    equal(await fileNames(), commandLineNames(zips, ["ru.zip"], "--codepage", codePage), codePage + ": the names");
    await savesAre(zips, ["ru.zip"], "ru", codePage);
  }
  await openMany([russianNames], "auto");
  equal((await fileNames()).includes("ru.zip/ПРОГРАММЫ/ИГРЫ.DIR"), true, "read in 866");
  // Another page chosen once it is open: the names as that page reads them.
  for (const codePage of ["866", "852", "auto"]) {
    await page.evaluate(() => { window.quorlTimes = {}; });
    await page.select("#page", codePage);
    await page.waitForFunction(() => !state.loading && state.parts.length > 0);
    await ready();
    equal(await fileNames(), commandLineNames(zips, ["ru.zip"], "--codepage", codePage), codePage + " chosen after: the names");
    equal(await saved("#save-json", "ru.jsonl"), eachFailing(zips, ["ru.zip"], "--each", "--codepage", codePage, "--json"),
          codePage + " chosen after: json");
  }
  const guessed = eachTold(zips, ["ru.zip"], "--codepage", "auto").split("\n").filter((l) => / names in code page /.test(l));
  equal(guessed.length, 1, "the command line tells the names' page");
  equal((await messages()).split("\n").includes(guessed[0]), true, "the page tells it in the same words");
});

await check("a deflated entry is guessed from its first 1,024 records, a stored one from as far as the guess reads", async () => {
  // 1,100 records of English, then Russian: the Russian is past the first
  // 1,024 records.
  const late = path.join(zips, "late.dir");
  fs.writeFileSync(late, Buffer.concat([fs.readFileSync(table("en-late.dir", "437", Array.from({ length: 1100 },
    (_, i) => [String(i + 1), "SYSOP", "ALL", "0", "1", "Minutes " + i]))), fs.readFileSync(russian)]));
  zipOf(path.join(zips, "late.zip"), [{ name: "DEFLATED.DIR", from: late, method: "deflated" }, { name: "STORED.DIR", from: late }]);
  await openMany([path.join(zips, "late.zip")], "auto");
  equal(JSON.stringify(await summaryRows()), JSON.stringify(["late.zip/DEFLATED.DIR|1,103|1970-01-01|1991-03-15|437|ascii",
    "late.zip/STORED.DIR|1,103|1970-01-01|1991-03-15|866|sure", "2 files|2,206|1970-01-01|1991-03-15||"]),
        "the stored entry read ahead, the deflated one not");
  const unseen = eachTold(zips, ["late.zip"], "--codepage", "auto").split("\n").filter((l) => /did not see/.test(l));
  equal(unseen.length, 1, "the command line tells a record the guess did not see");
  equal((await messages()).split("\n").includes(unseen[0]), true, "the page tells it in the same words");
  equal(await saved("#save-json", "late.jsonl"), eachFailing(zips, ["late.zip"], "--each", "--codepage", "auto", "--json"), "json");
  equal(await saved("#save-xlsx", "late.xlsx"), workbookFile(zips, ["late.zip"], "--each", "--codepage", "auto", "--xlsx"),
        "workbook");
});

await check("a folder holding an ISO 9660 image (Joliet names) with a ZIP inside, as quorl --each walks it", async () => {
  const shelf = path.join(out, "files", "cdshelf");
  const root = path.join(out, "files", "cdroot");
  fs.mkdirSync(path.join(root, "BBS", "Files"), { recursive: true });
  fs.copyFileSync(areas, path.join(root, "BBS", "AREAS.ZIP"));
  fs.copyFileSync(sample, path.join(root, "BBS", "Main.dir"));
  fs.copyFileSync(russian, path.join(root, "BBS", "Files", "Russian area.dir"));
  fs.writeFileSync(path.join(root, "README.TXT"), "a disc of directory files");
  fs.mkdirSync(shelf, { recursive: true });
  execFileSync("genisoimage", ["-quiet", "-J", "-V", "SHELF", "-o", path.join(shelf, "cd.iso"), root]);
  fs.copyFileSync(polish, path.join(shelf, "top.dir"));
  fs.writeFileSync(path.join(shelf, "notes.txt"), "no archive");
  for (const codePage of ["auto", "852"]) {
    await openMany([shelf], codePage, "#folder");
    equal(await fileNames(), commandLineNames(path.dirname(shelf), ["cdshelf"], "--codepage", codePage), "the files");
    equal((await fileNames()).includes("cdshelf/cd.iso/BBS/AREAS.ZIP/AREA1/FILES.DIR"), true, "a ZIP in the image");
    equal((await fileNames()).includes("cdshelf/cd.iso/BBS/Files/Russian area.dir"), true, "Joliet's names");
    await savesAre(path.dirname(shelf), ["cdshelf"], "cdshelf", codePage);
  }
});

await check("entries quorl --each skips are told in its words and the rest listed; a cut-off archive lists what it has", async () => {
  const bad = zipOf(path.join(zips, "bad.zip"), [
    { name: "BAD.DIR", from: sample, crc: true }, { name: "GOOD.DIR", from: russian, method: "deflated" },
    { name: "LOCKED.DIR", from: sample, encrypted: true }, { name: "BZ.DIR", from: sample, method: "bzip2" },
    { name: "BOMB.DIR", zeros: 12000000, method: "deflated" }, { name: "BADDEFLATE.DIR", from: polish, method: "deflated", crc: true }]);
  const whole = fs.readFileSync(zipOf(path.join(zips, "whole.zip"), [
    { name: "ONE.DIR", from: sample }, { name: "TWO.DIR", from: polish, method: "deflated" }]));
  fs.writeFileSync(path.join(zips, "cut.zip"), whole.subarray(0, whole.length - 40));
  // ZIPs within ZIPs, one more than 8 deep.
  let nest = zipOf(path.join(zips, "nest0.zip"), [{ name: "DEEPEST.DIR", from: sample }]);
  for (let k = 1; k <= 9; ++k) {
    nest = zipOf(path.join(zips, "nest" + k + ".zip"), [{ name: "N.ZIP", from: nest }].concat(
      k % 4 === 1 ? [{ name: "L" + k + ".DIR", from: polish }] : []));
  }
  fs.copyFileSync(nest, path.join(zips, "nest.zip"));
  // An image whose folder holds itself: its record for BBS points back at
  // the root, in both trees.
  const loopRoot = path.join(out, "files", "looproot");
  fs.mkdirSync(path.join(loopRoot, "BBS"), { recursive: true });
  fs.copyFileSync(sample, path.join(loopRoot, "BBS", "MAIN.DIR"));
  fs.copyFileSync(polish, path.join(loopRoot, "TOP.DIR"));
  execFileSync("genisoimage", ["-quiet", "-J", "-o", path.join(zips, "loop.iso"), loopRoot]);
  execFileSync("python3", ["-c", `
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
for at in range(16 * 2048, 24 * 2048, 2048):
    if b[at] in (1, 2) and b[at + 1:at + 6] == b"CD001":
        root = struct.unpack("<I", b[at + 158:at + 162])[0] * 2048
        size = struct.unpack("<I", b[at + 166:at + 170])[0]
        i = root
        while i < root + size and b[i]:
            n = b[i + 32]
            if b[i + 25] & 2 and n > 1:
                b[i + 2:i + 10] = struct.pack("<I", root // 2048) + struct.pack(">I", root // 2048)
            i += b[i]
open(sys.argv[1], "wb").write(b)
`, path.join(zips, "loop.iso")]);
  const both = ["bad.zip", "cut.zip", "loop.iso", "nest.zip"];
  await openMany(both.map((f) => path.join(zips, f)), "437");
  const told = eachTold(zips, both, "--codepage", "437");
  for (const words of ["CRC-32", "encrypted", "method 12", "inflates to", "cut off", "met before", "more than 8 others"])
    equal(told.includes(words), true, "the command line tells " + words);
  equal(await messages(), told, "told as the command line tells it");
  equal(await fileNames(), commandLineNames(zips, both, "--codepage", "437"), "the files listed");
  await savesAre(zips, both, "archive", "437");
});

await check("an archive whose directory files hold more than a turn's bytes is handed over in turns, as quorl --each lists it", async () => {
  // Four pieces of the million records, 5 MB each: a turn hands over 8 MB,
  // so the walk goes on past what each turn took, skipped entries among them.
  const source = path.join(zips, "pieces.dir");
  execFileSync("python3", [path.join(root, "bench", "random_dir.py"), String(4 * 46000), source]);
  const records = fs.readFileSync(source);
  fs.rmSync(source);
  const pieces = [0, 1, 2, 3].map((k) => {
    const piece = path.join(zips, `piece${k}.dir`);
    fs.writeFileSync(piece, records.subarray(k * 46000 * 114, (k + 1) * 46000 * 114));
    return piece;
  });
  const turns = zipOf(path.join(zips, "turns.zip"), [
    { name: "A/ONE.DIR", from: pieces[0] }, { name: "A/LOCKED.DIR", from: sample, encrypted: true },
    { name: "B/TWO.DIR", from: pieces[1], method: "deflated" }, { name: "B/BAD.DIR", from: sample, crc: true },
    { name: "C/THREE.DIR", from: pieces[2] }, { name: "D/FOUR.DIR", from: pieces[3], method: "deflated" }]);
  // The walks that went on past what a turn before took.
  await page.evaluate(() => {
    const called = window.calling = window.call;
    window.laterTurns = 0;
    window.call = (name, ...args) => {
      if (name === "web_walk" && args[6] > 0) ++window.laterTurns;
      return called(name, ...args);
    };
  });
  await openMany([turns], "437");
  const laterTurns = await page.evaluate(() => {
    window.call = window.calling;
    return window.laterTurns;
  });
  if (laterTurns < 2) throw new Error(laterTurns + " walks past a turn before");
  equal(await messages(), eachTold(zips, ["turns.zip"], "--codepage", "437"), "told as the command line tells it");
  equal(await fileNames(), commandLineNames(zips, ["turns.zip"], "--codepage", "437"), "the files listed");
  equal(await page.$eval("#count", (e) => e.textContent), "184,006 records in 5 files.", "every record");
  // The saves (the view holds only the rows in sight).
  const options = ["--each", "--codepage", "437"];
  equal(await saved("#save-listing", "turns.txt"), eachFailing(zips, ["turns.zip"], ...options, "--utf8"), "listing");
  equal(await saved("#save-json", "turns.jsonl"), eachFailing(zips, ["turns.zip"], ...options, "--json"), "json");
  equal(await saved("#save-xlsx", "turns.xlsx"), workbookFile(zips, ["turns.zip"], ...options, "--xlsx"), "workbook");
  equal(await saved("#save-summary-json", "turns-summary.jsonl"),
        eachFailing(zips, ["turns.zip"], "--summary", "--codepage", "437", "--json"), "summary as JSON Lines");
  for (const piece of pieces) fs.rmSync(piece);
});

await check("an archive is read by slices: a large entry that is no directory file is never read", async () => {
  const big = zipOf(path.join(zips, "big.zip"), [
    { name: "BIG.BIN", random: 8000000 }, { name: "A.DIR", from: sample }, { name: "B.DIR", from: russian, method: "deflated" },
    { name: "C.BIN", random: 2000000, method: "deflated" }]);
  await page.evaluate(() => {
    window.bytesRead = 0;
    const { arrayBuffer, stream } = Blob.prototype;
    window.blobReads = { arrayBuffer, stream };
    Blob.prototype.arrayBuffer = async function () {
      const bytes = await arrayBuffer.call(this);
      window.bytesRead += bytes.byteLength;
      return bytes;
    };
    // A stream may be read in part: counted whole.
    Blob.prototype.stream = function () {
      if (this.size < 1e6) window.bytesRead += this.size;
      else window.bytesStreamed = (window.bytesStreamed || 0) + 1;
      return stream.call(this);
    };
  });
  try {
    await openMany([big], "437");
  } finally {
    await page.evaluate(() => { Object.assign(Blob.prototype, window.blobReads); });
  }
  const read = await page.evaluate(() => window.bytesRead);
  // Its directory, the directory files, and of the large entry what the
  // command line reads of it too, to see that it is no archive: its last
  // 64 KiB.
  if (!(read < 100000)) throw new Error(read + " bytes read of " + fs.statSync(big).size);
  equal(await page.evaluate(() => window.bytesStreamed), 1, "the large deflated entry's start inflated alone");
  await savesAre(zips, ["big.zip"], "big", "437");
});

await check("the summary: a file clicked keeps its records, and back to all; the chart's counts written on it", async () => {
  await openMany([archive], "auto", "#folder");
  await page.$$eval("#summary tbody button", (all) => all[1].click());
  await ready();
  equal(await page.$eval("#records-view", (e) => e.hidden), false, "the records shown");
  const rows = await recordRows();
  equal(JSON.stringify(rows.map((r) => r[0] + " " + r[1])), JSON.stringify(["arch/ru.dir 0", "arch/ru.dir 1", "arch/ru.dir 2"]),
        "only its records");
  equal(await page.$eval("#only", (e) => e.textContent), "Only the records of 'arch/ru.dir' are shown.", "said so");
  await page.setViewport({ width: 1280, height: 800 });
  await page.screenshot({ path: path.join(out, "archive.png") });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await page.$eval("#summary", (e) => e.scrollIntoView());
  await page.screenshot({ path: path.join(out, "archive-phone.png") });
  await page.setViewport({ width: 1200, height: 900 });
  await page.click("#all-files");
  await ready();
  equal((await recordRows()).length, 11, "all the records again");
  equal(await page.$eval("#only", (e) => e.textContent), "", "nothing said");
  // Every year's count is text on the chart, above its year (each bar's
  // year read first, then its count).
  const labels = await page.$$eval("#chart text", (all) => all.map((t) => t.textContent));
  const above = await page.$$eval("#chart g.year", (all) => all.every((g) => {
    const [year, count] = g.querySelectorAll("text");
    return Number(count.getAttribute("y")) < Number(year.getAttribute("y"));
  }));
  equal(above, true, "each count above its year");
  // A continuous axis: the empty years between stand as empty places; 2038
  // stands beyond a gap, after 2037.
  const years = Array.from({ length: 2000 - 1970 + 1 }, (_, i) => 1970 + i);
  const counts = { 1970: 4, 1991: 4, 1992: 1, 2000: 1 };
  equal(labels.join(","), years.map((y) => counts[y] ? y + "," + counts[y] : String(y)).join(",") + ",after 2037,1",
        "the labels");
  await page.click("#show-listing");
});

const turkish = table("tr.dir", "857", [["1", "A", "B", "0", "1", "İstanbul"], ["2", "A", "B", "0", "1", "Şişli"],
                                        ["3", "A", "B", "0", "1", "DIŞ KAPI"]]);
const german = table("de.dir", "850", [["1", "A", "B", "0", "1", "Straße"], ["2", "A", "B", "0", "1", "Le café"]]);
const greek = table("gr.dir", "869", [["1", "A", "B", "0", "1", "ΣΟΦΟΣ"]]);
const fir = table("fir.dir", "866", [["1", "A", "B", "0", "1", "Ёлка"], ["2", "A", "B", "0", "1", "ель"]]);
await check("the filter folds case in every script, and accents when asked; the match is marked as found", async () => {
  await page.click("#show-records");
  // The file, its page, what is typed, without accents or not, the records
  // kept and what is marked in the first.
  for (const [file, codePage, typed, bare, kept, mark] of [
    [turkish, "857", "istanbul", false, "0", "İstanbul"], [turkish, "857", "ŞİŞLİ", false, "1", "Şişli"],
    [turkish, "857", "dış", false, "2", "DIŞ"], [turkish, "857", "ISTANBUL", false, "0", "İstanbul"],
    [german, "850", "ẞ", false, "0", "ß"], [german, "850", "STRAẞE", false, "0", "Straße"],
    [german, "850", "strasse", false, "0", "Straße"], [german, "850", "cafe", false, "", ""],
    [german, "850", "CAFE", true, "1", "café"], [german, "850", "cafe\u0301", false, "1", "café"],
    [greek, "869", "ς", false, "0", "Σ"], [greek, "869", "σοφος", false, "0", "ΣΟΦΟΣ"],
    [fir, "866", "елка", false, "", ""], [fir, "866", "елка", true, "0", "Ёлка"], [fir, "866", "ЁЛ", false, "0", "Ёл"],
    [fir, "866", "е", true, "0,1", "Ё"]]) {
    if ((await page.$eval("#name", (e) => e.textContent)) !== path.basename(file)) await open(file, codePage);
    await page.$eval("#bare", (box, on) => { box.checked = on; }, bare);
    await filterFor(typed);
    await ready();
    const got = await page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
    equal(got.join(","), kept, typed + (bare ? " without accents" : ""));
    if (mark) equal(await page.$eval("#records tbody mark", (m) => m.textContent), mark, "marked for " + typed);
  }
  await page.$eval("#bare", (box) => { box.checked = false; });
  await filterFor("");
  await page.click("#show-listing");
});

// Relative luminance and contrast, as WCAG counts them, of "rgb(r, g, b)".
function contrast(a, b) {
  const luminance = (color) => {
    const [r, g, bl] = color.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
await check("the data first on small screens, Title on a phone, borders and stripes seen, plain words", async () => {
  await open(russian, "auto");
  await page.click("#show-records");
  const firstRowTop = () => page.evaluate(() => {
    window.scrollTo(0, 0);
    const row = document.querySelector(document.getElementById("records-view").hidden ? "#listing .rows > span"
                                                                                          : "#records tbody tr");
    return [row.getBoundingClientRect().bottom, window.innerHeight];
  });
  const shots = [["phone", { width: 390, height: 844, deviceScaleFactor: 2 }], ["200", { width: 640, height: 400, deviceScaleFactor: 2 }],
                 ["1280x800", { width: 1280, height: 800 }]];
  for (const [name, viewport] of shots) {
    await page.setViewport(viewport);
    for (const tab of ["#show-records", "#show-listing"]) {
      await page.click(tab);
      const [bottom, height] = await firstRowTop();
      if (bottom > height) throw new Error(`${name} ${tab}: the first record ends at ${bottom} of ${height}`);
      await page.screenshot({ path: path.join(out, `${tab.slice(6)}-${name}.png`) });
    }
  }
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await page.click("#show-records");
  const title = await page.$eval("thead button[data-column='6']", (b) => b.getBoundingClientRect().right);
  if (title > 390) throw new Error("Title ends at " + title);
  // A 24 px font, with the readings of an unsure guess above the data.
  await page.setViewport({ width: 1280, height: 800 });
  const cdp24 = await page.createCDPSession();
  await cdp24.send("Page.setFontSizes", { fontSizes: { standard: 24, fixed: 24 } });
  await open(table("one.dir", "437", [["1", "A", "B", "0", "1", "Noël"]]), "auto");
  for (const tab of ["#show-records", "#show-listing"]) {
    await page.click(tab);
    const [bottom, height] = await firstRowTop();
    if (bottom > height) throw new Error(`24 px ${tab}: the first record ends at ${bottom} of ${height}`);
    await page.screenshot({ path: path.join(out, `${tab.slice(6)}-24px.png`) });
  }
  await cdp24.send("Page.setFontSizes", { fontSizes: { standard: 16, fixed: 13 } });
  // Light and dark: borders 3:1 against their cells, stripes 1.2:1, text 4.5:1.
  await open(russian, "866");
  await page.click("#show-records");
  for (const scheme of ["light", "dark"]) {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    const [line, plain, stripe, text, scroller] = await page.evaluate(() => {
      const cells = document.querySelectorAll("#records tbody tr td:first-child");
      const style = (e) => getComputedStyle(e);
      const body = style(document.body).backgroundColor;
      const seen = (e) => style(e).backgroundColor === "rgba(0, 0, 0, 0)" ? body : style(e).backgroundColor;
      return [style(cells[0]).borderBottomColor, seen(cells[0]), seen(cells[1]), style(cells[1]).color,
              style(document.getElementById("records")).borderTopColor];
    });
    for (const [what, ratio, least] of [["border on a plain row", contrast(line, plain), 3],
                                        ["border on a stripe", contrast(line, stripe), 3],
                                        ["the scroller's border", contrast(scroller, plain), 3],
                                        ["stripes", contrast(plain, stripe), 1.2], ["text on a stripe", contrast(text, stripe), 4.5]])
      if (ratio < least) throw new Error(`${scheme}: ${what} ${ratio.toFixed(2)}:1`);
    if (scheme === "dark") await page.screenshot({ path: path.join(out, "records-dark.png") });
    // The filter's match on a plain row, a stripe and the row gone to: its
    // colour 3:1 against the row, its outline too, underlined, the text on
    // it 4.5:1.
    await filterFor("о");
    await ready();
    await page.$eval("#goto", (input) => { input.value = "2"; });
    await page.click("#goto-form button");
    const marks = await page.$$eval("#records tbody mark", (all) => all.map((mark) => {
      const style = (e) => getComputedStyle(e);
      const td = mark.closest("td");
      const row = style(td).backgroundColor === "rgba(0, 0, 0, 0)" ? style(document.body).backgroundColor
        : style(td).backgroundColor;
      return { row, fill: style(mark).backgroundColor, text: style(mark).color, outline: style(mark).outlineColor,
               lines: style(mark).outlineStyle + " " + style(mark).textDecorationLine, target: !!mark.closest("tr.target") };
    }));
    if (marks.length < 3 || !marks.some((m) => m.target) || new Set(marks.map((m) => m.row)).size < 3)
      throw new Error(`${scheme}: the marks seen on ${JSON.stringify(marks)}`);
    for (const mark of marks) {
      for (const [what, ratio, least] of [["the match against its row", contrast(mark.fill, mark.row), 3],
                                          ["the match's outline against its row", contrast(mark.outline, mark.row), 3],
                                          ["the text on the match", contrast(mark.text, mark.fill), 4.5]])
        if (ratio < least) throw new Error(`${scheme}: ${what} (${mark.row}) ${ratio.toFixed(2)}:1`);
      equal(mark.lines, "solid underline", scheme + ": the match outlined and underlined");
    }
    if (scheme === "light") await page.screenshot({ path: path.join(out, "records-match.png") });
    await filterFor("");
    await ready();
  }
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  // Scrolling regions named, with a role.
  equal(JSON.stringify(await page.$$eval(".scroller", (all) => all.map((s) => s.getAttribute("role") + ": " + s.getAttribute("aria-label")))),
        JSON.stringify(["region: Listing, scrollable", "region: Files of the archive, scrollable",
                        "region: Records, scrollable"]), "roles");
  equal(/^A directory file lists stored files, a record for each/.test(await page.$eval("#about", (p) => p.textContent.trim())),
        true, "the opening words");
  // The listing saved while a filter is on: whole, and said so.
  await filterFor("Отч");
  equal(await saved("#save-listing", "ru.txt"), commandLine(russian, "--codepage", "866", "--utf8"), "the listing whole");
  equal(await page.$eval("#saved", (p) => p.textContent), "Saved 'ru.txt': " +
        commandLine(russian, "--codepage", "866", "--utf8").length + " bytes, 3 records, the whole listing: " +
        "the filter keeps records for JSON Lines and CSV.", "said so");
  await filterFor("");
  await page.click("#show-listing");
  await page.setViewport({ width: 1200, height: 900 });
});


// Archives under any order of clicks.
const fold = path.join(out, "files", "fold");
fs.mkdirSync(fold);
const bigRu = path.join(fold, "b-ru.dir");
execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "--cyrillic", "300000", bigRu]);
fs.copyFileSync(sample, path.join(fold, "a-en.dir"));
fs.copyFileSync(polish, path.join(fold, "c-pl.dir"));
await check("an archive's save is the view at its click: a page chosen during each save form changes nothing", async () => {
  await openMany([fold], "auto", "#folder");
  const cwd = path.dirname(fold);
  for (const [button, name, options] of [["#save-json", "fold.jsonl", ["--json"]], ["#save-csv", "fold.csv", ["--csv"]],
                                         ["#save-listing", "fold.txt", ["--utf8"]]]) {
    await page.$eval("#bom", (box) => { box.checked = false; });
    await page.$eval("#formulas", (box) => { box.checked = false; });
    await page.select("#separator", ",");
    clearDownloads();
    // The page chosen in the same task as the click: the save has started.
    const running = await page.evaluate((id) => {
      document.querySelector(id).click();
      const menu = document.getElementById("page");
      menu.value = "437";
      menu.dispatchEvent(new Event("change"));
      return state.saving;
    }, button);
    equal(running, true, name + ": chosen while saving");
    equal(await downloaded(name), each(cwd, ["fold"], "--each", "--codepage", "auto", ...options), name);
    await ready();
    equal(await saved(button, name), each(cwd, ["fold"], "--each", "--codepage", "437", ...options), name + " in 437 after");
    await page.select("#page", "auto");
    await ready();
  }
});

await check("one folder at a time: the last folder's summary goes while the next is read; lines kept are true", async () => {
  await openMany([archive], "auto", "#folder");
  await page.$$eval("#summary tbody button", (all) => all[1].click());
  await ready();
  equal(await page.$eval("#only", (e) => e.textContent), "Only the records of 'arch/ru.dir' are shown.", "kept");
  // The next folder: while it is read nothing of the last is left to click.
  const during = page.evaluate(() => new Promise((resolve) => {
    const tick = () => {
      if (!(state.loading && state.saveName === "fold")) return setTimeout(tick, 0);
      resolve([document.querySelectorAll("#summary tbody button").length, document.getElementById("only").textContent,
               document.getElementById("chart-body").textContent]);
    };
    tick();
  }));
  await page.evaluate(() => { window.quorlTimes = {}; });
  await (await page.$("#folder")).uploadFile(fold);
  equal(JSON.stringify(await during), JSON.stringify([0, "", ""]), "nothing of arch while fold is read");
  await page.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 300000 });
  await ready();
  equal(JSON.stringify(await page.$$eval("#summary tbody button", (all) => all.map((b) => b.textContent))),
        JSON.stringify(["fold/a-en.dir", "fold/b-ru.dir", "fold/c-pl.dir"]), "fold's files");
  equal(await page.$eval("#only", (e) => e.textContent), "", "no stale words");
  equal(await page.$eval("#count", (e) => e.textContent), "300,008 records in 3 files.", "all of fold's records");
  // Kept, then the same folder opened again: all its records, nothing said.
  await page.$$eval("#summary tbody button", (all) => all[0].click());
  await ready();
  await openMany([fold], "auto", "#folder");
  equal(await page.$eval("#only", (e) => e.textContent), "", "no stale words after opening again");
  equal(await page.evaluate(() => state.shown), 300008, "every record shown");
});

await check("Go to record speaks the Record column: of the file kept, or of the first row's file", async () => {
  await openMany(inSeveral.map((f) => path.join(several, f)));
  await page.click("#show-records");
  const go = async (number) => {
    await page.$eval("#goto", (input) => { input.value = ""; });
    await page.type("#goto", String(number));
    await page.keyboard.press("Enter");
    return page.$eval("#went", (span) => span.textContent);
  };
  const targetRow = () => page.$$eval("#records tbody tr.target", (rows) => rows.map((row) =>
    Array.from(row.children, (cell) => cell.textContent).slice(0, 2).join(" ")));
  // What is kept, the number typed, what is said and the row marked.
  for (const [kept, number, said, marked] of [
    [-1, 1, "In 'pl.dir': Record 1, 1970-01-01 00:01:00 UTC.", "pl.dir 1"],
    [-1, 99999, "In 'pl.dir': There is no record 99,999: the file has records 0 to 1.", ""],
    [1, 2, "In 'ru.dir': Record 2, 1970-01-01 00:00:00 UTC.", "ru.dir 2"],
    [1, 3, "In 'ru.dir': There is no record 3: the file has records 0 to 2.", ""],
    [2, 5, "In 'sample.dir': Record 5, " + JSON.parse(commandLine(sample, "--json").toString().split("\n")[5]).time
      .replace("T", " ").replace("Z", "") + " UTC.", "sample.dir 5"]]) {
    await page.evaluate((k) => { if (state.only !== k) keepOnly(k); }, kept);
    await ready();
    equal(await go(number), said, "Go to " + number);
    if (marked) equal((await targetRow()).join(), marked, "the row marked for " + number);
  }
  await page.evaluate(() => keepOnly(-1));
  await ready();
  await page.$eval("#goto", (input) => { input.value = ""; });
  await page.click("#show-listing");
});

await check("failures end in words: a file changed after it was chosen, a save cut short, a save that fails", async () => {
  // Chosen, then changed on disk, then given to the page: its reading fails.
  const grow = path.join(out, "files", "grow.dir");
  fs.copyFileSync(russian, grow);
  const missing = path.join(several, "gone.dir");
  fs.copyFileSync(russian, missing);
  // The archive is read with auto whatever the checks before chose.
  await page.select("#page", "auto");
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.id = "elsewhere";
    document.body.appendChild(input);
  });
  for (const [what, files, told, wanted] of [
    ["one file", [grow], "'grow.dir' could not be read to its end: it changed or became unreadable after it was chosen. " +
      "What was read is shown: 0 records.\n", null],
    ["an archive", [path.join(several, "pl.dir"), missing, path.join(several, "sample.dir")],
     "'gone.dir' could not be read; it is left out.\n", ["gone.dir", "pl.dir", "sample.dir"]]]) {
    clearDownloads();
    await (await page.$("#elsewhere")).uploadFile(...files);
    // Changed only once the browser holds the files as chosen (their sizes
    // seen), and a clear second later, so that it cannot take the change
    // for the file it was given.
    await page.waitForFunction((n) => {
      const chosen = document.getElementById("elsewhere").files;
      return chosen.length === n && [...chosen].every((f) => f.size > 0);
    }, {}, files.length);
    const changed = files[files.length > 1 ? 1 : 0];
    fs.appendFileSync(changed, Buffer.alloc(114, 0x41));
    const later = new Date(Date.now() + 5000);
    fs.utimesSync(changed, later, later);
    await page.evaluate(() => {
      window.quorlTimes = {};
      const drop = new DataTransfer();
      for (const file of document.getElementById("elsewhere").files) drop.items.add(file);
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: drop, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 10000 });
    equal(await messages(), told, what + ": told");
    // What was read is there to save.
    const name = files.length > 1 ? "archive.txt" : "grow.txt";
    await press("#save-listing");
    await page.waitForFunction(() => !state.saving && !state.loading);
    equal((await page.$eval("#saved", (p) => p.textContent)).startsWith("Saved '" + name + "'"), true,
          what + ": saved, " + await page.$eval("#saved", (p) => p.textContent));
    const got = await downloaded(name);
    if (wanted) {
      // As quorl --each tells a file it cannot open, in its place.
      fs.rmSync(missing);
      equal(got, eachFailing(several, wanted, "--each", "--codepage", "auto", "--utf8"), what + ": the listing saved");
      // The workbook's Files sheet tells it in its row.
      equal(await saved("#save-xlsx", "archive.xlsx"),
            workbookFile(several, wanted, "--each", "--codepage", "auto", "--xlsx"), what + ": the workbook saved");
    }
    clearDownloads();
  }
  fs.rmSync(grow);
  // A save cut short by another file; a save that fails, and the buttons
  // work again.
  await open(bigRu, "866");
  const stopped = await page.evaluate(() => {
    document.getElementById("save-json").click();
    const saving = state.saving;
    // Another file, in the same task: the save has begun and goes no further.
    openChosen([{ file: new File([new Uint8Array(114)], "next.dir"), name: "next.dir" }]);
    return saving;
  });
  equal(stopped, true, "saving");
  await page.waitForFunction(() => !state.saving && !state.loading);
  equal(await page.$eval("#saved", (p) => p.textContent),
        "The save of 'b-ru.jsonl' stopped when another file was opened; nothing was saved.", "cut short, said");
  await open(russian, "866");
  await page.evaluate(() => {
    window.keptSaveNext = state.quorl._web_save_next;
    state.quorl._web_save_next = () => { throw new Error("out of memory"); };
  });
  await press("#save-json");
  await page.waitForFunction(() => !state.saving);
  equal(await page.$eval("#saved", (p) => p.textContent), "'ru.jsonl' was not saved; the browser said: out of memory",
        "failed, said why");
  await page.evaluate(() => { state.quorl._web_save_next = window.keptSaveNext; });
  equal(await page.$eval("#save-json", (b) => b.disabled), false, "the buttons work again");
  equal(await saved("#save-json", "ru.jsonl"), commandLine(russian, "--codepage", "866", "--json"), "and save");
  // The test's own input goes, so that later screenshots show the page alone.
  await page.evaluate(() => document.getElementById("elsewhere").remove());
});

await check("a folder dropped: a file the browser will not hand over, or a folder it will not list, is told where it stands", async () => {
  // A drop's entries as the browser gives them, one file refused and one
  // folder unlisted (as a name that is no UTF-8 can make it), and what
  // quorl --each writes when those cannot be opened.
  const drop = path.join(out, "files", "drop");
  fs.mkdirSync(drop);
  fs.copyFileSync(polish, path.join(drop, "pl.dir"));
  fs.copyFileSync(areas, path.join(drop, "areas.zip"));
  await page.select("#page", "auto");
  await page.evaluate(async (bytes, zip) => {
    window.quorlTimes = {};
    const file = (name) => ({ isFile: true, isDirectory: false, name,
                              file: (given) => given(new File([new Uint8Array(/zip$/.test(name) ? zip : bytes)], name)) });
    const refused = (name) => ({ isFile: true, isDirectory: false, name,
                                 file: (given, failed) => failed(new DOMException("refused", "NotReadableError")) });
    const folder = (name, entries, unlisted) => ({ isFile: false, isDirectory: true, name, createReader: () => {
      let listed = false;
      return { readEntries: (given, failed) => {
        if (unlisted) return failed(new DOMException("a name the browser cannot read", "EncodingError"));
        given(listed ? [] : entries);
        listed = true;
      } };
    } });
    // A ZIP among them is walked; one refused that is no directory file by
    // its name is passed over, as quorl --each passes it over.
    const { files, folder: name } = await dropped([folder("drop", [file("pl.dir"), refused("gone.dir"), folder("sub", [], true),
                                                                    file("notes.txt"), file("areas.zip"), refused("lost.zip")])]);
    openFolder(files, name);
  }, [...fs.readFileSync(polish)], [...fs.readFileSync(areas)]);
  await page.waitForFunction(() => window.quorlTimes.counted !== undefined, { timeout: 10000 });
  await ready();
  equal(await messages(), "'drop/gone.dir' could not be read; it is left out.\n'drop/sub' could not be read; it is left out.\n",
        "told");
  equal(await saved("#save-listing", "drop.txt"), eachFailing(path.join(out, "files"),
                                                             ["drop/areas.zip", "drop/gone.dir", "drop/pl.dir", "drop/sub"],
                                                             "--each", "--codepage", "auto", "--utf8"), "the listing saved");
  fs.rmSync(drop, { recursive: true });
});

await check("a file of 2 GB or more in a folder is told by name and left out; the rest open", async () => {
  const withBig = path.join(out, "files", "withbig");
  fs.mkdirSync(withBig);
  fs.copyFileSync(russian, path.join(withBig, "a.dir"));
  fs.copyFileSync(polish, path.join(withBig, "c.dir"));
  const fd = fs.openSync(path.join(withBig, "b.dir"), "w");
  fs.ftruncateSync(fd, 2 ** 31 + 114);
  fs.closeSync(fd);
  await openMany([withBig], "auto", "#folder");
  equal(await messages(), "'withbig/b.dir' is too large for a browser page (at most 2 GB); it is left out.\n", "told");
  equal(await page.$eval("#count", (e) => e.textContent), "5 records in 2 files.", "the others open");
  fs.rmSync(withBig, { recursive: true });
});

await check("names masked in every line: a folder's U+202E in the status, the saving and the saved lines", async () => {
  const odd = path.join(out, "files", "fold\u202Edrocer");
  fs.mkdirSync(odd);
  fs.copyFileSync(bigRu, path.join(odd, "x.dir"));
  fs.copyFileSync(russian, path.join(odd, "y.dir"));
  await openMany([odd], "auto", "#folder");
  clearDownloads();
  const lines = await page.evaluate(() => new Promise((resolve) => {
    const seen = new Set();
    const watch = new MutationObserver(() => {
      for (const id of ["name", "work", "saved", "messages", "count"]) seen.add(document.getElementById(id).textContent);
    });
    watch.observe(document.getElementById("status"), { subtree: true, childList: true, characterData: true });
    document.getElementById("save-json").click();
    const done = () => state.saving ? setTimeout(done, 50) : (watch.disconnect(), resolve(Array.from(seen)));
    done();
  }));
  const all = lines.join("\n") + "\n" + await page.$eval("#status", (e) => e.textContent);
  equal(/[\u202A-\u202E\u2066-\u2069]/.test(all), false, "no bidirectional control shown");
  equal(all.includes("Saved 'fold?drocer.jsonl'"), true, "the saved line masked: " + all.slice(-200));
  // The summary saved names the files as the command line writes them.
  clearDownloads();
  await press("#save-summary");
  let names = [];
  for (let i = 0; i < 100 && !names.some((n) => /^fold.drocer-summary\.txt$/.test(n)); ++i) {
    await sleep(100);
    names = fs.readdirSync(downloads);
  }
  const summaryFile = names.find((n) => /^fold.drocer-summary\.txt$/.test(n));
  if (!summaryFile) throw new Error("no summary saved: " + names.join(" "));
  equal(fs.readFileSync(path.join(downloads, summaryFile)),
        each(path.dirname(odd), [path.basename(odd)], "--summary", "--codepage", "auto"), "the summary's names");
  fs.rmSync(odd, { recursive: true });
});

await check("the data first with an archive at 1280x800, nothing moves at the end of a load, names of any length", async () => {
  const long = path.join(out, "files", "long-names");
  const deep = path.join(long, "a".repeat(100), "b".repeat(100));
  fs.mkdirSync(deep, { recursive: true });
  fs.copyFileSync(russian, path.join(deep, "ccccccccccccccc.dir"));
  fs.copyFileSync(bigRu, path.join(long, "z.dir"));
  await page.setViewport({ width: 1280, height: 800 });
  await page.click("#show-records");
  // The records' header where it stands early in the load and at its end.
  // The large file's bytes are held back until the first file's records
  // show, so that the load is surely seen under way, however fast it goes.
  const early = page.evaluate(() => new Promise((resolve) => {
    const read = Blob.prototype.arrayBuffer;
    let release;
    const held = new Promise((r) => { release = r; });
    // Never held for good: a load not seen fails the check, not the run.
    setTimeout(() => { Blob.prototype.arrayBuffer = read; release(); }, 20000);
    Blob.prototype.arrayBuffer = function () {
      const bytes = read.call(this);
      return this.size > 4e6 ? held.then(() => bytes) : bytes;
    };
    const tick = () => {
      if (!state.loading && state.saveName === "long-names") return resolve(null);
      if (!(state.loading && state.saveName === "long-names" && state.shown > 0)) return setTimeout(tick, 0);
      resolve(document.querySelector("#records thead").getBoundingClientRect().top);
      Blob.prototype.arrayBuffer = read;
      release();
    };
    tick();
  }));
  await openMany([long], "auto", "#folder");
  const before = await early;
  if (before === null) throw new Error("no point in the load seen");
  const after = await page.$eval("#records thead", (e) => e.getBoundingClientRect().top);
  if (Math.abs(after - before) > 40) throw new Error(`the records moved from ${before} to ${after}`);
  const [rowBottom, height] = await page.evaluate(() => [document.querySelector("#records tbody tr").getBoundingClientRect().bottom,
                                                         window.innerHeight]);
  if (rowBottom > height) throw new Error("the first record ends at " + rowBottom + " of " + height);
  // The 220-character path: cut, whole on hover; the numbers and the total
  // in view.
  await page.click("#show-summary");
  const right = await page.$$eval(".summary-total td, #summary-list tbody td", (cells) =>
    Math.max(...cells.map((c) => c.getBoundingClientRect().right)));
  if (right > 1280) throw new Error("the summary ends at " + right);
  equal(await page.$eval("#summary-list tbody button", (b) => b.title.length > 220), true, "the whole name on hover");
  await page.screenshot({ path: path.join(out, "archive-long-names.png") });
  // Both name columns widened by their header's edge, dragged and with the
  // arrow keys: wider, until the long name is whole; narrower again.
  const widths = (cell) => page.$eval(cell, (c) => [c.getBoundingClientRect().width, c.scrollWidth > c.clientWidth]);
  for (const [tab, edge, cell] of [["#show-summary", "#widen-name", "#summary-list tbody button"],
                                   ["#show-records", "#widen-file", "#records tbody td.file-cell button"]]) {
    await page.click(tab);
    const [before, cut] = await widths(cell);
    equal(cut, true, tab + ": the long name cut at first");
    const box = await (await page.$(edge)).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 150, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const [dragged] = await widths(cell);
    if (dragged < before + 140) throw new Error(`${tab}: dragged 150 px, from ${before} to ${dragged}`);
    await page.focus(edge);
    let presses = 0;
    while ((await widths(cell))[1] && presses < 80) {
      await page.keyboard.press("ArrowRight");
      ++presses;
    }
    const [wide, stillCut] = await widths(cell);
    equal(stillCut, false, `${tab}: the whole name after ${presses} arrow presses, ${wide} px`);
    equal(await page.$eval(edge, (e) => e.getAttribute("role") + " " + (Number(e.getAttribute("aria-valuenow")) > 0)),
          "separator true", tab + ": a separator with its width");
    if (tab === "#show-summary") {
      // The total keeps the files' columns, scrolled with them.
      await page.$eval("#summary-list", (s) => { s.scrollLeft = s.scrollWidth; s.dispatchEvent(new Event("scroll")); });
      const [listed, total] = await page.evaluate(() => [
        document.querySelector("#summary-list tbody td.number").getBoundingClientRect().right,
        document.querySelector(".summary-total td.number").getBoundingClientRect().right]);
      if (Math.abs(listed - total) > 2) throw new Error(`the records end at ${listed} above and ${total} in the total`);
      await page.screenshot({ path: path.join(out, "archive-long-names-widened.png") });
    }
    for (let i = 0; i < presses + 10; ++i) await page.keyboard.press("ArrowLeft");
    const [narrow] = await widths(cell);
    if (narrow >= wide) throw new Error(`${tab}: not narrower: ${narrow} after ${wide}`);
  }
  // As they were, for what follows.
  await page.evaluate(() => {
    document.getElementById("records-table").style.removeProperty("--file-width");
    for (const t of document.querySelectorAll("#summary-list table, .summary-total")) t.style.minWidth = "";
    document.querySelector(".summary-table").style.flexBasis = "";
  });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await page.click("#show-records");
  const [file, table] = await page.evaluate(() => [document.querySelector("#records tbody td.file-cell").getBoundingClientRect().width,
                                                   document.querySelector("#records table").getBoundingClientRect().width]);
  if (file > table / 2) throw new Error(`File takes ${file} of ${table}`);
  await page.screenshot({ path: path.join(out, "archive-long-names-phone.png") });
  // The name cut short, whole on a tap and with Enter, said; Escape closes it.
  const whole = () => page.evaluate(() => {
    const box = document.getElementById("whole-name");
    return [box.hidden, box.textContent, box.getBoundingClientRect().right <= window.innerWidth,
            document.getElementById("said").textContent === box.textContent];
  });
  const longName = await page.$eval("#records tbody button.name", (b) => b.title);
  if (longName.length < 220) throw new Error("not the long name: " + longName);
  await page.click("#records tbody button.name");
  equal(JSON.stringify(await whole()), JSON.stringify([false, longName, true, true]), "the whole name on a tap");
  await page.screenshot({ path: path.join(out, "archive-long-names-phone-tapped.png") });
  await page.evaluate(() => document.getElementById("records").click());
  equal((await whole())[0], true, "closed by a click elsewhere");
  await focusDrawn("#records tbody button.name");
  await page.keyboard.press("Enter");
  equal(JSON.stringify(await whole()), JSON.stringify([false, longName, true, true]), "the whole name with Enter");
  await page.keyboard.press("Escape");
  equal((await whole())[0], true, "closed by Escape");
  await page.setViewport({ width: 1200, height: 900 });
  await page.click("#show-listing");
  fs.rmSync(long, { recursive: true });
});

await check("the keyboard: the tabs and the summary are a Tab stop each; the records within 15 Tab presses", async () => {
  const many = path.join(out, "files", "many");
  fs.mkdirSync(many);
  for (let i = 0; i < 300; ++i) fs.copyFileSync(russian, path.join(many, `f${String(i).padStart(3, "0")}.dir`));
  await openMany([many], "auto", "#folder");
  await page.click("#show-records");
  await page.focus("#page");
  let presses = 0;
  while (presses < 40 && !(await page.evaluate(() => document.activeElement.id === "records"))) {
    await page.keyboard.press("Tab");
    ++presses;
  }
  if (presses > 15) throw new Error(presses + " Tab presses to the records");
  console.log("  " + presses + " Tab presses from the code page to the records, with 300 files");
  // The summary: one Tab stop, the arrows move inside it.
  await page.focus("#show-records");
  await page.keyboard.press("ArrowRight");
  equal(await page.evaluate(() => state.tab), "summary", "the arrow moves to the Summary tab");
  await focusDrawn("#summary-list tbody button[tabindex='0']");
  for (let i = 0; i < 20; ++i) await page.keyboard.press("ArrowDown");
  equal(await page.evaluate(() => document.activeElement.textContent), "many/f020.dir", "20 files down");
  await page.keyboard.press("End");
  equal(await page.evaluate(() => document.activeElement.textContent), "many/f299.dir", "the last file");
  equal(await page.$$eval("#summary-list button[tabindex='0']", (all) => all.length), 1, "one Tab stop");
  await page.keyboard.press("Enter");
  await ready();
  equal(await page.$eval("#only", (e) => e.textContent), "Only the records of 'many/f299.dir' are shown.", "kept");
  await page.click("#all-files");
  await ready();
  await page.click("#show-listing");
  fs.rmSync(many, { recursive: true });
});

await check("an unsure file in an archive shows its readings, and its page is set for it alone", async () => {
  const mixed = path.join(out, "files", "mixed");
  fs.mkdirSync(mixed);
  fs.copyFileSync(table("one.dir", "437", [["1", "A", "B", "0", "1", "Noël"]]), path.join(mixed, "one.dir"));
  fs.copyFileSync(russian, path.join(mixed, "ru.dir"));
  await openMany([mixed], "auto", "#folder");
  equal((await messages()).startsWith("'mixed/one.dir': Read as code page 437 (United States), guessed from 1 letter."),
        true, "told as the command line tells it: " + await messages());
  await page.click("#show-summary");
  // Clicked from inside the page: the summary redraws what is in sight, and
  // a handle taken before a redraw would point at a row that is gone.
  await page.waitForSelector("#summary-list tbody tr:first-child td:last-child button");
  await page.$eval("#summary-list tbody tr:first-child td:last-child button", (b) => b.click());
  await page.waitForSelector("#readings tbody tr:nth-child(2) button");
  const readings = await page.$$eval("#readings tbody tr", (rows) => rows.map((row) => row.children[0].textContent));
  if (readings.length < 2) throw new Error(JSON.stringify(readings));
  await page.$eval("#readings tbody tr:nth-child(2) button", (b) => b.click());
  await ready();
  const chosen = await page.evaluate(() => state.parts[0].page);
  equal(readings[1].startsWith(chosen), true, "the page clicked, for that file");
  equal(await page.evaluate(() => state.parts[1].page), "866", "the other file's page kept");
  const cwd = path.dirname(mixed);
  equal(await saved("#save-json", "mixed.jsonl"), Buffer.concat([
    each(cwd, ["mixed/one.dir"], "--each", "--codepage", chosen, "--json"),
    each(cwd, ["mixed/ru.dir"], "--each", "--codepage", "auto", "--json")]), "saved as quorl --each with that page");
  await page.click("#show-listing");
  fs.rmSync(mixed, { recursive: true });
});

await check("the module's boundary: addresses above 2 GiB read right; indices and sizes out of range answered as nothing", async () => {
  // Out of range: each call answered as nothing, the page unharmed.
  await open(russian, "866");
  const answers = await page.evaluate(() => [
    text("web_table_row", 3), text("web_table_row", 4294967295), text("web_listing_row", 1e9), text("web_listing_cells", 3),
    text("web_part_info", 0), text("web_part_heading", 7), text("web_part_readings", 7), address(call("web_view_record", 3)),
    call("web_view_find", 1e9), call("web_match", 3, 2), call("web_more", 1e9), call("web_part_page", 5, 0),
    call("web_save_start", 9, 0, 44, 0, 0, 0), call("web_save_start", 1, 0, 0, 0, 0, 0)]);
  equal(JSON.stringify(answers), JSON.stringify(["", "", "", "", "", "", "", 4294967295, -1, -1, -2, -1, 0, 0]), "answers");
  equal(await saved("#save-json", "ru.jsonl"), commandLine(russian, "--codepage", "866", "--json"), "then a save");
  // Memory held below 2 GiB (in pieces, so that every hole below is
  // filled): the next file and its saves lie above it.
  const high = await page.evaluate(() => {
    window.held = [];
    for (const size of [2 ** 26, 2 ** 20]) {
      for (;;) {
        const at = address(state.quorl._malloc(size));
        if (at === 0) return -1;
        window.held.push(at);
        if (at >= 2 ** 31) break;
      }
    }
    return state.quorl.HEAPU8.length;
  });
  if (high < 2 ** 31) throw new Error("the memory did not pass 2 GiB: " + high);
  const file = table("high.dir", "866", Array.from({ length: 20000 }, (_, i) => [String(i), "Иванов", "Петрова", String(i * 60), String(i), "Протокол " + i]));
  await open(file, "866");
  equal(await page.evaluate(() => state.at >= 2 ** 31), true, "the file's bytes above 2 GiB");
  equal(await saved("#save-json", "high.jsonl"), commandLine(file, "--codepage", "866", "--json"), "JSON above 2 GiB");
  equal(await saved("#save-listing", "high.txt"), commandLine(file, "--codepage", "866", "--utf8"), "the listing");
  equal(await page.evaluate(() => address(call("web_output")) >= 2 ** 31), true, "the save's piece above 2 GiB");
  await page.evaluate(() => { for (const at of window.held) state.quorl._free(at); window.held = []; });
});

// A viewer's layout: the controls in two short rows, the records below
// filling the window; with a folder too; on a phone and at 200% the
// controls above the data and every column given room.
const shelf = path.join(out, "files", "shelf");
fs.mkdirSync(path.join(shelf, "inner"), { recursive: true });
fs.copyFileSync(russian, path.join(shelf, "ru.dir"));
fs.copyFileSync(polish, path.join(shelf, "inner", "pl.dir"));
fs.copyFileSync(sample, path.join(shelf, "sample.dir"));
fs.copyFileSync(short, path.join(shelf, "short.dir"));
fs.copyFileSync(table("gr-unsure.dir", "869", [["1", "A", "B", "0", "1", "ΣΟΦΟΣ"]]), path.join(shelf, "unsure.dir"));
await check("a viewer's layout: the first record within 160 px at 1280x800, a file or a folder; the messages a log", async () => {
  await page.setViewport({ width: 1280, height: 800 });
  for (const [what, opening] of [["a file", () => open(sample, "437")], ["a folder", () => openMany([shelf], "auto", "#folder")]]) {
    await opening();
    await page.click("#show-records");
    const [top, bottom] = await page.evaluate(() => [document.querySelector("#records tbody tr").getBoundingClientRect().top,
                                                     document.getElementById("records").getBoundingClientRect().bottom]);
    console.log(`  ${what}: the first record ${Math.round(top)} px from the top`);
    if (top > 160) throw new Error(`${what}: the first record ${top} px from the top`);
    if (bottom < 800 - 24) throw new Error(`${what}: the records end at ${bottom} of 800`);
    await page.screenshot({ path: path.join(out, `layout-${what.replace(" ", "-")}-1280x800.png`) });
  }
  // The messages counted on the log's button, the log opened on demand;
  // nothing that grows is read out.
  const [count, lines, live] = await page.evaluate(() => [document.getElementById("log-count").textContent,
    document.getElementById("messages").textContent.split("\n").filter((l) => l).length,
    Array.from(document.querySelectorAll("[aria-live], [role=status], [role=log]"), (e) => e.id)]);
  equal(count, String(lines), "the count of messages");
  if (lines < 1) throw new Error("no message to count");
  equal(live.includes("messages") || live.includes("status"), false, "the log is not a live region: " + live);
  await page.click("#log summary");
  equal(await page.$eval("#messages", (e) => e.getBoundingClientRect().height > 0), true, "the log opened");
  await page.keyboard.press("Escape");
  equal(await page.evaluate(() => [document.getElementById("log").open, document.activeElement.id ||
                                   document.activeElement.parentElement.id].join(" ")), "false log", "closed by Escape");
  equal(await page.$eval("#said", (e) => e.textContent), "shelf; " + await page.$eval("#count", (e) => e.textContent) +
        "; Messages " + count, "one announcement for the load");
  // The folder's files in a list beside the records on a wide screen: as
  // many as the summary's, a click keeps that file, the focus staying on it.
  const [sideNames, summaryCount] = await page.evaluate(() => [
    Array.from(document.querySelectorAll("#side-list button"), (b) => b.textContent), summary.files.length]);
  equal(sideNames.length, summaryCount, "the side list's files");
  const sideBox = await page.$eval("#side", (e) => { const r = e.getBoundingClientRect(); return [r.width, r.right]; });
  if (sideBox[0] < 100) throw new Error("the side list " + sideBox[0] + " px wide");
  await page.click("#side-list li:nth-child(2) button");
  await page.waitForFunction(() => document.getElementById("only").textContent !== "");
  equal(await page.evaluate(() => [document.activeElement.closest("#side-list") !== null,
    document.activeElement.getAttribute("aria-current"), state.only === summary.files[1].index, state.tab].join(" ")),
        "true true true records", "a file kept from the side list");
  // The status line saying so takes no second row: the records stay up.
  await page.screenshot({ path: path.join(out, "layout-kept-1280x800.png") });
  const keptTop = await page.$eval("#records tbody tr", (tr) => tr.getBoundingClientRect().top);
  if (keptTop > 160) throw new Error(`a file kept: the first record at ${keptTop} px`);
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  equal(await page.evaluate(() => document.activeElement.id), "side-all", "the arrow keys move in the side list");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => state.only === -1 && document.getElementById("only").textContent === "");
  await page.screenshot({ path: path.join(out, "layout-side-1280x800.png") });
  await page.setViewport({ width: 375, height: 740, deviceScaleFactor: 2 });
  equal(await page.$eval("#side", (e) => getComputedStyle(e).display), "none", "no side list on a phone");
  await page.setViewport({ width: 1280, height: 800 });
});

await check("on a phone and at 200%: the controls above the data, no column cut to nothing, names shown", async () => {
  await openMany([shelf], "auto", "#folder");
  for (const [name, viewport] of [["phone", { width: 375, height: 740, deviceScaleFactor: 2 }],
                                  ["200", { width: 640, height: 400, deviceScaleFactor: 2 }]]) {
    await page.setViewport(viewport);
    for (const tab of ["records", "summary", "listing"]) {
      await page.click("#show-" + tab);
      const [controls, data, cells] = await page.evaluate((t) => {
        const controls = Math.max(...["#save-menu summary", "#show-listing", "#goto", "#log summary"]
          .map((s) => document.querySelector(s).getBoundingClientRect().bottom));
        const row = document.querySelector({ records: "#records tbody tr", summary: "#summary-list tbody tr",
                                              listing: "#listing .rows" }[t]);
        const cells = Array.from(document.querySelectorAll(t === "summary" ? "#summary-list tbody tr:first-child td, .summary-total td"
                                                            : t === "records" ? "#records tbody tr:first-child td" : "#listing .rows"),
                                 (c) => [c.textContent, c.getBoundingClientRect().width, c.scrollWidth - c.clientWidth]);
        return [controls, row.getBoundingClientRect().top, cells];
      }, tab);
      if (controls > data) throw new Error(`${name} ${tab}: the controls end at ${controls}, below the data at ${data}`);
      for (const [text, width, hidden] of cells) {
        if (width < 20) throw new Error(`${name} ${tab}: a column ${width} px wide: ${text}`);
        // The summary's words whole: "unsure", the total's dates.
        if (tab === "summary" && !text.includes("/") && hidden > 0) throw new Error(`${name}: '${text}' is cut`);
      }
      if (tab === "summary") {
        // Found and measured in one go: a redraw after the resize may
        // replace the rows between two calls.
        const shown = await page.evaluate(() => {
          const b = document.querySelector("#summary-list tbody button");
          return [b.getBoundingClientRect().width, b.outerHTML, b.closest("td").getBoundingClientRect().width];
        });
        if (shown[0] < 60) {
          await page.screenshot({ path: path.join(out, `layout-${name}-${tab}-failed.png`) });
          throw new Error(`${name}: the file's name ${JSON.stringify(shown)}`);
        }
      }
      await page.screenshot({ path: path.join(out, `layout-${name}-${tab}.png`) });
    }
  }
  await page.setViewport({ width: 1200, height: 900 });
  await page.click("#show-listing");
});

// Each column's own filter and a second sort key, against the command
// line's records filtered and sorted here.
const columnFilter = (selector, value) => page.$eval(selector, (input, v) => {
  input.value = v;
  input.dispatchEvent(new Event("input"));
}, value);
const clearColumnFilters = () => page.$$eval("#records-table thead input", (all) => all.forEach((input) => {
  input.value = "";
  input.dispatchEvent(new Event("input"));
}));
await check("a filter on each column, ranges for numbers and dates, a second sort key, names in natural order", async () => {
  await openMany([shelf], "auto", "#folder");
  await page.click("#show-records");
  const lines = each(path.dirname(shelf), ["shelf"], "--each", "--json", "--codepage", "auto").toString().split("\n").filter((l) => l);
  const records = lines.map((line) => JSON.parse(line));
  const shownSave = async () => {
    await ready();
    await page.$eval("#shown-only", (box) => { box.checked = true; });
    const got = (await saved("#save-json", "shelf.jsonl")).toString();
    await page.$eval("#shown-only", (box) => { box.checked = false; });
    return got;
  };
  const expect = (keep, order = null) => {
    let kept = records.map((r, i) => [r, i]).filter(([r]) => keep(r));
    if (order) kept = kept.sort(([a, i], [b, j]) => order(a, b) || i - j);
    return kept.map(([, i]) => lines[i] + "\n").join("");
  };
  const year = (r) => Number(r.time.slice(0, 4));
  for (const [what, selector, value, keep] of [
    ["From holds 'o'", "[data-text='2']", "o", (r) => /o/i.test(r.from)],
    ["Title holds 'MARCH'", "[data-text='6']", "MARCH", (r) => /march/i.test(r.title)],
    ["File holds 'inner'", "[data-text='7']", "inner", (r) => r.file.includes("inner")],
    ["Size from 0", "[data-from='5']", "0", (r) => r.size >= 0],
    ["Size to 1,024", "[data-to='5']", "1,024", (r) => r.size >= 0 && r.size <= 1024],
    ["and Record from 3", "[data-from='0']", "3", (r) => r.size >= 0 && r.size <= 1024 && r.record >= 3]]) {
    // The text filters alone; the ranges one upon another.
    if (!what.startsWith("Size to") && !what.startsWith("and")) await clearColumnFilters();
    await columnFilter("#records-table " + selector, value);
    equal(await shownSave(), expect(keep), what);
  }
  await clearColumnFilters();
  for (const [what, from, to, keep] of [
    ["Date 1991", "1991", "1991", (r) => year(r) === 1991],
    ["Date 1992-02 to 2000", "1992-02", "2000", (r) => r.time >= "1992-02" && year(r) <= 2000],
    ["Date to 1970-01-01", "", "1970-01-01", (r) => r.time < "1970-01-02"]]) {
    await columnFilter("#records-table [data-from='4']", from);
    await columnFilter("#records-table [data-to='4']", to);
    equal(await shownSave(), expect(keep), what);
  }
  await clearColumnFilters();
  await columnFilter("#records-table [data-from='1']", "7");
  await columnFilter("#records-table [data-to='1']", "100");
  equal(await shownSave(), expect((r) => r.file_no >= 7 && r.file_no <= 0x100), "File number 7 to 100, in hexadecimal");
  await columnFilter("#records-table [data-to='1']", "xyz");
  equal(await page.$eval("#records-table [data-to='1']", (i) => i.getAttribute("aria-invalid")), "true", "no number, marked");
  // Next and previous match: marked, told, in view.
  await columnFilter("#records-table [data-to='1']", "100");
  await ready();
  await page.click("#next-match");
  await page.click("#next-match");
  const count = records.filter((r) => r.file_no >= 7 && r.file_no <= 0x100).length;
  equal(await page.$eval("#kept", (e) => e.textContent), `Match 2 of ${count}.`, "the second match told");
  equal(await page.$eval("#records tbody tr.target td:nth-child(2)", (td) => td.textContent), "1", "the second match marked");
  await page.click("#previous-match");
  equal(await page.$eval("#kept", (e) => e.textContent), `Match 1 of ${count}.`, "back to the first");
  await page.click("#clear-filters");
  await ready();
  equal(await page.$eval("#kept", (e) => e.textContent), "", "all records again");
  // Sorted on To, then with Shift on Size, descending.
  await page.click("thead button[data-column='3']");
  await page.keyboard.down("Shift");
  await page.click("thead button[data-column='5']");
  await page.click("thead button[data-column='5']");
  await page.keyboard.up("Shift");
  const collator = new Intl.Collator("en");
  equal(await shownSave(), expect(() => true, (a, b) => collator.compare(a.to, b.to) || b.size - a.size), "To, then Size descending");
  equal(await page.$eval("thead button[data-column='5']", (b) => b.parentElement.dataset.then), "descending", "the second key shown");
  // File: names in natural order, file2 before file10.
  await page.click("thead button[data-column='7']");
  const natural = new Intl.Collator("en", { numeric: true });
  equal(await shownSave(), expect(() => true, (a, b) => natural.compare(a.file, b.file)), "File in natural order");
  await page.click("thead button[data-column='0']");
  await ready();
  // A bar of the chart keeps its year.
  await page.click("#show-summary");
  await page.click("#chart g.year[data-year='1991']");
  equal(await page.evaluate(() => state.tab), "records", "the records of the year shown");
  equal(await page.evaluate(() => document.activeElement.id), "records", "the focus on the records");
  equal(await shownSave(), expect((r) => year(r) === 1991), "the chart's 1991");
  await clearColumnFilters();
  await ready();
  await page.click("#show-listing");
});

await check("headers named by their text, and axe-core finds nothing in any view", async () => {
  await openMany([shelf], "auto", "#folder");
  await page.evaluate(fs.readFileSync(path.join(root, "web", "node_modules", "axe-core", "axe.min.js"), "utf8"));
  const named = async (selector) => (await page.accessibility.snapshot({ root: await page.$(selector), interestingOnly: false })).name;
  await page.click("#show-records");
  equal(await named("#records thead th.file-column"), "File", "the records' File header");
  await page.click("#show-summary");
  equal(await named("#summary-list thead th"), "File", "the summary's File header");
  const found = [];
  for (const [tab, menu] of [["records", ""], ["summary", ""], ["listing", ""], ["records", "save-menu"], ["summary", "log"]]) {
    await page.click("#show-" + tab);
    if (menu) await page.click(`#${menu} summary`);
    for (const scheme of ["light", "dark"]) {
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      const result = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
      for (const v of result.violations)
        found.push(`${tab}${menu ? " " + menu : ""} ${scheme}: ${v.id} (${v.help}) at ${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")}`);
    }
    if (menu) await page.keyboard.press("Escape");
  }
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  if (found.length) throw new Error("axe-core's violations:\n" + found.join("\n"));
  await page.click("#show-listing");
});

await check("the page's words come from the module, beside the command line's", async () => {
  const said = await page.evaluate(() => Object.values(news).map((n) => tell(n, "x.dir", 2, 3))
    .concat(Object.values(archiveNews).map((n) => tellArchive(n, "x.dir", 2, 3))));
  equal(said.filter((s) => s === "").length, 0, "words for every news");
  equal(new Set(said).size, said.length, "each its own");
  const script = fs.readdirSync(path.join(root, "web")).filter((f) => f.endsWith(".js"))
    .map((f) => fs.readFileSync(path.join(root, "web", f), "utf8")).join("\n");
  for (const words of said.concat(await page.evaluate(() => Object.values(words).map((w) => say(w, "x.dir")))))
    if (words.trim().length >= 12 && script.includes(words.trim())) throw new Error("in the page's script: " + words);
});

await check("no network request, and no error in the page's console", async () => {
  const elsewhere = requests.filter((request) => request !== url && !request.startsWith("data:") &&
                                                 !request.startsWith("blob:"));
  equal(elsewhere.join(" "), "", "requests");
  equal(problems.join("\n"), "", "console errors");
});

await browser.close();
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);

// The browser page in Debian's Chromium, driven as a person would use it:
// files chosen through the file input, views read off the screen, saves
// compared byte for byte with the command line's output.
//
//   node browser_test.mjs --page quorl.html --out DIR --quorl NATIVE_QUORL --root SOURCE_DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import puppeteer from "puppeteer-core";

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) =>
  arg.startsWith("--") ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs, []));
const out = path.resolve(args.out);
const root = path.resolve(args.root);
const quorl = path.resolve(args.quorl);
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(path.join(out, "files"), { recursive: true });

let failures = 0;
let passes = 0;
async function check(name, test) {
  try {
    await test();
    passes += 1;
    console.log("ok: " + name);
  } catch (error) {
    failures += 1;
    console.log("FAILED: " + name + "\n  " + (error.stack || error));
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
                      { cwd: path.dirname(file), stdio: ["ignore", "pipe", "ignore"] });
}

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(out, "profile")],
});
const page = await browser.newPage();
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
  const input = await page.$("#file");
  await input.uploadFile(file);
  await page.waitForFunction(() => /record/.test(document.getElementById("count").textContent) &&
                                   !/reading/.test(document.getElementById("count").textContent),
                             { timeout: 300000 });
}
const listingText = () => page.$eval("#listing .rows", (rows) => rows.textContent);
const messages = () => page.$eval("#messages", (pre) => pre.textContent);

async function saved(button, name) {
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
  await page.click(button);
  const file = path.join(downloads, name);
  for (let i = 0; i < 600; ++i) {
    if (fs.existsSync(file) && !fs.readdirSync(downloads).some((f) => f.endsWith(".crdownload"))) {
      return fs.readFileSync(file);
    }
    await sleep(100);
  }
  throw new Error("no download of " + name);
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
    await page.click("#bom");
    await page.click("#formulas");
    await page.select("#separator", ";");
    equal(await saved("#save-csv", base + ".csv"),
          commandLine(file, ...pageOption, "--csv", "--bom", "--separator", ";", "--escape-formulas"), file + " csv");
  }
});

await check("a Russian file with auto: the page named and the text read", async () => {
  await open(russian, "auto");
  const told = await messages();
  if (!/^quorl: 'ru\.dir': code page 866 \(Cyrillic\), guessed from \d+ letters\n$/.test(told)) {
    throw new Error("told " + JSON.stringify(told));
  }
  const listing = await listingText();
  if (!listing.includes("Иванов   Петрова  14/03 09:26   1024 Протокол собрания\n")) throw new Error(listing);
  await page.click("#show-records");
  await page.waitForSelector("#records tbody td");
  const cells = await page.$$eval("#records tbody tr", (rows) => rows.map((row) =>
    Array.from(row.children, (cell) => cell.textContent)).filter((cells) => cells.length === 7));
  equal(JSON.stringify(cells[0]), JSON.stringify(["0", "26", "Иванов", "Петрова", "1991-03-14T09:26:53Z", "1024",
                                                  "Протокол собрания"]), "first record");
  await page.screenshot({ path: path.join(out, "records.png") });
  // Sorted on From, then filtered.
  await page.click("thead button[data-column='2']");
  const froms = await page.$$eval("#records tbody tr td:nth-child(3)", (cells) => cells.map((c) => c.textContent));
  equal(froms.join(","), ["SYSOP", "Иванов", "Сидоров"].join(","), "sorted on From");
  await page.type("#filter", "Отч");
  const kept = await page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
  equal(kept.join(","), "1", "filtered");
  await page.$eval("#filter", (input) => { input.value = ""; input.dispatchEvent(new Event("input")); });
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
  equal(await messages(), "quorl: 'short.dir' ends in 113 bytes that are not a whole record; they were not listed\n",
        "message");
  const empty = path.join(out, "files", "empty.dir");
  fs.writeFileSync(empty, "");
  await open(empty, "auto");
  equal(await page.$eval("#count", (e) => e.textContent), "0 records", "count");
  if (!(await listingText()).endsWith("\n  0 entries listed.\n")) throw new Error("no count line");
});

await check("1,000,000 records open and the table reaches the last", async () => {
  const big = path.join(out, "files", "big.dir");
  execFileSync("python3", [path.join(root, "bench", "random_dir.py"), "1000000", big]);
  const started = Date.now();
  await open(big, "auto");
  console.log("  1,000,000 records shown in " + (Date.now() - started) + " ms");
  equal(await page.$eval("#count", (e) => e.textContent), "1,000,000 records", "count");
  await page.click("#show-records");
  await page.$eval("#records", (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
  await page.waitForFunction(() => Array.from(document.querySelectorAll("#records tbody tr td:first-child"))
    .some((cell) => cell.textContent === "999999"), { timeout: 60000 });
  await page.$eval("#listing", (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
  await page.click("#show-listing");
  await page.$eval("#listing", (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
  await page.waitForFunction(() => document.querySelector("#listing .rows").textContent
    .includes("1000000 entries listed."), { timeout: 60000 });
  fs.rmSync(big);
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
  const sizes = await page.$$eval("#records tbody tr td:nth-child(6)", (cells) => cells.map((c) => c.textContent));
  equal(sizes.join(","), "-5,7,1024", "sizes in order");
  await page.focus("#filter");
  await page.keyboard.type("Иван");
  const kept = await page.$$eval("#records tbody tr td:nth-child(1)", (cells) => cells.map((c) => c.textContent));
  equal(kept.join(","), "0", "filtered");
  await page.$eval("#filter", (input) => { input.value = ""; input.dispatchEvent(new Event("input")); });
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
  await page.click("#show-listing");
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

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
  ["2b", "דוד", "SYSOP", "1991-03-15 17:02:10", "7", "דוח שנתי"]]);
await check("Hebrew reads right to left inside its columns, and the columns stay in order", async () => {
  await open(hebrew, "862");
  // Each field of the first row, left to right on the screen.
  const xs = await page.$$eval("#listing .rows > span:nth-of-type(1) bdi",
                               (fields) => fields.map((f) => [f.textContent.trim(), f.getBoundingClientRect().left]));
  equal(JSON.stringify(xs.map(([text]) => text)),
        JSON.stringify(["1a", "משה", "כולם", "14/03 09:26", "1024", "פרוטוקול הישיבה"]), "fields");
  const lefts = xs.map(([, left]) => left);
  equal(JSON.stringify(lefts), JSON.stringify([...lefts].sort((a, b) => a - b)), "columns left to right");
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
  await page.click("#shown-only");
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
  await page.click("#shown-only");
  await filterFor("");
  await page.click("thead button[data-column='0']");
  await page.click("#show-listing");
});

await check("an unsure guess shows the readings side by side, and a click reads the file so", async () => {
  const one = table("one.dir", "437", [["1", "A", "B", "0", "1", "Café"]]);
  await open(one, "auto");
  const told = await messages();
  if (!/^Read as code page 437 \(United States\), guessed from 1 letter\. Code page \w+ reads it differently/.test(told))
    throw new Error(told);
  const readings = await page.$$eval("#readings tbody tr", (rows) => rows.map((row) =>
    row.children[0].textContent + " " + row.children[2].textContent));
  if (readings.length < 2 || !readings[0].startsWith("437, ") || !readings[0].endsWith("Café"))
    throw new Error(JSON.stringify(readings));
  await page.click("#readings tbody tr:nth-child(2) button");
  await page.waitForFunction(() => document.getElementById("page").value !== "auto");
  const chosen = await page.$eval("#page", (select) => select.value);
  equal(await page.$eval("#listing .rows", (rows) => rows.textContent).then((t) => t.includes("Caf")), true, "listed");
  equal(readings[1].startsWith(chosen), true, "the page clicked");
});

await check("a name with bidirectional controls is masked in the status line and the download", async () => {
  const masked = path.join(out, "files", "rid\u202Etxt.dir");
  fs.copyFileSync(russian, masked);
  await open(masked, "866");
  equal(await page.$eval("#name", (e) => e.textContent), "rid?txt.dir", "status line");
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
  await page.click("#save-json");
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

await check("several files dropped: the first opens and the others are named; the same file chosen again reads again", async () => {
  await page.select("#page", "437");
  await page.evaluate(() => {
    window.quorlTimes = {};
    const drop = new DataTransfer();
    const record = new Uint8Array(114);
    record.set([65, 66], 48);
    drop.items.add(new File([record], "first.dir"));
    drop.items.add(new File([record], "second.dir"));
    drop.items.add(new File([record], "third.dir"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: drop, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => window.quorlTimes.counted !== undefined);
  equal(await page.$eval("#name", (e) => e.textContent), "first.dir", "the first opened");
  equal(await messages(), "One file at a time: 'second.dir', 'third.dir' not opened.\n", "the others named");
  await open(polish, "852");
  await open(polish, "852");
  equal(await page.$eval("#name", (e) => e.textContent), "pl.dir", "read again");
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

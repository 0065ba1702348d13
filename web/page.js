// The page moves bytes between the file, quorl's module and the screen; every
// row, every saved byte and every word it tells is made by quorl's own code
// in the module.
"use strict";

const $ = (id) => document.getElementById(id);
// `generation` tells each file chosen from the next, so that a late piece
// of one never lands in another's memory; `loading` is whether one is being
// read; `pendingPage`, a page chosen meanwhile, applied once it is read;
// `working`, whether the view (sort and filter) is being made; `readings`,
// an unsure guess's readings, kept while the user tries them.
const state = { quorl: null, name: "", size: 0, have: 0, count: 0, shown: 0, column: 0, descending: false,
                generation: 0, loading: false, pendingPage: false, working: false, saving: false, readings: [], told: "",
                target: -1,
                // An archive (several files, a folder): its files as web_part_info gives them, where each
                // one's listing starts among the listing's lines, the name its saves take, the file kept.
                archive: false, parts: [], lineStarts: [], saveName: "", only: -1 };
// When the last file was chosen, its first rows shown and its count shown
// (performance.now()), and the module's memory: for bench/browser_bench.mjs.
window.quorlTimes = {};

// A string for the module: UTF-8 in its memory, freed by the caller.
function cString(text) {
  const q = state.quorl;
  const length = q.lengthBytesUTF8(text) + 1;
  const at = q._malloc(length);
  q.stringToUTF8(text, at, length);
  return at;
}

function call(name, ...args) { return state.quorl["_" + name](...args); }
function text(name, ...args) { return state.quorl.UTF8ToString(call(name, ...args)); }
function withString(value, use) {
  const at = cString(value);
  try { return use(at); } finally { state.quorl._free(at); }
}

// The page's words (messages.cpp): `words` about a name, `news` as it works.
const words = { noMemory: 0, tooLarge: 1, othersDropped: 2, dropHere: 3, noMatch: 4 };
function say(what, subject = "") { return withString(subject, (at) => text("web_words", what, at)); }
const news = { noFile: 0, reading: 1, listingReading: 2, makingView: 3, saveWaits: 4, saving: 5, saved: 6,
               savedListing: 7, records: 8, kept: 9, autoGuess: 10, readingsHeading: 11, inUse: 12, alike: 13,
               gotoAbsent: 14, gotoNone: 15, gotoDone: 16 };
function tell(what, subject = "", a = 0, b = 0) {
  return withString(subject, (at) => text("web_news", what, at, a, b));
}
const archiveNews = { noFiles: 0, files: 1, onlyFile: 2, chartCaption: 3, noDates: 4, archiveName: 5, cannotRead: 6 };
function tellArchive(what, subject = "", a = 0, b = 0) {
  return withString(subject, (at) => text("web_archive_news", what, at, a, b));
}
// A name as the page shows it: controls and bidirectional controls masked,
// as on the command line.
function masked(name) { return withString(name, (at) => text("web_shown", at)); }
function shownName() { return !state.name ? "" : state.archive ? masked(state.saveName) : text("web_name"); }

// Both views draw only the rows in sight, and move by whole rows: the
// first row in view (`top`) is what the view remembers. The scroll bar's
// position stands for it in proportion; a spacer gives the scroller its
// length, as tall as the rows up to `tallest` pixels (browsers stop at about
// 33 million), so that the last row of any file is reached.
const tallest = 8000000;
const views = {
  listing: { id: "listing", top: 0, total: 0, rowHeight: 20, header: 0, expected: -1, wheel: 0 },
  records: { id: "records", top: 0, total: 0, rowHeight: 26, header: 0, expected: -1, wheel: 0 },
};
const scrollerOf = (view) => $(view.id);
function inView(view) {
  const scroller = scrollerOf(view);
  return Math.max(1, Math.floor((scroller.clientHeight - view.header) / view.rowHeight));
}
const lastTop = (view) => Math.max(0, view.total - inView(view));
function range(view) {
  const scroller = scrollerOf(view);
  return Math.max(0, scroller.scrollHeight - scroller.clientHeight);
}
// The spacer for `total` rows; the first row kept in the range.
function measure(view, total) {
  view.total = total;
  const spacer = scrollerOf(view).querySelector(".spacer");
  const height = view.header + Math.min(total * view.rowHeight, tallest) + "px";
  if (spacer.style.height !== height) spacer.style.height = height;
  view.top = Math.max(0, Math.min(view.top, lastTop(view)));
}
// Shows row `top` first, the scroll bar where it stands for it.
function scrollView(view, top) {
  view.top = Math.max(0, Math.min(Math.round(top), lastTop(view)));
  const scroller = scrollerOf(view);
  const last = lastTop(view);
  scroller.scrollTop = last === 0 ? 0 : Math.round(view.top / last * range(view));
  view.expected = scroller.scrollTop;
  drawView(view);
}
// The scroll bar moved by the user (dragged, a touch): the row it stands for.
function scrolled(view) {
  const scroller = scrollerOf(view);
  if (Math.abs(scroller.scrollTop - view.expected) > 1) {
    const span = range(view);
    view.top = span === 0 ? 0 : Math.round(scroller.scrollTop / span * lastTop(view));
    view.expected = scroller.scrollTop;
  }
  drawView(view);
}
// The keys lists answer to, by rows: a page is the rows in view less one.
// Keys on the sort buttons inside the records are theirs; at either end
// the keys and the wheel go on to the page, as in other lists.
const atEnd = (view, step) => (step < 0 && view.top === 0) || (step > 0 && view.top >= lastTop(view));
function keyed(view, event) {
  if (event.target !== scrollerOf(view)) return;
  const page = Math.max(1, inView(view) - 1);
  const step = { PageDown: page, PageUp: -page, ArrowDown: 1, ArrowUp: -1, " ": event.shiftKey ? -page : page }
    [event.key];
  if (event.key === "Home" || event.key === "End") {
    scrollView(view, event.key === "Home" ? 0 : lastTop(view));
  } else if (step !== undefined && !event.altKey && !event.metaKey && !atEnd(view, step)) {
    scrollView(view, view.top + step);
  } else {
    return;
  }
  event.preventDefault();
}
// The wheel as browsers scroll other lists: three rows a notch, whatever
// the pixels a system gives a notch (53 to 120); a touchpad's small steps
// add up, a row per third of 100 pixels.
const notch = 100;
function wheeled(view, event) {
  if (event.ctrlKey || event.deltaY === 0 || atEnd(view, event.deltaY)) return;
  event.preventDefault();
  const scroller = scrollerOf(view);
  scroller.scrollLeft += event.deltaX;
  const notches = Math.sign(event.deltaY) * Math.max(1, Math.round(Math.abs(event.deltaY) / notch));
  const pixels = event.deltaMode === 1 ? event.deltaY * notch / 3
    : event.deltaMode === 2 ? event.deltaY * inView(view) * notch / 3
    : Math.abs(event.deltaY) >= notch / 2 ? notches * notch : event.deltaY;
  view.wheel += pixels;
  const rows = Math.trunc(view.wheel / (notch / 3));
  view.wheel -= rows * (notch / 3);
  if (rows !== 0) scrollView(view, view.top + rows);
}
function drawView(view) {
  if (view === views.listing) drawListing();
  else if (!$("records-view").hidden) drawRecords();
}
// The rows drawn sit at the top of the view, whatever the scroll position.
function place(view, block) {
  block.style.top = scrollerOf(view).scrollTop + "px";
}

function headingLines() {
  const lines = text("web_listing_heading").split("\n");
  lines.pop();
  return lines;
}

function drawListing() {
  const view = views.listing;
  const rows = $("listing").querySelector(".rows");
  if (!state.quorl || !state.name) {
    rows.textContent = state.quorl ? say(words.dropHere) : "";
    measure(view, 0);
    return;
  }
  if (state.archive) {
    drawArchiveListing();
    return;
  }
  // The heading's 5 lines, the records, then an empty line and the count.
  const heading = headingLines();
  measure(view, heading.length + state.count + 2);
  const first = view.top;
  const last = Math.min(view.total, first + inView(view) + 1);
  const lines = [];
  for (let line = first; line < last; ++line) {
    const record = line - heading.length;
    if (line < heading.length) lines.push(heading[line] + "\n");
    else if (record < state.count) lines.push(listingRow(text("web_listing_row", record), record));
    else if (record === state.count) lines.push("\n");
    else lines.push(state.loading ? tell(news.listingReading) : text("web_listing_end").slice(1));
  }
  rows.replaceChildren(...lines.map((line) => typeof line === "string" ? document.createTextNode(line) : line));
  place(view, rows);
}

// An archive's listing: each file's as quorl --each writes it, one after
// another, then with more than one file an empty line and the total.
function drawArchiveListing() {
  const view = views.listing;
  const rows = $("listing").querySelector(".rows");
  const parts = state.parts;
  const end = state.lineStarts[parts.length];
  const closing = state.loading ? 1 : parts.length > 1 ? 2 : 0;
  measure(view, end + closing);
  const first = view.top;
  const last = Math.min(view.total, first + inView(view) + 1);
  const lines = [];
  let k = Math.max(0, partAtLine(first));
  let heading = null;
  for (let line = first; line < last; ++line) {
    while (k < parts.length && line >= state.lineStarts[k + 1]) {
      ++k;
      heading = null;
    }
    if (k >= parts.length) {
      lines.push(state.loading ? tell(news.listingReading) : line === end ? "\n" : text("web_archive_end").slice(1));
      continue;
    }
    const part = parts[k];
    const at = line - state.lineStarts[k];
    if (heading === null) heading = text("web_part_heading", k).split("\n").slice(0, -1);
    const record = at - heading.length;
    if (at < heading.length) lines.push(heading[at] + "\n");
    else if (record < part.records) lines.push(listingRow(text("web_listing_row", part.start + record), part.start + record));
    else if (record === part.records) lines.push("\n");
    else lines.push(text("web_part_end", k).slice(1));
  }
  rows.replaceChildren(...lines.map((line) => typeof line === "string" ? document.createTextNode(line) : line));
  place(view, rows);
}
// The file whose listing holds line `line` (the heading's 5 lines, its
// records, an empty line and its count).
function partAtLine(line) {
  let lo = 0, hi = state.parts.length;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (state.lineStarts[mid] <= line) lo = mid;
    else hi = mid;
  }
  return lo;
}
function partOfRecord(record) {
  let lo = 0, hi = state.parts.length;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (state.parts[mid].start <= record) lo = mid;
    else hi = mid;
  }
  return lo;
}
// The files of the archive as the module has them, after each one read.
function partsRead() {
  const count = call("web_part_count");
  for (let k = state.parts.length; k < count; ++k) {
    const [name, records, first, last, page, guess, start] = text("web_part_info", k).split("\x1f");
    state.parts.push({ name, records: Number(records), first, last, page, guess, start: Number(start) });
    state.lineStarts[k + 1] = state.lineStarts[k] + 5 + Number(records) + 2;
  }
}

// A row of the listing: each field in a cell of its own width in
// characters, its text isolated in it and its padding after it, so that
// every script keeps the columns of the Latin rows and Hebrew reads right
// to left inside its cell. The row's text is the command line's.
const rowFields = /^(.{8}) (.{8}) (.{8}) (.{11}) ( *-?\d+) (.*)\n$/s;
const fieldWidths = [8, 8, 8, 11, 0, 0];
function listingRow(line, record) {
  const fields = rowFields.exec(line);
  if (!fields) return line;
  const row = document.createElement("span");
  row.className = "row" + (record === state.target ? " target" : "");
  fields.slice(1).forEach((field, i) => {
    if (i > 0) row.append(" ");
    const cell = document.createElement("span");
    cell.className = "cell";
    if (fieldWidths[i]) cell.style.width = fieldWidths[i] + "ch";
    const words = field.replace(/ +$/, "");
    const bdi = document.createElement("bdi");
    bdi.textContent = words;
    cell.append(bdi, field.slice(words.length));
    row.append(cell);
  });
  row.append("\n");
  return row;
}

const numberColumns = new Set([0, 1, 5]);
const textColumns = new Set([2, 3, 6]);
// On a narrow screen Title comes second, where it is in sight.
const narrow = window.matchMedia("(max-width: 40em)");
// An archive's records have their file first.
const columnOrder = () => (state.archive ? [7] : []).concat(narrow.matches ? [0, 6, 2, 3, 4, 5, 1] : [0, 1, 2, 3, 4, 5, 6]);
function orderHeader() {
  document.querySelector("#records-table .file-column").hidden = !state.archive;
  const row = $("records-table").querySelector("thead tr");
  const cells = Object.fromEntries(Array.from(row.children, (th) => [th.firstElementChild.dataset.column, th]));
  row.append(...columnOrder().map((column) => cells[column]));
}

// The text, what the filter matched in it marked: `match` is the first
// character times 256 plus the one after, or -1.
function marked(into, value, match) {
  if (match < 0) {
    into.textContent = value;
    return;
  }
  const chars = Array.from(value);
  const first = Math.floor(match / 256), end = match % 256;
  const mark = document.createElement("mark");
  mark.textContent = chars.slice(first, end).join("");
  into.append(chars.slice(0, first).join(""), mark, chars.slice(end).join(""));
}
function drawRecords() {
  const view = views.records;
  const scroller = $("records");
  const table = scroller.querySelector("table");
  const body = table.querySelector("tbody");
  body.replaceChildren();
  if (!view.header) view.header = table.querySelector("thead").getBoundingClientRect().height;
  if (!state.quorl || !state.name) {
    measure(view, 0);
    return;
  }
  measure(view, state.shown);
  // Screen readers hear the whole count, not the rows drawn.
  table.setAttribute("aria-rowcount", String(state.shown + 1));
  const first = view.top;
  const last = Math.min(state.shown, first + inView(view) + 1);
  const filtering = $("filter").value !== "";
  for (let at = first; at < last; ++at) {
    // The record as the listing shows it: glyphs for control bytes, the
    // file number in hexadecimal; the date and time with the year, the
    // seconds for screen readers and the whole time stamp on hover.
    const record = call("web_view_record", at);
    const [index, fileNo, from, to, when, stamp, size, title, part] = text("web_table_row", record).split("\x1f");
    const values = [index, fileNo, from, to, when, size, title, part === undefined ? "" : state.parts[Number(part)].name];
    const tr = document.createElement("tr");
    tr.setAttribute("aria-rowindex", String(at + 2));
    // Each stripe belongs to its record's place in the view.
    tr.className = (at % 2 ? "odd" : "") + (record === state.target ? " target" : "");
    for (const column of columnOrder()) {
      const value = values[column];
      const td = document.createElement("td");
      if (textColumns.has(column)) {
        const bdi = document.createElement("bdi");
        marked(bdi, value, filtering ? call("web_match", record, column) : -1);
        td.append(bdi);
      } else if (column === 4) {
        const time = document.createElement("time");
        time.dateTime = stamp;
        time.title = stamp;
        const seconds = document.createElement("span");
        seconds.className = "unseen";
        seconds.textContent = stamp.slice(16, 19);
        time.append(value, seconds);
        td.append(time);
      } else {
        td.textContent = value;  // never taken as HTML
      }
      if (numberColumns.has(column)) td.className = "number";
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  place(view, table);
  // The rows' pitch and where they start, as drawn (collapsed borders make
  // the first row's box taller than the pitch).
  const rows = body.children;
  if (rows.length === 0) return;
  const firstBottom = rows[0].getBoundingClientRect().bottom;
  const pitch = rows.length < 2 ? rows[0].getBoundingClientRect().height
    : (rows[rows.length - 1].getBoundingClientRect().bottom - firstBottom) / (rows.length - 1);
  const header = firstBottom - pitch - table.getBoundingClientRect().top;
  if (Math.abs(pitch - view.rowHeight) > 0.01 || Math.abs(header - view.header) > 0.01) {
    view.rowHeight = pitch;
    view.header = header;
    requestAnimationFrame(() => scrollView(view, view.top));
  }
}

function draw() {
  drawListing();
  if (!$("records-view").hidden) drawRecords();
}

// Work that takes long goes in steps of a few tens of milliseconds, with
// the page drawn and answering between them; past half a second it shows.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
function showWork(what, done = -1) {
  $("work").textContent = what === "" ? "" : what + (done >= 0 ? " " + Math.floor(done * 100) + "%" : "");
}

// The view anew (filter and order), in steps; a newer one stops an older.
let viewGeneration = 0;
async function makeView() {
  const mine = ++viewGeneration;
  withString($("filter").value.normalize("NFC"), (filter) =>
    call("web_view_start", state.column, state.descending ? 1 : 0, filter, $("bare").checked ? 1 : 0));
  state.shown = 0;
  state.working = true;
  const started = performance.now();
  while (!call("web_view_step", 100000)) {
    if (performance.now() - started > 500 && !state.saving) showWork(tell(news.makingView));
    await nextTurn();
    if (mine !== viewGeneration) return;
  }
  state.working = false;
  if (!state.saving) showWork("");
  state.shown = call("web_view_size");
  showStatus();
  draw();
}

function showStatus() {
  $("name").textContent = shownName() || tell(news.noFile);
  $("count").textContent = !state.name ? "" : state.loading ? tell(news.reading)
    : state.archive ? tellArchive(archiveNews.files, "", state.count, state.parts.length) : tell(news.records, "", state.count);
  $("messages").textContent = state.name ? text("web_messages") + state.told : $("messages").textContent;
  const filtered = state.name && !state.loading && !state.working && $("filter").value !== "";
  $("kept").textContent = !filtered ? "" : state.shown === 0 ? say(words.noMatch, $("filter").value) :
    tell(news.kept, "", state.shown, state.count);
  // A save waits for the file to be read and the view to be made; while
  // one is made, another waits for the button.
  for (const id of ["save-json", "save-csv", "save-listing"]) $(id).disabled = state.saving || !state.name;
  showPage();
  showReadings();
}

// The code page chosen; after a guess, the page it named.
function showPage() {
  const auto = $("page").querySelector("option[value='auto']");
  auto.textContent = state.name && !state.loading && !state.archive && $("page").value === "auto"
    ? "auto: " + text("web_page") + " (" + text("web_page_purpose") + ")" : tell(news.autoGuess);
}

// An unsure guess: its readings in a small table, each with the part of the
// text where they differ, the one in use marked; a click reads the file in
// that page, and the readings stay to compare and go back.
function showReadings() {
  const section = $("readings");
  if (state.name && !state.loading && $("page").value === "auto") {
    state.readings = text("web_readings").split("\n").filter((l) => l).map((line) => {
      const [pages, purpose, fit, sample] = line.split("\t");
      return { pages: pages.split(","), purpose, fit, sample };
    });
  }
  // The best three, and the one in use: the records stay in sight.
  const using = text("web_page");
  const readings = (state.name && !state.loading ? state.readings : [])
    .filter((r, i) => i < 3 || r.pages.includes(using));
  section.hidden = readings.length === 0;
  if (section.hidden) return;
  $("readings-heading").textContent = tell(news.readingsHeading);
  // The characters where the readings differ, and the text around the first.
  const samples = readings.map((r) => Array.from(r.sample));
  const length = Math.max(...samples.map((s) => s.length));
  const differs = Array.from({ length }, (_, i) => samples.some((s) => s[i] !== samples[0][i]));
  const firstDiffering = Math.max(0, differs.indexOf(true));
  const from = Math.max(0, firstDiffering - 12), to = Math.min(length, from + 30);
  const inUse = readings.find((r) => r.pages.includes(using));
  section.querySelector("tbody").replaceChildren(...readings.map((reading, i) => {
    const tr = document.createElement("tr");
    const using_ = reading === inUse;
    if (using_) tr.setAttribute("aria-current", "true");
    const name = document.createElement("td");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = reading.pages.join(", ") + " (" + reading.purpose + ")";
    button.addEventListener("click", () => {
      $("page").value = reading.pages[0];
      reopen();
    });
    name.append(button);
    if (using_) {
      const mark = document.createElement("strong");
      mark.textContent = " " + tell(news.inUse);
      name.append(mark);
    }
    const fit = document.createElement("td");
    fit.className = "number";
    fit.textContent = reading.fit;
    const sample = document.createElement("td");
    const shown = document.createElement("bdi");
    for (let at = from; at < to; ++at) {
      const c = samples[i][at] ?? "";
      if (differs[at]) {
        const mark = document.createElement("mark");
        mark.textContent = c;
        shown.append(mark);
      } else {
        shown.append(c);
      }
    }
    sample.append(shown);
    if (inUse && !using_ && samples[i].join("") === Array.from(inUse.sample).join("")) sample.append(" " + tell(news.alike));
    tr.append(name, fit, sample);
    return tr;
  }));
}

// Opens the file: its bytes go straight into the module's memory as they
// are read; the rows show once the first 1,024 records (what the code-page
// guess rests on) or the whole file have come.
// A file larger than this does not fit in the module's 4 GB of memory with
// room for a save, and its size would not fit the module's 32 bits.
const largest = 2 ** 31;

// A file or an archive starts to be read: a view or a save under way for
// the last one stops. Returns the reading's generation.
function startReading(told) {
  const loading = ++state.generation;
  ++viewGeneration;
  state.working = false;
  showWork("");
  $("saved").textContent = "";
  $("went").textContent = "";
  state.loading = true;
  state.pendingPage = false;
  state.readings = [];
  state.target = -1;
  state.have = 0;
  state.count = 0;
  state.shown = 0;
  state.told = told;
  return loading;
}

async function openFile(file, told = "") {
  const loading = startReading(told);
  leaveArchive();
  state.size = file.size;
  const refuse = (what) => {
    state.name = "";
    state.loading = false;
    call("web_input", 0);
    showStatus();
    $("name").textContent = masked(file.name);
    $("messages").textContent = say(what, masked(file.name)) + told;
    draw();
  };
  if (file.size >= largest) return refuse(words.tooLarge);
  const at = call("web_input", file.size);
  if (at === 0) return refuse(words.noMemory);
  state.name = file.name;
  let opened = false;
  const open = () => {
    // A new file starts at its top.
    views.listing.top = views.records.top = 0;
    state.count = withString(file.name, (name) => withString($("page").value, (page) => call("web_open", state.have, name, page)));
    opened = true;
    makeView();
    showStatus();
    scrollView(views.listing, 0);
    scrollView(views.records, 0);
    window.quorlTimes.firstRows = performance.now();
  };
  // The first 1,024 records first, for the rows to show at once; then the
  // rest in one piece, copied once into the module's memory: reading in
  // smaller pieces costs the browser more.
  let lastDrawn = 0;
  for (let piece = 1024 * 114; state.have < state.size; piece = state.size) {
    const value = new Uint8Array(await file.slice(state.have, state.have + piece).arrayBuffer());
    if (loading !== state.generation) return;  // another file was chosen
    if (value.length === 0) break;
    state.quorl.HEAPU8.set(value, at + state.have);
    state.have += value.length;
    if (!opened) open();
    else if (performance.now() - lastDrawn > 250) {
      state.count = call("web_more", state.have);
      state.shown = call("web_view_size");
      lastDrawn = performance.now();
      showStatus();
      draw();
    }
  }
  if (!opened) open();
  // In file order the view has grown with the records; any other is made
  // anew now that all of them are here.
  state.count = call("web_more", state.have);
  readingDone();
}

// All of a file or an archive read: a view in any other order than the
// file's is made anew now that all the records are here, and a page chosen
// while reading is taken.
function readingDone() {
  state.shown = call("web_view_size");
  state.loading = false;
  const plain = state.column === 0 && !state.descending && $("filter").value === "";
  if (!plain) makeView();
  showSummary();
  showStatus();
  draw();
  window.quorlTimes.counted = performance.now();
  if (state.pendingPage) reopen();
  window.quorlTimes.memory = state.quorl.HEAPU8.length;
}

// Several files, or a folder's: read one after another into one archive,
// each in its own page (with auto, its own guess), as quorl --each reads
// them. `files`: [{ file, name }] in their order; `saveName`, what the
// saves are called.
function leaveArchive() {
  state.archive = false;
  state.parts = [];
  state.lineStarts = [0];
  state.only = -1;
  $("summary").hidden = true;
  $("only").textContent = "";
  orderHeader();
}
async function openArchive(files, saveName, told = "") {
  const loading = startReading(told);
  const size = files.reduce((sum, f) => sum + f.file.size, 0);
  state.size = size;
  const refuse = (what) => {
    state.name = "";
    state.loading = false;
    call("web_input", 0);
    leaveArchive();
    showStatus();
    $("name").textContent = masked(saveName);
    $("messages").textContent = say(what, masked(saveName)) + told;
    draw();
  };
  if (size >= largest) return refuse(words.tooLarge);
  const at = call("web_archive_input", size);
  if (at === 0) return refuse(words.noMemory);
  state.archive = true;
  state.parts = [];
  state.lineStarts = [0];
  state.only = -1;
  state.saveName = saveName;
  state.name = files[0].name;
  orderHeader();
  views.listing.top = views.records.top = 0;
  const page = $("page").value;
  // A few files are read ahead while the module takes in the last.
  const reads = [];
  const ahead = 4;
  const read = (k) => {
    if (k < files.length && reads[k] === undefined)
      reads[k] = files[k].file.arrayBuffer().then((b) => new Uint8Array(b), () => null);
  };
  for (let k = 0; k < ahead; ++k) read(k);
  let lastDrawn = -1e9, unread = "";
  for (let k = 0; k < files.length; ++k) {
    read(k + ahead);
    const bytes = await reads[k];
    reads[k] = null;
    if (loading !== state.generation) return;  // another file was chosen
    let length = 0;
    if (bytes === null) {
      unread += tellArchive(archiveNews.cannotRead, masked(files[k].name));
    } else {
      // A file grown since it was chosen is taken as it was then.
      const next = call("web_archive_next");
      length = Math.min(bytes.length, size - next);
      state.quorl.HEAPU8.set(bytes.subarray(0, length), at + next);
    }
    if (bytes === null) continue;
    state.count = withString(files[k].name, (name) => withString(page, (p) => call("web_archive_add", length, name, p)));
    partsRead();
    state.told = unread + told;
    if (performance.now() - lastDrawn > 250) {
      if (lastDrawn < 0) window.quorlTimes.firstRows = performance.now();
      lastDrawn = performance.now();
      state.shown = call("web_view_size");
      showStatus();
      draw();
    }
  }
  state.told = unread + told;
  readingDone();
}

// The summary of an archive, as quorl --summary gives it, each file's name
// a button that keeps its records alone; and the chart of its records by
// year.
function showSummary() {
  const section = $("summary");
  section.hidden = !state.archive;
  if (section.hidden) return;
  const guessed = state.parts.some((p) => p.guess !== "");
  section.querySelector("th.guess").hidden = !guessed;
  const cell = (value, number) => {
    const td = document.createElement("td");
    td.textContent = value;
    if (number) td.className = "number";
    return td;
  };
  section.querySelector("tbody").replaceChildren(...state.parts.map((part, k) => {
    const tr = document.createElement("tr");
    if (k === state.only) tr.setAttribute("aria-current", "true");
    const file = document.createElement("td");
    const button = document.createElement("button");
    button.type = "button";
    const name = document.createElement("bdi");
    name.textContent = part.name;
    button.append(name);
    button.addEventListener("click", () => keepOnly(k));
    file.append(button);
    // The file first, where a narrow screen shows it.
    tr.append(file, cell(part.records, true), cell(part.first), cell(part.last), cell(part.page));
    if (guessed) tr.append(cell(part.guess));
    return tr;
  }));
  const dated = state.parts.filter((p) => p.records > 0);
  const first = dated.map((p) => p.first).sort()[0] ?? "-";
  const last = dated.map((p) => p.last).sort().pop() ?? "-";
  const total = document.createElement("tr");
  // The totals' file count in the command line's words.
  total.append(cell(text("web_summary").trimEnd().split("\n").pop().trim().split(/\s+/).slice(-2).join(" ")),
               cell(state.count, true), cell(first), cell(last), cell(""));
  if (guessed) total.append(cell(""));
  section.querySelector("tfoot").replaceChildren(total);
  drawChart();
}

function keepOnly(k) {
  state.only = k;
  call("web_archive_only", k);
  $("only").textContent = k < 0 ? "" : tellArchive(archiveNews.onlyFile, state.parts[k].name);
  for (const [i, tr] of Array.from($("summary").querySelectorAll("tbody tr")).entries()) {
    if (i === k) tr.setAttribute("aria-current", "true");
    else tr.removeAttribute("aria-current");
  }
  if (k >= 0 && $("records-view").hidden) showTab(true);
  views.records.top = 0;
  if (!state.loading) makeView();
}

// Records by year: a bar for each year that has any, its count written
// above it and the year below, so that no figure needs a pointer to read.
function drawChart() {
  $("chart-caption").textContent = tellArchive(archiveNews.chartCaption);
  const years = text("web_years").split("\n").filter((l) => l).map((l) => l.split(" ").map(Number));
  const body = $("chart-body");
  if (!years.length) {
    body.textContent = tellArchive(archiveNews.noDates);
    return;
  }
  const ns = "http://www.w3.org/2000/svg";
  const make = (name, attributes, content) => {
    const e = document.createElementNS(ns, name);
    for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, String(value));
    if (content !== undefined) e.textContent = content;
    return e;
  };
  const most = Math.max(...years.map(([, n]) => n));
  const digits = String(most).length;
  const width = Math.max(34, digits * 7 + 6), gap = 4, height = 120, top = 16, foot = 18;
  const svg = make("svg", { width: years.length * (width + gap), height: top + height + foot, role: "img",
                             "aria-label": $("chart-caption").textContent + ": " +
                               years.map(([y, n]) => y + " " + n).join(", ") });
  years.forEach(([year, count], i) => {
    const x = i * (width + gap);
    const h = Math.max(1, Math.round(count / most * height));
    svg.append(make("rect", { class: "bar", x, y: top + height - h, width, height: h }),
               make("text", { x: x + width / 2, y: top + height - h - 3, "text-anchor": "middle" }, count),
               make("text", { x: x + width / 2, y: top + height + 13, "text-anchor": "middle" }, year));
  });
  body.replaceChildren(svg);
}

// Which files make the archive: names ending in ".dir" in any case, in the
// byte order of their names, a folder's files and folders together, as
// quorl --each walks a folder.
const utf8 = new TextEncoder();
function byteOrder(a, b) {
  const x = utf8.encode(a), y = utf8.encode(b);
  for (let i = 0; i < Math.min(x.length, y.length); ++i) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}
function pathOrder(a, b) {
  const x = a.name.split("/"), y = b.name.split("/");
  for (let i = 0; i < Math.min(x.length, y.length); ++i) {
    const c = byteOrder(x[i], y[i]);
    if (c) return c;
  }
  return x.length - y.length;
}
const isDirFile = (name) => /\.dir$/i.test(name.split("/").pop());
// Files chosen or dropped: one alone opens as today; more make an archive.
function openChosen(files) {
  if (files.length === 1) {
    openFile(files[0].file);
    return;
  }
  openArchive(files.sort(pathOrder), tellArchive(archiveNews.archiveName));
}
// A folder's files, by their paths inside the folder chosen, its name first.
function openFolder(files, folder) {
  const found = files.filter((f) => isDirFile(f.name)).sort(pathOrder);
  if (!found.length) {
    ++state.generation;
    state.name = "";
    call("web_input", 0);
    leaveArchive();
    showStatus();
    $("messages").textContent = tellArchive(archiveNews.noFiles, masked(folder));
    draw();
    return;
  }
  openArchive(found, folder);
}
// What a drop holds: its files, and its folders walked.
async function dropped(entries) {
  const files = [];
  let folder = "";
  const walk = async (entry, name) => {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject)).catch(() => null);
      // A folder's files are those named as directory files.
      if (file && (name === entry.name || isDirFile(name))) files.push({ file, name });
    } else if (entry.isDirectory) {
      folder = folder || entry.name;
      const reader = entry.createReader();
      for (;;) {
        const some = await new Promise((resolve, reject) => reader.readEntries(resolve, reject)).catch(() => []);
        if (!some.length) break;
        for (const e of some) await walk(e, name + "/" + e.name);
      }
    }
  };
  for (const entry of entries) await walk(entry, entry.name);
  return { files, folder, folders: entries.filter((e) => e.isDirectory).length };
}

function reopen() {
  if (state.loading) {
    state.pendingPage = true;
    return;
  }
  if (!state.name) return;
  if (state.archive) {
    state.count = withString($("page").value, (page) => call("web_archive_page", page));
    state.parts = [];
    state.lineStarts = [0];
    partsRead();
    showSummary();
    makeView();
    showStatus();
    return;
  }
  state.count = withString(state.name, (name) => withString($("page").value, (page) =>
    call("web_open", state.have, name, page)));
  makeView();
  showStatus();
}

// A save: the bytes the command line writes with the same options, named
// after the file (x.dir gives x.jsonl, x.csv, x.txt). It takes the records
// and their order as they are when it starts: sorting, filtering or another
// code page meanwhile change the view, not the save. Clicked while the file
// is read or the view is made, it waits for them, then starts.
const waiting = [];
function askSave(format, extension) {
  waiting.push({ format, extension, file: state.generation, bom: $("bom").checked, formulas: $("formulas").checked,
                 separator: { ",": 44, ";": 59, "|": 124, tab: 9 }[$("separator").value],
                 shown: $("shown-only").checked, filtered: $("filter").value !== "" });
  if (!state.saving) saveAll();
}
async function saveAll() {
  state.saving = true;
  showStatus();
  $("saved").textContent = "";
  while (waiting.length) {
    const ask = waiting[0];
    while ((state.loading || state.working) && ask.file === state.generation) {
      showWork(tell(news.saveWaits));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    waiting.shift();
    if (ask.file === state.generation && state.name) await save(ask);
  }
  state.saving = false;
  showWork(state.working ? tell(news.makingView) : "");
  showStatus();
}
async function save(ask) {
  // The records shown (the filter's and the sort's) for the exports.
  const shown = ask.format !== 0 && ask.shown;
  const total = call("web_save_start", ask.format, ask.bom ? 1 : 0, ask.separator, ask.formulas ? 1 : 0, 0,
                     shown ? 1 : 0);
  const name = (state.archive ? state.saveName : shownName().replace(/\.[^.]*$/, "")) + ask.extension;
  // In pieces, each copied out of the module: it never holds the whole
  // save. They stream into the browser's own store a piece at a time: one
  // Blob made of them all at the end would stop the page for a second.
  let bytes = 0, done = 0;
  const started = performance.now();
  const piece = 20000;
  const pieces = new ReadableStream({
    async pull(controller) {
      await nextTurn();
      // Another file was chosen: no save.
      const length = ask.file === state.generation ? call("web_save_next", piece) : 0;
      if (length === 0) {
        controller.close();
        return;
      }
      const at = call("web_output");
      controller.enqueue(state.quorl.HEAPU8.slice(at, at + length));
      bytes += length;
      done += piece;
      if (performance.now() - started > 500) showWork(tell(news.saving, name), Math.min(1, done / Math.max(1, total)));
    },
  }, { highWaterMark: 1 });
  const blob = await new Response(pieces).blob();
  if (ask.file !== state.generation) return;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  // The listing is the whole file's, as the command line writes it.
  const whole = ask.format === 0 && (ask.shown || ask.filtered);
  $("saved").textContent = tell(whole ? news.savedListing : news.saved, name, bytes, total);
  showWork("");
}

function showTab(records) {
  $("listing-view").hidden = records;
  $("records-view").hidden = !records;
  $("show-listing").setAttribute("aria-pressed", String(!records));
  $("show-records").setAttribute("aria-pressed", String(records));
  draw();
  const view = records ? views.records : views.listing;
  scrollView(view, view.top);
}

function sortOn(column) {
  state.descending = state.column === column ? !state.descending : false;
  state.column = column;
  for (const th of document.querySelectorAll("#records-table thead th")) {
    const here = Number(th.firstElementChild.dataset.column) === column;
    if (here) th.setAttribute("aria-sort", state.descending ? "descending" : "ascending");
    else th.removeAttribute("aria-sort");
  }
  if (state.name && !state.loading) makeView();
}

// "Go to record": the record first in the view shown, marked, with its
// whole time stamp told.
function goTo(event) {
  event.preventDefault();
  if (!state.name || state.loading) return;
  const typed = $("goto").value.trim().replace(/[,\s]/g, "");
  if (!/^\d+$/.test(typed)) return;
  const record = Number(typed);
  if (record >= state.count) {
    $("went").textContent = tell(news.gotoNone, "", record, state.count);
    return;
  }
  const records = !$("records-view").hidden;
  const at = records ? call("web_view_find", record)
    : state.archive ? state.lineStarts[partOfRecord(record)] + 5 + record - state.parts[partOfRecord(record)].start
    : headingLines().length + record;
  if (at < 0) {
    $("went").textContent = tell(news.gotoAbsent, "", record);
    return;
  }
  state.target = record;
  const stamp = text("web_table_row", record).split("\x1f")[5];
  $("went").textContent = tell(news.gotoDone, stamp.slice(0, 10) + " " + stamp.slice(11, 19), record);
  scrollView(records ? views.records : views.listing, at);
}

// Names the pages in the menu by what they were written for.
function namePages() {
  for (const option of $("page").querySelectorAll("option:not([value='auto'])")) {
    option.value = option.value;  // the value stays the page's name when the text grows
    const page = withString(option.value, (name) => call("web_page_named", name));
    if (page) option.textContent = option.value + " (" + state.quorl.UTF8ToString(page) + ")";
  }
}

async function start() {
  state.quorl = await createQuorl();
  const probe = document.createElement("pre");
  probe.className = "rows";
  probe.textContent = "x";
  $("listing").appendChild(probe);
  views.listing.rowHeight = probe.getBoundingClientRect().height || 20;
  probe.remove();

  namePages();
  orderHeader();
  showStatus();
  draw();
  $("file").addEventListener("change", (event) => {
    window.quorlTimes = { chosen: performance.now() };
    const files = Array.from(event.target.files, (file) => ({ file, name: file.name }));
    if (files.length) openChosen(files);
    // The same file chosen again reads it again.
    event.target.value = "";
  });
  $("folder").addEventListener("change", (event) => {
    window.quorlTimes = { chosen: performance.now() };
    const files = Array.from(event.target.files, (file) => ({ file, name: file.webkitRelativePath || file.name }));
    if (files.length) openFolder(files, files[0].name.split("/")[0]);
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    window.quorlTimes = { chosen: performance.now() };
    // Folders are walked; the entries must be taken before the event ends.
    const entries = Array.from(event.dataTransfer.items, (item) => item.webkitGetAsEntry?.()).filter((e) => e);
    if (entries.length && entries.some((e) => e.isDirectory)) {
      dropped(entries).then(({ files, folder, folders }) => {
        if (folders === 1 && entries.length === 1) openFolder(files, folder);
        else if (files.length) openChosen(files);
      });
      return;
    }
    const files = Array.from(event.dataTransfer.files, (file) => ({ file, name: file.name }));
    if (files.length) openChosen(files);
  });
  $("all-files").addEventListener("click", () => keepOnly(-1));
  $("save-summary").addEventListener("click", () => {
    // The summary as quorl --summary writes it, named after the archive.
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text("web_summary")], { type: "text/plain" }));
    link.download = state.saveName + "-summary.txt";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });
  $("page").addEventListener("change", () => {
    // Back to auto: the guess's readings anew.
    if ($("page").value === "auto") state.readings = [];
    reopen();
  });
  for (const view of Object.values(views)) {
    const scroller = scrollerOf(view);
    scroller.addEventListener("scroll", () => scrolled(view));
    scroller.addEventListener("keydown", (event) => keyed(view, event));
    scroller.addEventListener("wheel", (event) => wheeled(view, event), { passive: false });
  }
  window.addEventListener("resize", () => {
    draw();
    for (const view of Object.values(views)) scrollView(view, view.top);
  });
  narrow.addEventListener("change", () => {
    orderHeader();
    draw();
  });
  $("show-listing").addEventListener("click", () => showTab(false));
  $("show-records").addEventListener("click", () => showTab(true));
  const refilter = () => {
    if (state.name && !state.loading) {
      views.records.top = 0;
      scrollView(views.records, 0);
      makeView();
    }
  };
  $("filter").addEventListener("input", refilter);
  $("bare").addEventListener("change", refilter);
  for (const button of document.querySelectorAll("#records-table thead button"))
    button.addEventListener("click", () => sortOn(Number(button.dataset.column)));
  $("save-json").addEventListener("click", () => askSave(1, ".jsonl"));
  $("save-csv").addEventListener("click", () => askSave(2, ".csv"));
  $("save-listing").addEventListener("click", () => askSave(0, ".txt"));
  $("goto-form").addEventListener("submit", goTo);
  document.body.dataset.ready = "true";
}

start();

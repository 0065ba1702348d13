// The page moves bytes between the file, quorl's module and the screen; every
// row and every saved byte is made by quorl's own code in the module.
"use strict";

const $ = (id) => document.getElementById(id);
// `generation` tells each file chosen from the next, so that a late piece
// of one never lands in another's memory; `loading` is whether one is being
// read; `pendingPage`, a page chosen meanwhile, applied once it is read.
const state = { quorl: null, name: "", size: 0, have: 0, count: 0, shown: 0, column: 0, descending: false,
                generation: 0, loading: false, pendingPage: false };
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

// The page's own words (messages.cpp), about `subject`.
const words = { noMemory: 0, tooLarge: 1, othersDropped: 2, dropHere: 3, noMatch: 4 };
function say(what, subject = "") {
  const at = cString(subject);
  const said = text("web_words", what, at);
  state.quorl._free(at);
  return said;
}
// The name as the page shows it: controls and bidirectional controls
// masked, as on the command line.
function shownName() { return state.name ? text("web_name") : ""; }

// Views draw only the rows in sight. A spacer gives the scroller its
// length: as tall as the rows, up to `tallest` pixels (browsers stop at
// about 33 million); past that the scroll position is mapped to the rows
// in proportion, so that the last record is always reached.
const tallest = 8000000;
function layout(scroller, rowHeight, total, header = 0) {
  const natural = total * rowHeight;
  const height = Math.min(natural, tallest);
  scroller.querySelector(".spacer").style.height = header + height + "px";
  const inView = Math.ceil(Math.max(0, scroller.clientHeight - header) / rowHeight);
  const lastFirst = Math.max(0, total - inView);
  if (natural <= tallest) {
    // A scroll position left from a longer file shows the last rows.
    const first = Math.max(0, Math.min(Math.floor(scroller.scrollTop / rowHeight), lastFirst) - 5);
    return { first, last: Math.min(total, first + inView + 10), top: first * rowHeight };
  }
  const whole = Math.max(1, Math.floor(Math.max(0, scroller.clientHeight - header) / rowHeight));
  const range = header + height - scroller.clientHeight;
  const part = Math.min(1, Math.max(0, scroller.scrollTop / Math.max(1, range)));
  const first = Math.round(part * Math.max(0, total - whole));
  // The rows drawn sit in the view: at its top when scrolled to the top,
  // at its foot when scrolled to the end (place() once they are drawn).
  return { first, last: Math.min(total, first + whole), top: scroller.scrollTop, part };
}

// Rows drawn in proportion to the scroll position: `block` as far down the
// view as the position is down the range.
function place(scroller, block, at) {
  if (at.part === undefined) {
    block.style.top = at.top + "px";
    return;
  }
  const room = scroller.clientHeight - block.offsetHeight;
  block.style.top = Math.round(at.top + at.part * Math.min(0, room)) + "px";
}

let listingRowHeight = 20;
function drawListing() {
  const scroller = $("listing");
  const rows = scroller.querySelector(".rows");
  if (!state.quorl || !state.name) {
    rows.textContent = state.quorl ? say(words.dropHere) : "";
    return;
  }
  // The heading's 5 lines, the records, then an empty line and the count.
  const headingLines = text("web_listing_heading").split("\n");
  headingLines.pop();
  const total = headingLines.length + state.count + 2;
  const at = layout(scroller, listingRowHeight, total);
  const { first, last } = at;
  const lines = [];
  for (let line = first; line < last; ++line) {
    const record = line - headingLines.length;
    if (line < headingLines.length) lines.push(headingLines[line] + "\n");
    else if (record < state.count) lines.push(text("web_listing_row", record));
    else if (record === state.count) lines.push("\n");
    else lines.push(state.loading ? "  reading...\n" : text("web_listing_end").slice(1));
  }
  rows.replaceChildren(...lines.map(listingLine));
  place(scroller, rows, at);
}

// A line of the listing, each field of a row isolated, so that Hebrew reads
// right to left inside its column and the columns stay in their order.
const rowFields = /^(.{8}) (.{8}) (.{8}) (.{11}) ( *-?\d+) (.*\n)$/s;
function listingLine(line) {
  const fields = rowFields.exec(line);
  if (!fields) return document.createTextNode(line);
  const span = document.createElement("span");
  fields.slice(1).forEach((field, i) => {
    if (i > 0) span.append(" ");
    const bdi = document.createElement("bdi");
    bdi.textContent = field.replace(/\n$/, "");
    span.append(bdi);
  });
  span.append("\n");
  return span;
}

let recordRowHeight = 26;
const numberColumns = new Set([0, 1, 5]);
const textColumns = new Set([2, 3, 6]);

// The text, what the filter found in it marked (in any case).
function marked(into, value, wanted) {
  const at = wanted ? value.toLowerCase().indexOf(wanted) : -1;
  if (at < 0 || value.toLowerCase().length !== value.length) {
    into.textContent = value;
    return;
  }
  const mark = document.createElement("mark");
  mark.textContent = value.slice(at, at + wanted.length);
  into.append(value.slice(0, at), mark, value.slice(at + wanted.length));
}
function drawRecords() {
  const scroller = $("records");
  const table = scroller.querySelector("table");
  const body = table.querySelector("tbody");
  body.replaceChildren();
  if (!state.quorl || !state.name) return;
  // Screen readers hear the whole count, not the rows drawn.
  table.setAttribute("aria-rowcount", String(state.shown + 1));
  const header = table.querySelector("thead").offsetHeight;
  const at = layout(scroller, recordRowHeight, state.shown, header);
  const { first, last } = at;
  const wanted = $("filter").value.toLowerCase();
  for (let at = first; at < last; ++at) {
    // The record as the listing shows it: glyphs for control bytes, the
    // file number in hexadecimal, the date and time (the UTC time stamp on
    // hover).
    const [index, fileNo, from, to, when, stamp, size, title] = text("web_table_row",
                                                                      call("web_view_record", at)).split("\x1f");
    const tr = document.createElement("tr");
    tr.setAttribute("aria-rowindex", String(at + 2));
    [index, fileNo, from, to, when, size, title].forEach((value, column) => {
      const td = document.createElement("td");
      if (textColumns.has(column)) {
        const bdi = document.createElement("bdi");
        marked(bdi, value, wanted);
        td.append(bdi);
      } else {
        td.textContent = value;  // never taken as HTML
      }
      if (numberColumns.has(column)) td.className = "number";
      if (column === 4) td.title = stamp;
      tr.appendChild(td);
    });
    body.appendChild(tr);
  }
  // The table moves down to the rows in sight; its heading stays on top.
  place(scroller, table, at);
  const drawn = body.firstElementChild;
  if (drawn && drawn.offsetHeight && drawn.offsetHeight !== recordRowHeight) {
    recordRowHeight = drawn.offsetHeight;
    requestAnimationFrame(drawRecords);
  }
}

function draw() {
  drawListing();
  if (!$("records-view").hidden) drawRecords();
}

// Work that takes long goes in steps of a few tens of milliseconds, with
// the page drawn and answering between them; past half a second it shows.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
function showWork(what, done) {
  $("work").textContent = what === "" ? "" : what + (done >= 0 ? " " + Math.floor(done * 100) + "%" : "");
}

// The view anew (filter and order), in steps; a newer one stops an older.
let viewGeneration = 0;
async function makeView() {
  const mine = ++viewGeneration;
  const filter = cString($("filter").value);
  call("web_view_start", state.column, state.descending ? 1 : 0, filter);
  state.quorl._free(filter);
  state.shown = 0;
  state.working = true;
  const started = performance.now();
  while (!call("web_view_step", 200000)) {
    if (performance.now() - started > 500) showWork("Sorting and filtering...", -1);
    await nextTurn();
    if (mine !== viewGeneration) return;
  }
  state.working = false;
  showWork("");
  state.shown = call("web_view_size");
  showStatus();
  draw();
}

const records = (n) => n === 1 ? "1 record" : n.toLocaleString("en") + " records";
function showStatus() {
  $("name").textContent = shownName() || "No file open.";
  $("count").textContent = !state.name ? "" : state.loading ? "(reading...)" : records(state.count);
  $("messages").textContent = state.name ? text("web_messages") : $("messages").textContent;
  const filtered = state.name && !state.loading && $("filter").value !== "";
  $("kept").textContent = !filtered ? "" : state.shown === 0 ? say(words.noMatch, $("filter").value) :
    state.shown.toLocaleString("en") + " of " + records(state.count);
  for (const id of ["save-json", "save-csv", "save-listing"])
    $(id).disabled = state.loading || state.saving || !state.name;
  showPage();
  showReadings();
}

// The code page chosen; after a guess, the page it named.
function showPage() {
  const auto = $("page").querySelector("option[value='auto']");
  auto.textContent = state.name && !state.loading && $("page").value === "auto"
    ? "auto: " + text("web_page") + " (" + text("web_page_purpose") + ")" : "auto: guess from the text";
}

// An unsure guess: the readings side by side; a click reads the file so.
function showReadings() {
  const list = $("readings");
  const lines = state.name && !state.loading ? text("web_readings").split("\n").filter((l) => l) : [];
  list.hidden = lines.length === 0;
  list.querySelector("ul").replaceChildren(...lines.map((line) => {
    const [pages, purpose, fit, sample] = line.split("\t");
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = pages.split(",").join(", ") + " (" + purpose + ")";
    button.addEventListener("click", () => {
      $("page").value = pages.split(",")[0];
      reopen();
    });
    const shown = document.createElement("bdi");
    shown.textContent = sample;
    item.append(button, " fit " + fit + ": ", shown);
    return item;
  }));
}

// Opens the file: its bytes go straight into the module's memory as they
// are read; the rows show once the first 1,024 records (what the code-page
// guess rests on) or the whole file have come.
// A file larger than this does not fit in the module's 4 GB of memory with
// room for a save, and its size would not fit the module's 32 bits.
const largest = 2 ** 31;

async function openFile(file, told = "") {
  const loading = ++state.generation;
  // A view or a save under way for the last file stops.
  ++viewGeneration;
  state.working = false;
  showWork("");
  state.loading = true;
  state.pendingPage = false;
  state.size = file.size;
  state.have = 0;
  state.count = 0;
  state.shown = 0;
  const refuse = (what) => {
    state.name = "";
    state.loading = false;
    call("web_input", 0);
    showStatus();
    $("name").textContent = file.name.replace(/[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, "?");
    $("messages").textContent = say(what, $("name").textContent) + told;
    draw();
  };
  if (file.size >= largest) return refuse(words.tooLarge);
  const at = call("web_input", file.size);
  if (at === 0) return refuse(words.noMemory);
  state.name = file.name;
  const name = cString(file.name);
  const page = cString($("page").value);
  let opened = false;
  const open = () => {
    // A new file starts at its top.
    $("listing").scrollTop = 0;
    $("records").scrollTop = 0;
    state.count = call("web_open", state.have, name, page);
    opened = true;
    makeView();
    showStatus();
    $("messages").textContent += told;
    draw();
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
  state.shown = call("web_view_size");
  state.quorl._free(name);
  state.quorl._free(page);
  state.loading = false;
  const plain = state.column === 0 && !state.descending && $("filter").value === "";
  if (!plain) makeView();
  showStatus();
  $("messages").textContent += told;
  draw();
  window.quorlTimes.counted = performance.now();
  // A page chosen while the file was read.
  if (state.pendingPage) reopen();
  window.quorlTimes.memory = state.quorl.HEAPU8.length;
}

function reopen() {
  if (state.loading) {
    state.pendingPage = true;
    return;
  }
  if (!state.name) return;
  const name = cString(state.name);
  const page = cString($("page").value);
  state.count = call("web_open", state.have, name, page);
  state.quorl._free(name);
  state.quorl._free(page);
  makeView();
}

// A save: the bytes the command line writes with the same options, named
// after the file (x.dir gives x.jsonl, x.csv, x.txt).
async function save(format, extension) {
  if (state.saving || state.loading || state.working) return;
  state.saving = true;
  showStatus();
  const separator = { ",": 44, ";": 59, "|": 124, tab: 9 }[$("separator").value];
  // The records shown (the filter's and the sort's) for the exports.
  const shown = format !== 0 && $("shown-only").checked;
  const total = call("web_save_start", format, $("bom").checked ? 1 : 0, separator, $("formulas").checked ? 1 : 0, 0,
                     shown ? 1 : 0);
  // In pieces, each copied out of the module: it never holds the whole save.
  const parts = [];
  const started = performance.now();
  const piece = 20000;
  const file = state.generation;
  for (let done = 0; ; done += piece) {
    const length = call("web_save_next", piece);
    if (length === 0) break;
    const at = call("web_output");
    parts.push(state.quorl.HEAPU8.slice(at, at + length));
    if (performance.now() - started > 500) showWork("Saving...", Math.min(1, done / Math.max(1, total)));
    await nextTurn();
    if (file !== state.generation) {  // another file was chosen: no save
      state.saving = false;
      return;
    }
  }
  showWork("");
  state.saving = false;
  showStatus();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob(parts, { type: "application/octet-stream" }));
  link.download = shownName().replace(/\.[^.]*$/, "") + extension;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function showTab(records) {
  $("listing-view").hidden = records;
  $("records-view").hidden = !records;
  $("show-listing").setAttribute("aria-pressed", String(!records));
  $("show-records").setAttribute("aria-pressed", String(records));
  draw();
}

function sortOn(column) {
  state.descending = state.column === column ? !state.descending : false;
  state.column = column;
  for (const th of document.querySelectorAll("thead th")) {
    const here = Number(th.firstElementChild.dataset.column) === column;
    if (here) th.setAttribute("aria-sort", state.descending ? "descending" : "ascending");
    else th.removeAttribute("aria-sort");
  }
  if (state.name && !state.loading) makeView();
}

// Names the pages in the menu by what they were written for.
function namePages() {
  for (const option of $("page").querySelectorAll("option:not([value='auto'])")) {
    option.value = option.value;  // the value stays the page's name when the text grows
    const name = cString(option.value);
    const page = call("web_page_named", name);
    state.quorl._free(name);
    if (page) option.textContent = option.value + " (" + state.quorl.UTF8ToString(page) + ")";
  }
}

async function start() {
  state.quorl = await createQuorl();
  const probe = document.createElement("pre");
  probe.className = "rows";
  probe.textContent = "x";
  $("listing").appendChild(probe);
  listingRowHeight = probe.getBoundingClientRect().height || 20;
  probe.remove();

  namePages();
  showStatus();
  draw();
  $("file").addEventListener("change", (event) => {
    window.quorlTimes = { chosen: performance.now() };
    if (event.target.files.length) openFile(event.target.files[0]);
    // The same file chosen again reads it again.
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
    const files = Array.from(event.dataTransfer.files);
    if (!files.length) return;
    // One file at a time: the first, and the others named.
    const others = files.slice(1).map((f) => "'" + f.name + "'").join(", ");
    openFile(files[0], others ? say(words.othersDropped, others) : "");
  });
  $("page").addEventListener("change", reopen);
  $("listing").addEventListener("scroll", drawListing);
  $("records").addEventListener("scroll", drawRecords);
  window.addEventListener("resize", draw);
  $("show-listing").addEventListener("click", () => showTab(false));
  $("show-records").addEventListener("click", () => showTab(true));
  $("filter").addEventListener("input", () => {
    if (state.name && !state.loading) {
      $("records").scrollTop = 0;
      makeView();
    }
  });
  for (const button of document.querySelectorAll("thead button"))
    button.addEventListener("click", () => sortOn(Number(button.dataset.column)));
  $("save-json").addEventListener("click", () => save(1, ".jsonl"));
  $("save-csv").addEventListener("click", () => save(2, ".csv"));
  $("save-listing").addEventListener("click", () => save(0, ".txt"));
  document.body.dataset.ready = "true";
}

start();

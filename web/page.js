// The page moves bytes between the file, quorl's module and the screen; every
// row and every saved byte is made by quorl's own code in the module.
"use strict";

const $ = (id) => document.getElementById(id);
const state = { quorl: null, name: "", size: 0, have: 0, count: 0, shown: 0, column: 0, descending: false,
                loading: 0 };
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

// Views draw only the rows in sight: a tall spacer gives the scroller its
// length, and the rows in sight are made as it scrolls.
function rowsInSight(scroller, rowHeight, total) {
  const first = Math.max(0, Math.floor(scroller.scrollTop / rowHeight) - 5);
  const last = Math.min(total, Math.ceil((scroller.scrollTop + scroller.clientHeight) / rowHeight) + 5);
  return [first, Math.max(first, last)];
}

let listingRowHeight = 20;
function drawListing() {
  const scroller = $("listing");
  const rows = scroller.querySelector(".rows");
  if (!state.quorl || !state.name) {
    rows.textContent = "";
    return;
  }
  // The heading's 5 lines, the records, then an empty line and the count.
  const headingLines = text("web_listing_heading").split("\n");
  headingLines.pop();
  const total = headingLines.length + state.count + 2;
  scroller.querySelector(".spacer").style.height = total * listingRowHeight + "px";
  const [first, last] = rowsInSight(scroller, listingRowHeight, total);
  const lines = [];
  for (let line = first; line < last; ++line) {
    const record = line - headingLines.length;
    if (line < headingLines.length) lines.push(headingLines[line] + "\n");
    else if (record < state.count) lines.push(text("web_listing_row", record));
    else if (record === state.count) lines.push("\n");
    else lines.push(state.loading ? "  reading...\n" : text("web_listing_end").slice(1));
  }
  rows.style.top = first * listingRowHeight + "px";
  rows.textContent = lines.join("");
}

let recordRowHeight = 26;
const numberColumns = new Set([0, 1, 5]);
function drawRecords() {
  const scroller = $("records");
  const table = scroller.querySelector("table");
  const body = table.querySelector("tbody");
  body.replaceChildren();
  if (!state.quorl || !state.name) return;
  const header = table.querySelector("thead").offsetHeight;
  scroller.querySelector(".spacer").style.height = header + state.shown * recordRowHeight + "px";
  const [first, last] = rowsInSight(scroller, recordRowHeight, state.shown);
  for (let at = first; at < last; ++at) {
    const record = JSON.parse(text("web_json_row", call("web_view_record", at)));
    const tr = document.createElement("tr");
    const values = [record.record, record.file_no, record.from, record.to, record.time, record.size, record.title];
    values.forEach((value, column) => {
      const td = document.createElement("td");
      td.textContent = String(value);  // never taken as HTML
      if (numberColumns.has(column)) td.className = "number";
      tr.appendChild(td);
    });
    body.appendChild(tr);
  }
  // The table moves down to the rows in sight; its heading stays on top.
  table.style.top = first * recordRowHeight + "px";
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

function setView() {
  const filter = cString($("filter").value);
  state.shown = call("web_set_view", state.column, state.descending ? 1 : 0, filter);
  state.quorl._free(filter);
}

function showStatus() {
  $("name").textContent = state.name;
  $("count").textContent = state.loading ? "(reading...)" :
    state.count === 1 ? "1 record" : state.count.toLocaleString("en") + " records";
  $("messages").textContent = text("web_messages");
  for (const id of ["save-json", "save-csv", "save-listing"]) $(id).disabled = state.loading !== 0;
}

// Opens the file: its bytes go straight into the module's memory as they
// are read; the rows show once the first 1,024 records (what the code-page
// guess rests on) or the whole file have come.
async function openFile(file) {
  const loading = ++state.loading;
  state.name = file.name;
  state.size = file.size;
  state.have = 0;
  state.count = 0;
  state.shown = 0;
  const at = call("web_input", file.size);
  if (at === 0) {
    $("name").textContent = file.name;
    $("count").textContent = "";
    $("messages").textContent = "quorl: '" + file.name + "': not enough memory to open it\n";
    state.name = "";
    state.loading = 0;
    draw();
    return;
  }
  const name = cString(file.name);
  const page = cString($("page").value);
  let opened = false;
  const open = () => {
    state.count = call("web_open", state.have, name, page);
    opened = true;
    setView();
    showStatus();
    draw();
    window.quorlTimes.firstRows = performance.now();
  };
  // The first 1,024 records first, for the rows to show at once; then the
  // rest in one piece, copied once into the module's memory: reading in
  // smaller pieces costs the browser more.
  let lastDrawn = 0;
  for (let piece = 1024 * 114; state.have < state.size; piece = state.size) {
    const value = new Uint8Array(await file.slice(state.have, state.have + piece).arrayBuffer());
    if (loading !== state.loading) return;  // another file was chosen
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
  // The view grows with the rest of the records, in its order.
  state.count = call("web_more", state.have);
  state.shown = call("web_view_size");
  state.quorl._free(name);
  state.quorl._free(page);
  state.loading = 0;
  showStatus();
  draw();
  window.quorlTimes.counted = performance.now();
  window.quorlTimes.memory = state.quorl.HEAPU8.length;
}

function reopen() {
  if (!state.name || state.loading) return;
  const name = cString(state.name);
  const page = cString($("page").value);
  state.count = call("web_open", state.have, name, page);
  setView();
  call("web_more", state.have);  // tells a partial record again
  state.quorl._free(name);
  state.quorl._free(page);
  showStatus();
  draw();
}

// A save: the bytes the command line writes with the same options, named
// after the file (x.dir gives x.jsonl, x.csv, x.txt).
function save(format, extension) {
  const separator = { ",": 44, ";": 59, "|": 124, tab: 9 }[$("separator").value];
  const length = call("web_save", format, $("bom").checked ? 1 : 0, separator, $("formulas").checked ? 1 : 0, 0);
  const at = call("web_output");
  const bytes = state.quorl.HEAPU8.slice(at, at + length);
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = state.name.replace(/\.[^.]*$/, "") + extension;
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
  if (state.name && !state.loading) {
    setView();
    draw();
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

  $("file").addEventListener("change", (event) => {
    window.quorlTimes = { chosen: performance.now() };
    if (event.target.files.length) openFile(event.target.files[0]);
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    if (event.dataTransfer.files.length) openFile(event.dataTransfer.files[0]);
  });
  $("page").addEventListener("change", reopen);
  $("listing").addEventListener("scroll", drawListing);
  $("records").addEventListener("scroll", drawRecords);
  window.addEventListener("resize", draw);
  $("show-listing").addEventListener("click", () => showTab(false));
  $("show-records").addEventListener("click", () => showTab(true));
  $("filter").addEventListener("input", () => {
    if (state.name && !state.loading) {
      setView();
      $("records").scrollTop = 0;
      drawRecords();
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

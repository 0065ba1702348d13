// The view: the listing and the records drawn, the view made in steps, the
// status lines and the readings of an unsure guess.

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
    else if (record < state.count) lines.push(listingRow(record));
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
    else if (record < part.records) lines.push(listingRow(part.start + record));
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
    const [name, records, first, last, page, guess, start, skipped] = fields("web_part_info", k);
    state.parts.push({ name, records: Number(records), first, last, page, guess, start: Number(start), index: k });
    // A file that could not be read is one line, where it stands; an
    // archive's entry told and skipped, none.
    state.lineStarts[k + 1] = state.lineStarts[k] + (guess === "unread" ? (skipped === "1" ? 0 : 1) : 5 + Number(records) + 2);
  }
}

// A row of the listing: each field in a cell of its own width in
// characters, its text isolated in it and its padding after it, so that
// every script keeps the columns of the Latin rows and Hebrew reads right
// to left inside its cell. The row's text is the command line's, its
// fields handed apart by the module.
const fieldWidths = [8, 8, 8, 11, 0, 0];
function listingRow(record) {
  const row = document.createElement("span");
  row.className = "row" + (record === state.target ? " target" : "");
  fields("web_listing_cells", record).forEach((field, i) => {
    if (i > 0) row.append(" ");
    const cell = document.createElement("span");
    cell.className = "cell";
    if (fieldWidths[i]) cell.style.width = fieldWidths[i] + "ch";
    let end = field.length;
    while (end > 0 && field[end - 1] === " ") --end;
    const words = field.slice(0, end);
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
  for (const cell of document.querySelectorAll("#records-table .file-column")) cell.hidden = !state.archive;
  const [row, filters] = $("records-table").querySelectorAll("thead tr");
  const cells = Object.fromEntries(Array.from(row.children, (th) => [th.firstElementChild.dataset.column, th]));
  row.append(...columnOrder().map((column) => cells[column]));
  const inputs = Object.fromEntries(Array.from(filters.children, (td) => [td.dataset.column, td]));
  filters.append(...columnOrder().map((column) => inputs[column]));
}

// Each column's own filter, as typed: text held (File, From, To, Title),
// or a range (Record and Size as numbers, File number in hexadecimal as
// shown, Date as a year, a month or a day: "1991", "1991-03", "1991-03-14").
// A range end that is no such value is marked invalid and not used.
function rangeValue(column, typed, end) {
  const t = typed.trim().replace(/[,\s]/g, "");
  if (t === "") return null;
  if (column === 1) return /^[0-9a-f]{1,8}$/i.test(t) ? parseInt(t, 16) : undefined;
  if (column === 4) {
    const m = /^(\d{4})(?:-(\d{1,2})(?:-(\d{1,2}))?)?$/.exec(t);
    if (!m) return undefined;
    const [year, month, day] = [Number(m[1]), m[2] ? Number(m[2]) : 0, m[3] ? Number(m[3]) : 0];
    if (month > 12 || (m[2] && month < 1) || day > 31 || (m[3] && day < 1)) return undefined;
    // The first second of the period, or for the end its last.
    const start = Date.UTC(year, Math.max(0, month - 1), Math.max(1, day)) / 1000;
    if (!end) return start;
    const next = day ? Date.UTC(year, month - 1, day + 1) : month ? Date.UTC(year, month, 1) : Date.UTC(year + 1, 0, 1);
    return next / 1000 - 1;
  }
  return /^-?\d{1,19}$/.test(t) ? Number(t) : undefined;
}
function columnFilters() {
  let on = false;
  for (const input of document.querySelectorAll("#records-table [data-text]")) {
    const column = Number(input.dataset.text);
    const value = column === 7 && !state.archive ? "" : input.value.normalize("NFC");
    if (value !== "") on = true;
    withString(value, (typed) => call("web_view_column_text", column, typed));
  }
  for (const column of [0, 1, 4, 5]) {
    const from = document.querySelector(`#records-table [data-from="${column}"]`);
    const to = document.querySelector(`#records-table [data-to="${column}"]`);
    const lo = rangeValue(column, from.value, false), hi = rangeValue(column, to.value, true);
    for (const [input, value] of [[from, lo], [to, hi]]) {
      if (value === undefined) input.setAttribute("aria-invalid", "true");
      else input.removeAttribute("aria-invalid");
    }
    const use = (lo !== null && lo !== undefined) || (hi !== null && hi !== undefined);
    if (use) on = true;
    call("web_view_column_range", column, use ? 1 : 0, lo ?? -9e18, hi ?? 9e18);
  }
  return on;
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
  // Drawn anew under the keyboard: the focus stays on a file's name.
  const focused = body.contains(document.activeElement) ? Number(document.activeElement.dataset.at) : -1;
  body.replaceChildren();
  $("whole-name").hidden = true;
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
  const marking = $("filter").value !== "" || state.columnsFiltered;
  for (let at = first; at < last; ++at) {
    // The record as the listing shows it: glyphs for control bytes, the
    // file number in hexadecimal; the date and time with the year, the
    // seconds for screen readers and the whole time stamp on hover.
    const record = address(call("web_view_record", at));
    const [index, fileNo, from, to, when, stamp, size, title, part] = fields("web_table_row", record);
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
        marked(bdi, value, marking ? call("web_match", record, column) : -1);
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
      if (column === 7) {
        // A name cut short shows whole on a tap, a click or Enter.
        td.className = "file-cell";
        const button = document.createElement("button");
        button.type = "button";
        button.className = "name";
        button.tabIndex = -1;
        button.dataset.at = String(at);
        button.title = value;
        const bdi = document.createElement("bdi");
        bdi.textContent = value;
        button.append(bdi);
        td.replaceChildren(button);
      }
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  place(view, table);
  // The names one Tab stop, the arrow keys moving among them.
  const names = body.querySelectorAll("button.name");
  if (names.length) {
    const at = Math.max(first, Math.min(last - 1, focused >= 0 ? focused : first));
    const name = body.querySelector(`button.name[data-at="${at}"]`) || names[0];
    name.tabIndex = 0;
    if (focused >= 0) name.focus({ preventScroll: true });
  }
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
  if (state.tab === "records") drawRecords();
  if (state.tab === "summary") drawSummary();
}

// Work that takes long goes in steps of a few tens of milliseconds, with
// the page drawn and answering between them; past half a second it shows.
// A turn is a message to the page itself: a timer's turn would come 4 ms
// late once timers follow one another.
const turns = new MessageChannel();
const turnsWaiting = [];
turns.port1.onmessage = () => turnsWaiting.shift()();
const nextTurn = () => new Promise((resolve) => {
  turnsWaiting.push(resolve);
  turns.port2.postMessage(0);
});
function showWork(what, done = -1) {
  $("work").textContent = what === "" ? "" : what + (done >= 0 ? " " + Math.floor(done * 100) + "%" : "");
}

// The view anew (filter and order), in steps; a newer one stops an older.
let viewGeneration = 0;
async function makeView() {
  const mine = ++viewGeneration;
  state.columnsFiltered = columnFilters();
  call("web_view_then", state.then, state.thenDescending ? 1 : 0);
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
  tellOnly();
  showStatus();
  draw();
}

function showStatus() {
  // While a file or folder chosen is looked through, its name and "reading".
  $("name").textContent = shownName() || (state.loading ? masked(state.opening) : tell(news.noFile));
  $("count").textContent = !state.name ? (state.loading ? tell(news.reading) : "") : state.loading ? tell(news.reading)
    // The files read, as the summary and the listing count them.
    : state.archive ? tellArchive(archiveNews.files, "", state.count, state.parts.filter((p) => p.guess !== "unread").length)
    : tell(news.records, "", state.count);
  if (state.name) showMessages(text("web_messages") + state.told);
  const filtered = state.name && !state.loading && !state.working && filtering();
  $("kept").textContent = !filtered ? "" : state.shown === 0 && $("filter").value !== "" ? say(words.noMatch, $("filter").value) :
    tell(news.kept, "", state.shown, state.count);
  for (const id of ["previous-match", "next-match"]) $(id).disabled = !filtered || state.shown === 0;
  $("clear-filters").hidden = !filtering();
  // A save waits for the file to be read and the view to be made; while
  // one is made, another waits for the button.
  for (const id of ["save-json", "save-csv", "save-xlsx", "save-listing", "save-summary", "save-summary-json", "save-summary-csv"])
    $(id).disabled = state.saving || !state.name;
  // Once a file is chosen the opening words give its records their room.
  document.body.classList.toggle("open", state.generation > 0);
  showPage();
  showReadings();
}

// The messages' count, on the log's button; the log itself opened on
// demand, never read out as it grows.
function countMessages() {
  const lines = $("messages").textContent.split("\n").filter((line) => line !== "").length;
  const count = String(lines);
  if ($("log-count").textContent !== count) $("log-count").textContent = count;
}
// One polite announcement for each change a screen reader should hear:
// a file read, a save done, a file kept.
function announce(words) {
  if ($("said").textContent !== words) $("said").textContent = words;
}

// The file's messages. An archive's grow as its files are read, a line
// for each of many: the lines after those shown are added in a block of
// their own, so that those shown are not laid out again.
function showMessages(messages) {
  const pre = $("messages");
  const shown = pre.textContent;
  if (shown === messages) return;
  if (shown === "" || !messages.startsWith(shown)) {
    pre.textContent = messages;
    return;
  }
  const more = document.createElement("span");
  more.className = "more";
  more.textContent = messages.slice(shown.length);
  pre.append(more);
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
// In an archive, the readings of the file whose unsure guess was clicked
// (`readingsPart`), and a click reads that file alone so.
function showReadings() {
  const section = $("readings");
  const k = state.archive ? state.readingsPart : -1;
  const readingsOf = (lines) => lines.split("\n").filter((l) => l).map((line) => {
    const [pages, purpose, fit, sample] = line.split("\t");
    return { pages: pages.split(","), purpose, fit, sample };
  });
  if (state.archive && k < 0) state.readings = [];
  else if (state.name && !state.loading && state.archive) {
    // Kept while the file's page is tried: a page given has no readings.
    const now = readingsOf(text("web_part_readings", k));
    if (now.length || state.readings.part !== k) {
      state.readings = now;
      state.readings.part = k;
    }
  } else if (state.name && !state.loading && $("page").value === "auto") {
    state.readings = readingsOf(text("web_readings"));
  }
  // The best three, and the one in use: the records stay in sight.
  const using = k >= 0 ? state.parts[k].page : text("web_page");
  const readings = (state.name && !state.loading ? state.readings : [])
    .filter((r, i) => i < 3 || r.pages.includes(using));
  section.hidden = readings.length === 0;
  // The readings in a menu beside the messages: the records keep their place.
  $("readings-menu").hidden = section.hidden;
  if (section.hidden) {
    $("readings-menu").open = false;
    return;
  }
  $("readings-heading").textContent = (k >= 0 ? tellArchive(archiveNews.inFile, state.parts[k].name) : "") +
    tell(news.readingsHeading);
  // The characters where the readings differ, and the text around the first.
  const samples = readings.map((r) => Array.from(r.sample));
  const length = Math.max(...samples.map((s) => s.length));
  const differs = Array.from({ length }, (_, i) => samples.some((s) => s[i] !== samples[0][i]));
  const firstDiffering = Math.max(0, differs.indexOf(true));
  const from = Math.max(0, firstDiffering - 12), to = Math.min(length, from + 30);
  const inUse = readings.find((r) => r.pages.includes(using));
  // The reading under the focus keeps it when the table is made anew.
  const focused = section.contains(document.activeElement) ? document.activeElement.dataset.pages : undefined;
  section.querySelector("tbody").replaceChildren(...readings.map((reading, i) => {
    const tr = document.createElement("tr");
    const using_ = reading === inUse;
    if (using_) tr.setAttribute("aria-current", "true");
    const name = document.createElement("td");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = reading.pages.join(", ") + " (" + reading.purpose + ")";
    button.dataset.pages = reading.pages.join(",");
    button.addEventListener("click", () => {
      if (k >= 0) {
        setPartPage(k, reading.pages[0]);
        return;
      }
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
  if (focused !== undefined) {
    const again = Array.from(section.querySelectorAll("tbody button")).find((b) => b.dataset.pages === focused);
    again?.focus({ preventScroll: true });
  }
}


// A file's whole name, under its cell, said once.
function showWholeName(button) {
  const whole = $("whole-name");
  whole.textContent = "";
  const bdi = document.createElement("bdi");
  bdi.textContent = button.title;
  whole.append(bdi);
  whole.hidden = false;
  const box = button.getBoundingClientRect();
  whole.style.top = box.bottom + 2 + "px";
  whole.style.left = Math.max(4, Math.min(box.left, window.innerWidth - whole.getBoundingClientRect().width - 4)) + "px";
  announce(button.title);
}
function nameKeyed(event) {
  const button = event.target.closest("button.name");
  if (!button) return;
  if (event.key === "Escape") {
    $("whole-name").hidden = true;
    return;
  }
  const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
  if (step === undefined) return;
  event.preventDefault();
  const at = Number(button.dataset.at) + step;
  const next = $("records").querySelector(`button.name[data-at="${at}"]`);
  const view = views.records;
  if (at < 0 || at >= state.shown) return;
  if (next && at < view.top + inView(view) - 1) {
    button.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
    $("whole-name").hidden = true;
  } else {
    // Beyond the rows in sight: the view moves a row, the focus with it.
    button.dataset.at = String(at);
    scrollView(view, view.top + step);
  }
}

// Archives: several files or a folder read as one, their summary and the
// chart of records by year.

// The summary of an archive, as quorl --summary gives it: a list drawn
// only in sight (as the records are), one Tab stop whose arrow keys move
// among its files; a file's name keeps its records alone, an unsure guess
// shows that file's readings. And the chart of its records by year.
// `active`: the file the arrow keys are on.
const summary = { active: 0, files: [] };
function clearSummary() {
  summary.files = [];
  summary.active = 0;
  $("summary").querySelector("tbody").replaceChildren();
  $("summary").querySelector("tfoot").replaceChildren();
  $("summary-state").textContent = "";
  $("chart-body").replaceChildren();
  state.readingsPart = -1;
}
function showSummary() {
  const archive = state.archive;
  document.body.classList.toggle("archive", archive);
  $("show-summary").hidden = !archive;
  for (const id of ["save-summary", "save-summary-json", "save-summary-csv", "save-summary-xlsx"]) $(id).hidden = !archive;
  $("summary").hidden = !archive;
  if (!archive) {
    drawSide();
    if (state.tab === "summary") showTab("listing");
    return;
  }
  // The files as quorl --summary lists them: one that could not be read is
  // told, not listed.
  summary.files = state.parts.filter((p) => p.guess !== "unread");
  summary.active = Math.min(summary.active, Math.max(0, summary.files.length - 1));
  const guessed = summary.files.some((p) => p.guess !== "");
  for (const th of $("summary").querySelectorAll("th.guess")) th.hidden = !guessed;
  $("summary-state").textContent = state.loading ? tellArchive(archiveNews.summaryReading) : "";
  const [files, records, first, last] = fields("web_summary_total");
  const total = document.createElement("tr");
  total.append(summaryCell(files), summaryCell(records, true), summaryCell(first), summaryCell(last), summaryCell(""));
  if (guessed) total.append(summaryCell(""));
  $("summary").querySelector("tfoot").replaceChildren(total);
  drawSide();
  // The chart once every file is read: nothing half-counted stands.
  if (state.loading) $("chart-body").replaceChildren();
  else drawChart();
  drawView(views.summary);
}
function summaryCell(value, number) {
  const td = document.createElement("td");
  td.textContent = value;
  if (number) td.className = "number";
  return td;
}
function drawSummary() {
  const view = views.summary;
  const table = $("summary-list").querySelector("table");
  if (!view.header) view.header = table.querySelector("thead").getBoundingClientRect().height;
  measure(view, summary.files.length);
  const guessed = summary.files.some((p) => p.guess !== "");
  const first = view.top, last = Math.min(summary.files.length, first + inView(view) + 1);
  const rows = [];
  for (let at = first; at < last; ++at) {
    const part = summary.files[at];
    const tr = document.createElement("tr");
    tr.setAttribute("aria-rowindex", String(at + 2));
    if (part.index === state.only) tr.setAttribute("aria-current", "true");
    const file = document.createElement("td");
    const button = document.createElement("button");
    button.type = "button";
    // One Tab stop: the file the arrow keys are on.
    button.tabIndex = at === summary.active ? 0 : -1;
    button.dataset.at = String(at);
    const name = document.createElement("bdi");
    name.textContent = part.name;
    button.title = part.name;
    button.append(name);
    button.addEventListener("click", () => {
      summary.active = at;
      keepOnly(part.index);
    });
    file.append(button);
    tr.append(file, summaryCell(grouped(part.records), true), summaryCell(part.first), summaryCell(part.last),
              summaryCell(part.page));
    if (guessed) {
      const guess = summaryCell(part.guess);
      if (part.guess === "unsure") {
        // Its readings, and a page for this file alone.
        const readings = document.createElement("button");
        readings.type = "button";
        readings.tabIndex = -1;
        readings.textContent = part.guess;
        readings.dataset.at = String(at);
        readings.addEventListener("click", () => showPartReadings(part.index));
        guess.replaceChildren(readings);
      }
      tr.append(guess);
    }
    rows.push(tr);
  }
  // Drawn anew under the keyboard: the focus stays on the file it was on.
  const focused = table.contains(document.activeElement) ? document.activeElement.closest("td") : null;
  table.querySelector("tbody").replaceChildren(...rows);
  table.setAttribute("aria-rowcount", String(summary.files.length + 1));
  place(view, table);
  if (focused) {
    const row = table.querySelector(`tbody button[data-at="${summary.active}"]`)?.closest("tr");
    const button = row?.children[focused.cellIndex]?.querySelector("button") || row?.querySelector("button");
    button?.focus({ preventScroll: true });
  }
}
// The arrow keys inside the summary: up and down a file, left and right
// between its name and its guess; Home and End.
function summaryKeyed(event) {
  const button = event.target.closest("button[data-at]");
  if (!button) return;
  const at = Number(button.dataset.at);
  const column = button.closest("td").cellIndex;
  const step = { ArrowDown: 1, ArrowUp: -1, PageDown: inView(views.summary) - 1, PageUp: 1 - inView(views.summary) }[event.key];
  let to = at;
  if (step !== undefined) to = Math.max(0, Math.min(summary.files.length - 1, at + step));
  else if (event.key === "Home") to = 0;
  else if (event.key === "End") to = summary.files.length - 1;
  else if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
    const row = button.closest("tr");
    const other = Array.from(row.querySelectorAll("button")).find((b) => b !== button);
    if (other) other.focus();
    event.preventDefault();
    return;
  } else return;
  event.preventDefault();
  summary.active = to;
  const view = views.summary;
  if (to < view.top) scrollView(view, to);
  else if (to >= view.top + inView(view)) scrollView(view, to - inView(view) + 1);
  else drawSummary();
  const next = $("summary-list").querySelector(`tbody button[data-at="${to}"]`);
  const same = next && next.closest("tr").children[column]?.querySelector("button");
  (same || next)?.focus();
}

// On a wide screen the archive's files in a list beside the view, as the
// summary's names: a click keeps that file's records. Drawn as the files
// are read, only the new ones added; one Tab stop, the arrow keys moving.
function drawSide() {
  const list = $("side-list");
  const files = state.archive ? summary.files : [];
  if (list.children.length > files.length) list.replaceChildren();
  const added = [];
  for (let at = list.children.length; at < files.length; ++at) {
    const part = files[at];
    const li = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.tabIndex = -1;
    button.dataset.index = String(part.index);
    button.title = part.name;
    const name = document.createElement("bdi");
    name.textContent = part.name;
    button.append(name);
    li.append(button);
    added.push(li);
  }
  list.append(...added);
  markSide();
}
function markSide() {
  for (const button of $("side").querySelectorAll("button")) {
    const here = Number(button.dataset.index) === state.only;
    if (here) button.setAttribute("aria-current", "true");
    else button.removeAttribute("aria-current");
    button.tabIndex = here ? 0 : -1;
  }
}
function sideClicked(event) {
  const button = event.target.closest("button[data-index]");
  if (!button) return;
  const k = Number(button.dataset.index);
  const at = summary.files.findIndex((p) => p.index === k);
  if (at >= 0) summary.active = at;
  keepOnly(k);
}
function sideKeyed(event) {
  const buttons = Array.from($("side").querySelectorAll("button"));
  const at = buttons.indexOf(event.target);
  if (at < 0) return;
  const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
  if (to === undefined || !buttons[to]) return;
  event.preventDefault();
  for (const b of buttons) b.tabIndex = -1;
  buttons[to].tabIndex = 0;
  buttons[to].focus();
}

function keepOnly(k) {
  state.only = k;
  call("web_archive_only", k);
  // Said once the view holds that file's records alone (makeView).
  $("only").textContent = "";
  $("all-files").hidden = true;
  drawSummary();
  markSide();
  // The focus goes where the records now are, not to the top of the page:
  // the button pressed (a file's name, "All files") may be gone.
  const from = document.activeElement;
  if (k >= 0 && state.tab !== "records") showTab("records");
  views.records.top = 0;
  if (!state.loading) makeView();
  if (!from || from === document.body || !from.isConnected || from.closest("[hidden]") || from.id === "all-files")
    scrollerOf(views[state.tab]).focus({ preventScroll: true });
}
// What the view keeps, said when it is made.
function tellOnly() {
  const kept = state.archive && state.only >= 0 && !state.loading;
  $("only").textContent = kept ? tellArchive(archiveNews.onlyFile, state.parts[state.only].name) : "";
  $("all-files").hidden = !kept;
  if (kept) announce($("only").textContent);
}

// An unsure file's readings, above the data as a single file's are; a click
// reads that file alone in the page clicked.
function showPartReadings(k) {
  state.readingsPart = k;
  showReadings();
  // Opened where the file's guess was clicked from; the focus on its first
  // reading.
  // After the click that asked for it has ended: a click elsewhere closes menus.
  setTimeout(() => {
    $("readings-menu").open = true;
    $("readings").querySelector("tbody button")?.focus();
  });
}
// The archive read again in other pages: `count` records now.
function partsReread(count) {
  state.count = count;
  state.parts = [];
  state.lineStarts = [0];
  partsRead();
  showSummary();
  makeView();
  showStatus();
}
function setPartPage(k, page) {
  partsReread(withString(page, (p) => call("web_part_page", k, p)));
}

// Records by year on a continuous axis, an empty year an empty place; the
// years before 1970 and after 2037 each one bar of their own beyond a gap,
// so that a few stray stamps never squeeze the rest. Each bar's count is
// written above it and its year below, so that no figure needs a pointer.
function drawChart() {
  $("chart-caption").textContent = tellArchive(archiveNews.chartCaption);
  const counted = text("web_years").split("\n").filter((l) => l).map((l) => l.split(" ").map(Number));
  const body = $("chart-body");
  if (!counted.length) {
    body.textContent = tellArchive(archiveNews.noDates);
    return;
  }
  const before = counted.filter(([y]) => y < 1970).reduce((n, [, c]) => n + c, 0);
  const after = counted.filter(([y]) => y > 2037).reduce((n, [, c]) => n + c, 0);
  const inside = counted.filter(([y]) => y >= 1970 && y <= 2037);
  const bars = [];
  if (before) bars.push([tellArchive(archiveNews.yearsBefore), before, true]);
  if (inside.length) {
    const byYear = new Map(inside);
    for (let y = inside[0][0]; y <= inside[inside.length - 1][0]; ++y) bars.push([String(y), byYear.get(y) || 0, false]);
  }
  if (after) bars.push([tellArchive(archiveNews.yearsAfter), after, true]);
  const ns = "http://www.w3.org/2000/svg";
  const make = (name, attributes, content) => {
    const e = document.createElementNS(ns, name);
    for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, String(value));
    if (content !== undefined) e.textContent = content;
    return e;
  };
  const most = Math.max(...bars.map(([, n]) => n));
  const digits = grouped(most).length;
  const width = Math.max(34, digits * 7 + 6), gap = 4, height = 120, top = 16, foot = 18, apart = 16;
  const grouping = (label) => label.length > 4;
  const wide = (label) => grouping(label) ? Math.max(width, label.length * 6 + 6) : width;
  let x = 0;
  const places = bars.map(([label]) => {
    if (grouping(label) && x > 0) x += apart;
    const at = x;
    x += wide(label) + gap + (grouping(label) ? apart : 0);
    return at;
  });
  // Each bar a button that keeps its year's records; the bars one Tab stop,
  // the arrow keys moving among them.
  const svg = make("svg", { width: x, height: top + height + foot, role: "group",
                             "aria-label": $("chart-caption").textContent });
  const buttons = [];
  bars.forEach(([label, count], i) => {
    const left = places[i], w = wide(label);
    const group = count ? make("g", { class: "year", role: "button", tabindex: buttons.length ? -1 : 0,
                                      "data-year": label }) : svg;
    // The year first, then its count: the bar's name is its text.
    group.append(make("text", { x: left + w / 2, y: top + height + 13, "text-anchor": "middle",
                                class: count ? "" : "empty" }, label));
    if (count) {
      const h = Math.max(1, Math.round(count / most * height));
      // The whole column answers the click, not only the bar.
      group.append(make("rect", { class: "hit", x: left, y: 0, width: w, height: top + height + foot }),
                    make("rect", { class: "bar", x: left, y: top + height - h, width: w, height: h }),
                    make("text", { x: left + w / 2, y: top + height - h - 3, "text-anchor": "middle" }, grouped(count)));
      group.addEventListener("click", () => keepYear(i, bars.length, label));
      group.addEventListener("keydown", (event) => {
        const at = buttons.indexOf(group);
        const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
        if (event.key === "Enter" || event.key === " ") keepYear(i, bars.length, label);
        else if (to === undefined || !buttons[to]) return;
        else {
          group.tabIndex = -1;
          buttons[to].tabIndex = 0;
          buttons[to].focus();
        }
        event.preventDefault();
      });
      buttons.push(group);
      svg.append(group);
    }
  });
  body.replaceChildren(svg);
}
// A bar clicked: the records of its year (the first and last bars may
// stand for all the years before 1970 or after 2037), in the Date filter.
function keepYear(i, count, label) {
  const from = document.querySelector('#records-table [data-from="4"]');
  const to = document.querySelector('#records-table [data-to="4"]');
  const before = i === 0 && !/^\d{4}$/.test(label), after = i === count - 1 && !/^\d{4}$/.test(label);
  from.value = before ? "" : after ? "2038" : label;
  to.value = before ? "1969" : after ? "" : label;
  showTab("records");
  views.records.top = 0;
  scrollView(views.records, 0);
  if (!state.loading) makeView();
  $("records").focus({ preventScroll: true });
}

// Which files make the archive: names ending in ".dir" in any case, in the
// byte order of their names, a folder's files and folders together, as
// quorl --each walks a folder.
// Each name's bytes are made once, not at every comparison.
const utf8 = new TextEncoder();
function byteOrder(x, y) {
  for (let i = 0; i < Math.min(x.length, y.length); ++i) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}
function pathOrder(a, b) {
  const x = a.key, y = b.key;
  for (let i = 0; i < Math.min(x.length, y.length); ++i) {
    const c = byteOrder(x[i], y[i]);
    if (c) return c;
  }
  return x.length - y.length;
}
function sortedPaths(files) {
  for (const f of files) f.key = f.name.split("/").map((part) => utf8.encode(part));
  files.sort(pathOrder);
  for (const f of files) delete f.key;
  return files;
}
const isDirFile = (name) => /\.dir$/i.test(name.split("/").pop());
// Files chosen or dropped: one alone opens as today, unless it is a ZIP
// archive or a disc image (named after it, as its saves are); more make an
// archive.
async function openChosen(files) {
  if (files.length === 1 && files[0].file) {
    const loading = ++state.generation;
    const kind = await containerOf(files[0].file, files[0].name, loading);
    if (kind === null || loading !== state.generation) return;
    if (kind === 0) openFile(files[0].file);
    else openArchive(files, files[0].name.replace(/\.[^.]*$/, "") || files[0].name);
    return;
  }
  openArchive(sortedPaths(files), tellArchive(archiveNews.archiveName));
}
// A folder's files, by their paths inside the folder chosen, its name
// first: those that are no directory file by their name are looked into.
function openFolder(files, folder) {
  for (const f of files) f.found = true;
  const found = sortedPaths(files);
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
  openArchive(found, folder, "", true);
}
// What a drop holds: its files, and its folders walked. A file the browser
// will not hand over, or a folder it will not list, is kept with no file:
// told where it stands, as quorl --each tells what it cannot open.
async function dropped(entries) {
  const files = [];
  let folder = "";
  const walk = async (entry, name) => {
    if (entry.isFile) {
      // A folder's files are those named as directory files, and archives
      // and images (looked into); one of those the browser will not hand
      // over is passed over, as quorl --each passes it over.
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject)).catch(() => null);
      const found = name !== entry.name;
      if (!found || isDirFile(name) || file) files.push({ file, name, found });
    } else if (entry.isDirectory) {
      folder = folder || entry.name;
      const reader = entry.createReader();
      for (;;) {
        const some = await new Promise((resolve, reject) => reader.readEntries(resolve, reject)).catch(() => null);
        if (some === null) files.push({ file: null, name });
        if (!some?.length) break;
        for (const e of some) await walk(e, name + "/" + e.name);
      }
    }
  };
  for (const entry of entries) await walk(entry, entry.name);
  return { files, folder, folders: entries.filter((e) => e.isDirectory).length };
}


// Archives: several files or a folder read as one, their summary and the
// chart of records by year.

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


// The page's start: its controls wired, the tabs, sorting and Go to record.

// The views, one shown at a time: "listing", "records" or, for an archive,
// "summary". The tabs are one Tab stop; the arrow keys move among them.
const tabs = ["listing", "records", "summary"];
function showTab(name) {
  state.tab = name;
  for (const tab of tabs) {
    $(tab + "-view").hidden = tab !== name;
    $("show-" + tab).setAttribute("aria-pressed", String(tab === name));
    $("show-" + tab).tabIndex = tab === name ? 0 : -1;
  }
  draw();
  const view = views[name];
  scrollView(view, view.top);
}
function tabKeyed(event) {
  const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
  if (step === undefined) return;
  event.preventDefault();
  const shown = tabs.filter((tab) => !$("show-" + tab).hidden);
  const next = shown[(shown.indexOf(state.tab) + step + shown.length) % shown.length];
  showTab(next);
  $("show-" + next).focus();
}

// A click sorts on the column (again: the other way); Shift+click makes
// it the second key, for the records equal on the first (again: the other
// way), as spreadsheets do.
function sortOn(column, second = false) {
  if (second && column !== state.column) {
    state.thenDescending = state.then === column ? !state.thenDescending : false;
    state.then = column;
  } else {
    state.descending = state.column === column ? !state.descending : false;
    state.column = column;
    state.then = -1;
  }
  for (const th of document.querySelectorAll("#records-table thead th")) {
    const here = Number(th.firstElementChild.dataset.column);
    if (here === state.column) th.setAttribute("aria-sort", state.descending ? "descending" : "ascending");
    else th.removeAttribute("aria-sort");
    if (here === state.then) th.dataset.then = state.thenDescending ? "descending" : "ascending";
    else delete th.dataset.then;
  }
  if (state.name && !state.loading) makeView();
}

// The next or the previous record the filters keep, marked and brought
// into view: from the one marked, or from the first in view.
function stepMatch(step) {
  if (!state.name || state.loading || state.working || state.shown === 0) return;
  const view = views.records;
  const at = state.target >= 0 ? call("web_view_find", state.target) : -1;
  const next = at < 0 ? (step > 0 ? view.top : Math.min(state.shown, view.top + inView(view)) - 1)
    : Math.max(0, Math.min(state.shown - 1, at + step));
  state.target = address(call("web_view_record", next));
  if (next < view.top || next >= view.top + inView(view) - 1) scrollView(view, next - (step > 0 ? 0 : inView(view) - 2));
  else drawRecords();
  $("kept").textContent = tell(news.matchAt, "", next + 1, state.shown);
}

// "Go to record": the record first in the view shown, marked, with its
// whole time stamp told. In an archive N is a record of one file, as the
// Record column counts: the file kept, or else the file of the first row in
// view; the words name the file.
function goTo(event) {
  event.preventDefault();
  // The last answer goes at once: a new one, or none, replaces it.
  $("went").textContent = "";
  if (!state.name || state.loading) return;
  // Digits as people write them: "1,000", " 42 ", "1 000", any length.
  const typed = $("goto").value.trim().replace(/[,\s]/g, "");
  if (!/^\d+$/.test(typed)) {
    $("went").textContent = tell(news.gotoNotNumber);
    return;
  }
  const digits = typed.replace(/^0+(?=\d)/, "");
  // Past what a number holds exactly no file has that record.
  const huge = digits.length > 15;
  const number = huge ? Infinity : Number(digits);
  const records = state.tab === "records";
  let k = -1, record = number, count = state.count, about = "";
  if (state.archive) {
    k = state.only;
    if (k < 0 && records && state.shown > 0) {
      k = Number(fields("web_table_row", address(call("web_view_record", views.records.top)))[8]);
    }
    if (k < 0) k = partAtLine(views.listing.top);
    while (k < state.parts.length - 1 && state.parts[k].guess === "unread") ++k;
    const part = state.parts[k];
    record = part.start + number;
    count = part.records;
    about = tellArchive(archiveNews.inFile, part.name);
  }
  if (number >= count) {
    $("went").textContent = about + (huge ? tell(news.gotoBeyond, digits, 0, count) : tell(news.gotoNone, "", number, count));
    return;
  }
  const at = records ? call("web_view_find", record)
    : state.archive ? state.lineStarts[k] + 5 + number
    : headingLines().length + record;
  if (at < 0) {
    $("went").textContent = about + tell(news.gotoAbsent, "", number);
    return;
  }
  state.target = record;
  const stamp = fields("web_table_row", record)[5];
  $("went").textContent = about + tell(news.gotoDone, stamp.slice(0, 10) + " " + stamp.slice(11, 19), number);
  scrollView(records ? views.records : views.listing, at);
}

// Names the pages in the menu by what they were written for.
function namePages() {
  for (const option of $("page").querySelectorAll("option:not([value='auto'])")) {
    option.value = option.value;  // the value stays the page's name when the text grows
    const page = withString(option.value, (name) => call("web_page_named", name));
    if (page) option.textContent = option.value + " (" + state.quorl.UTF8ToString(address(page)) + ")";
  }
}

// A column widened by its header's right edge: dragged, or with the arrow
// keys once the edge has the focus (a separator, as splitters are).
// `width` gives the column's width as drawn, `widen` asks for another.
function widening(edge, width, widen) {
  const set = (px) => {
    widen(Math.max(48, Math.min(3000, Math.round(px))));
    edge.setAttribute("aria-valuenow", String(Math.round(width())));
  };
  // A focusable separator tells its value from the start.
  const now = () => edge.setAttribute("aria-valuenow", String(Math.max(48, Math.round(width()))));
  now();
  edge.addEventListener("focus", now);
  edge.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    edge.setPointerCapture(event.pointerId);
    const from = event.clientX, start = width();
    const moved = (e) => set(start + e.clientX - from);
    const done = () => {
      edge.removeEventListener("pointermove", moved);
      edge.removeEventListener("pointerup", done);
      edge.removeEventListener("pointercancel", done);
    };
    edge.addEventListener("pointermove", moved);
    edge.addEventListener("pointerup", done);
    edge.addEventListener("pointercancel", done);
  });
  // A click on the edge is not a click on the header's sort button.
  edge.addEventListener("click", (event) => event.stopPropagation());
  edge.addEventListener("keydown", (event) => {
    const by = { ArrowRight: 32, ArrowLeft: -32 }[event.key];
    if (by === undefined) return;
    event.preventDefault();
    set(width() + by);
  });
}
// The File column of the records: at most this wide, its names cut beyond.
// The summary's: the files' table as wide as it takes, scrolled sideways
// past the page, its total scrolled with it.
function widenColumns() {
  const fileHeader = $("widen-file").parentElement;
  widening($("widen-file"), () => fileHeader.getBoundingClientRect().width, (px) => {
    const cell = $("records-table").querySelector("td.file-cell");
    const padding = cell ? cell.getBoundingClientRect().width - parseFloat(getComputedStyle(cell).width) : 16;
    $("records-table").style.setProperty("--file-width", Math.max(0, px - padding) + "px");
  });
  const list = $("summary-list").querySelector("table");
  const nameHeader = $("widen-name").parentElement;
  widening($("widen-name"), () => nameHeader.getBoundingClientRect().width, (px) => {
    const others = list.getBoundingClientRect().width - nameHeader.getBoundingClientRect().width;
    const table = px + others;
    // Never narrower than the room the names keep on a small screen.
    for (const t of [list, document.querySelector(".summary-total")]) t.style.minWidth = `max(44em, ${table}px)`;
    drawSummary();
  });
  const foot = document.querySelector(".summary-foot");
  $("summary-list").addEventListener("scroll", () => { foot.scrollLeft = $("summary-list").scrollLeft; });
}

// The Save menu and the log: closed by Escape (the focus back on their
// button), by a click elsewhere, and the Save menu by a save chosen.
function menus() {
  const all = Array.from(document.querySelectorAll("details.menu"));
  // The path as the click went: a button drawn anew by its own click is
  // no longer inside its menu.
  document.addEventListener("click", (event) => {
    const path = event.composedPath();
    for (const menu of all) if (menu.open && !path.includes(menu)) menu.open = false;
  });
  for (const menu of all) {
    // One menu open at a time: they open over the same rows.
    menu.addEventListener("toggle", () => {
      if (menu.open) for (const other of all) if (other !== menu) other.open = false;
    });
    menu.addEventListener("keydown", (event) => {
      if (event.key !== "Escape" || !menu.open) return;
      menu.open = false;
      menu.querySelector("summary").focus();
    });
  }
  for (const button of $("save-menu").querySelectorAll(".menu-body > button")) {
    button.addEventListener("click", () => {
      $("save-menu").open = false;
      $("save-menu").querySelector("summary").focus();
    });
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
  // The summary as quorl --summary writes it (with --json, with --csv and
  // the CSV's options), named after the archive.
  const saveSummary = (made, extension, type = "text/plain") => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([made()], { type }));
    link.download = masked(state.saveName) + "-summary" + extension;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  };
  const csvOptions = () => [$("bom").checked ? 1 : 0, { ",": 44, ";": 59, "|": 124, tab: 9 }[$("separator").value],
                            $("formulas").checked ? 1 : 0];
  // The module's bytes as they are: decoded as text, a byte order mark
  // would be dropped.
  const bytes = (name, ...args) => {
    const at = address(call(name, ...args));
    const heap = state.quorl.HEAPU8;
    return heap.slice(at, heap.indexOf(0, at));
  };
  $("save-summary").addEventListener("click", () => saveSummary(() => bytes("web_summary"), ".txt"));
  $("save-summary-json").addEventListener("click", () => saveSummary(() => bytes("web_summary_table", 1, 0, 44, 0), ".jsonl"));
  $("save-summary-csv").addEventListener("click", () =>
    saveSummary(() => bytes("web_summary_table", 2, ...csvOptions()), ".csv"));
  // The workbook holds NUL bytes: its length is the module's.
  $("save-summary-xlsx").addEventListener("click", () => {
    const at = address(call("web_summary_book"));
    if (at === 0) {
      $("saved").textContent = tell(news.saveNoRoom, masked(state.saveName) + "-summary.xlsx");
      return;
    }
    const book = state.quorl.HEAPU8.slice(at, at + call("web_held_size"));
    saveSummary(() => book, ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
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
  for (const tab of tabs) {
    $("show-" + tab).addEventListener("click", () => showTab(tab));
    $("show-" + tab).addEventListener("keydown", tabKeyed);
  }
  $("summary-list").addEventListener("keydown", summaryKeyed);
  $("side").addEventListener("click", sideClicked);
  $("records").addEventListener("click", (event) => {
    const button = event.target.closest("button.name");
    if (button) showWholeName(button);
  });
  $("records").addEventListener("keydown", nameKeyed);
  document.addEventListener("click", (event) => {
    if (!event.target.closest("button.name, #whole-name")) $("whole-name").hidden = true;
  });
  $("side").addEventListener("keydown", sideKeyed);
  widenColumns();
  const refilter = () => {
    if (state.name && !state.loading) {
      views.records.top = 0;
      scrollView(views.records, 0);
      makeView();
    }
  };
  $("filter").addEventListener("input", refilter);
  for (const input of $("records-table").querySelectorAll("thead input")) input.addEventListener("input", refilter);
  $("clear-filters").addEventListener("click", () => {
    $("filter").value = "";
    for (const input of $("records-table").querySelectorAll("thead input")) input.value = "";
    $("filter").focus();
    refilter();
  });
  $("next-match").addEventListener("click", () => stepMatch(1));
  $("previous-match").addEventListener("click", () => stepMatch(-1));
  $("bare").addEventListener("change", refilter);
  for (const button of document.querySelectorAll("#records-table thead button"))
    button.addEventListener("click", (event) => sortOn(Number(button.dataset.column), event.shiftKey));
  $("save-json").addEventListener("click", () => askSave(1, ".jsonl"));
  $("save-csv").addEventListener("click", () => askSave(2, ".csv"));
  $("save-xlsx").addEventListener("click", () => askSave(3, ".xlsx"));
  $("save-listing").addEventListener("click", () => askSave(0, ".txt"));
  $("goto-form").addEventListener("submit", goTo);
  $("goto").addEventListener("input", () => { $("went").textContent = ""; });
  menus();
  new MutationObserver(countMessages).observe($("messages"), { subtree: true, childList: true, characterData: true });
  // A view's list drawn anew when its height changes (the status line
  // wrapping, the readings shown): once a frame at most, and only when the
  // height differs from the one drawn for, so that drawing never feeds itself.
  const heights = new Map();
  let redraw = 0;
  const resized = new ResizeObserver(() => {
    if (redraw) return;
    redraw = requestAnimationFrame(() => {
      redraw = 0;
      for (const view of Object.values(views)) {
        const height = scrollerOf(view).clientHeight;
        if (height === 0 || heights.get(view) === height) continue;
        heights.set(view, height);
        scrollView(view, view.top);
      }
    });
  });
  for (const view of Object.values(views)) resized.observe(scrollerOf(view));
  document.body.dataset.ready = "true";
}

start();

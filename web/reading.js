// Reading a file chosen into the module, and reading it again in another
// page.

// Opens the file: its bytes go straight into the module's memory as they
// are read; the rows show once the first 1,024 records (what the code-page
// guess rests on) or the whole file have come.
// A file larger than this does not fit in the module's 4 GB of memory with
// room for a save, and its size would not fit the module's 32 bits.
const largest = 2 ** 31;
// After the first records, a file is read in pieces of at most this: a
// browser makes a piece's bytes in one task of the page's own (a 114 MB
// piece held a fresh page for a third of a second), and refuses a buffer
// near 2 GB.
const largestPiece = 2 ** 24;

// A file or an archive starts to be read: a view or a save under way for
// the last one stops. Returns the reading's generation.
function startReading(told, name) {
  const loading = ++state.generation;
  state.opening = name;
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
  // Nothing of the last file or folder stays to be clicked: its summary,
  // its chart, the file it kept.
  state.only = -1;
  $("only").textContent = "";
  $("all-files").hidden = true;
  clearSummary();
  // The last file's name, rows and saves go at once, before a large folder
  // is looked through.
  state.name = "";
  showStatus();
  draw();
  return loading;
}

async function openFile(file, told = "") {
  const loading = startReading(told, file.name);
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
  const at = address(call("web_input", file.size));
  if (at === 0) return refuse(words.noMemory);
  state.at = at;
  state.name = file.name;
  // Its saves can be asked for now: they wait for it to be read.
  showStatus();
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
  // rest in pieces of 16 MB, each read started before the last is taken
  // (and the first before the first rows are made), so that the page's
  // work costs no time of its own.
  const readPiece = (from, to) => {
    const read = file.slice(from, to).arrayBuffer();
    read.catch(() => {});  // a read not awaited (another file chosen) fails unheard
    return read;
  };
  let lastDrawn = 0, step = 114 * 8192;
  let pending = readPiece(0, 1024 * 114);
  while (state.have < state.size) {
    let value;
    try {
      value = new Uint8Array(await pending);
    } catch (error) {
      // Grown, shrunk or gone since it was chosen: told, and what was read
      // is what there is.
      if (loading !== state.generation) return;
      state.told += tell(news.readFailed, masked(file.name), Math.floor(state.have / 114));
      call("web_read_ends");
      state.size = state.have;
      break;
    }
    if (loading !== state.generation) return;  // another file was chosen
    if (value.length === 0) break;
    // A file grown since it was chosen is taken as it was then.
    if (value.length > state.size - state.have) value = value.subarray(0, state.size - state.have);
    const end = state.have + value.length;
    if (end < state.size) pending = readPiece(end, Math.min(state.size, end + largestPiece));
    // Copied and taken in steps of about 30 ms, the page answering between
    // them: in a fresh page the module's code runs unoptimised at first and
    // its memory is new, and one step for a large file held the page for
    // a second and more.
    for (let from = 0; from < value.length;) {
      const started = performance.now();
      const to = Math.min(value.length, from + step);
      moduleBytes(at + state.have, to - from).set(value.subarray(from, to));
      state.have += to - from;
      from = to;
      if (!opened) open();
      else {
        state.count = call("web_more", state.have);
        if (performance.now() - lastDrawn > 250) {
          state.shown = call("web_view_size");
          lastDrawn = performance.now();
          showStatus();
          draw();
        }
      }
      const took = performance.now() - started;
      step = 114 * Math.max(1024, Math.min(2 ** 20, Math.round(step / 114 * Math.min(4, 30 / Math.max(took, 1)))));
      if (from < value.length) {
        await nextTurn();
        if (loading !== state.generation) return;
      }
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
  // A file kept while the folder was read: its records alone, all of them.
  const plain = state.column === 0 && state.then < 0 && !state.descending && !filtering() && state.only < 0;
  if (!plain) makeView();
  showSummary();
  showStatus();
  draw();
  countMessages();
  announce([$("name").textContent, $("count").textContent, $("log").querySelector("summary").textContent]
    .join("; "));
  window.quorlTimes.counted = performance.now();
  if (state.pendingPage) reopen();
  window.quorlTimes.memory = state.quorl.HEAPU8.length;
}

// Several files, or a folder's: read one after another into one archive,
// each in its own page (with auto, its own guess), as quorl --each reads
// them, the ZIP archives and disc images among them walked in their place.
// `files`: [{ file, name, found }] in their order (`found`: in a folder);
// `saveName`, what the saves are called; `folder`, whether it is a folder's
// name.
function leaveArchive() {
  state.archive = false;
  state.walked = null;
  state.parts = [];
  state.lineStarts = [0];
  state.only = -1;
  $("only").textContent = "";
  showSummary();
  orderHeader();
}
async function openArchive(chosen, saveName, told = "", folder = false) {
  const loading = startReading(told, saveName);
  const opened = { chosen, saveName, told, folder, names: $("page").value === "auto" };
  chosen = await walkArchives(chosen, $("page").value, loading);
  if (chosen === null) return;  // another file was chosen
  state.walked = chosen.walked ? opened : null;
  // Nothing to read or tell in the table: the words told, and that it
  // holds no directory file.
  if (!chosen.some((f) => f.file || f.skipped || (f.said === undefined && !f.tooLarge))) {
    state.name = "";
    state.loading = false;
    call("web_input", 0);
    leaveArchive();
    showStatus();
    $("messages").textContent = chosen.map((f) => f.said || "").join("") +
      (folder ? tellArchive(archiveNews.noFiles, masked(saveName)) : "") + told;
    draw();
    return;
  }
  // A file the page cannot hold is told by name and left out; the others
  // open, as many as the page can hold. A browser may look each file's
  // size up afresh (half a millisecond each): a turn now and then.
  let size = 0, tooLarge = "", turn = performance.now();
  const files = [];
  for (const f of chosen) {
    f.size = f.file ? f.file.size : 0;
    if (f.tooLarge || size + f.size >= largest) tooLarge += tellArchive(archiveNews.tooLarge, masked(f.name));
    else {
      size += f.size;
      files.push(f);
    }
    if (performance.now() - turn > 40) {
      showStatus();
      await nextTurn();
      turn = performance.now();
      if (loading !== state.generation) return;
    }
  }
  told = tooLarge + told;
  state.told = told;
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
  if (!files.length) return refuse(words.tooLarge);
  const at = address(call("web_archive_input", size));
  if (at === 0) return refuse(words.noMemory);
  state.at = at;
  state.archive = true;
  state.parts = [];
  state.lineStarts = [0];
  state.only = -1;
  state.saveName = saveName;
  state.name = files[0].name;
  showStatus();
  orderHeader();
  // The summary's tab from the start, so that nothing moves at the end.
  showSummary();
  views.listing.top = views.records.top = 0;
  const page = $("page").value;
  // The files are read a group at a time, the group's files as one Blob:
  // one read of many small files costs the browser far less than a read
  // of each. Groups of about 4 MB (a larger file a group of its own) are
  // read about 16 MB ahead while the module takes in the last; at most 128
  // files a group, as making the Blob costs a little for each.
  const groups = [];
  for (let k = 0, bytes = 0; k < files.length; ++k) {
    // One the browser did not hand over is a group of its own, never read.
    const g = groups[groups.length - 1];
    if (!g || bytes + files[k].size > 4e6 || g.to - g.from >= 128 || !files[k].file || !files[k - 1].file) {
      groups.push({ from: k, to: k, size: 0, bytes: null });
      bytes = 0;
    }
    const last = groups[groups.length - 1];
    last.to = k + 1;
    last.size += files[k].size;
    bytes += files[k].size;
  }
  let next = 0, taken = 0, ahead = 0;
  const readAhead = () => {
    while (next < groups.length && (ahead < 16e6 || next - taken < 2)) {
      const g = groups[next++];
      ahead += g.size;
      const blob = g.to - g.from === 1 ? files[g.from].file : new Blob(files.slice(g.from, g.to).map((f) => f.file));
      g.bytes = !blob ? Promise.resolve(null) : blob.arrayBuffer().then((b) => new Uint8Array(b), () => null);
    }
  };
  // A group whose read failed is read again file by file: only a file that
  // cannot be read is told, the others are taken.
  const eachFile = (g) => Promise.all(files.slice(g.from, g.to).map((f) =>
    f.file.arrayBuffer().then((b) => new Uint8Array(b), () => null)));
  readAhead();
  let lastDrawn = -1e9, unread = "";
  turn = performance.now();
  for (let n = 0; n < groups.length; ++n) {
    const g = groups[n];
    let read = await g.bytes;
    g.bytes = null;
    taken = n + 1;
    ahead -= g.size;
    readAhead();
    if (loading !== state.generation) return;  // another file was chosen
    let parts;
    if (read !== null && (g.to - g.from === 1 || read.length === g.size)) {
      parts = [];
      for (let k = g.from, at = 0; k < g.to; at += files[k++].size)
        parts.push(g.to - g.from === 1 ? read : read.subarray(at, at + files[k].size));
    } else {
      parts = g.to - g.from === 1 ? [null] : await eachFile(g);
      if (loading !== state.generation) return;
    }
    read = null;
    for (let k = g.from; k < g.to; ++k) {
      const bytes = parts[k - g.from];
      // Files read already go on without a turn of the page's own: one is
      // taken every few tens of milliseconds, so that it keeps answering.
      if (performance.now() - turn > 40) {
        await nextTurn();
        turn = performance.now();
        if (loading !== state.generation) return;
      }
      if (files[k].said !== undefined) {
        // What the walk of an archive told, where it told it.
        const f = files[k];
        withString(f.said, (line) => withString(f.skipped ? f.name : "", (name) => withString(f.error || "", (error) =>
          call("web_archive_told", line, name, error))));
        partsRead();
        continue;
      }
      if (bytes === null) {
        // Told in the page, and in the listing where quorl --each tells it.
        unread += tellArchive(archiveNews.cannotRead, masked(files[k].name));
        withString(files[k].name, (name) => call("web_archive_unread", name));
        partsRead();
        state.told = unread + told;
        continue;
      }
      // A file grown since it was chosen is taken as it was then.
      const into = address(call("web_archive_next"));
      const length = Math.min(bytes.length, size - into);
      moduleBytes(at + into, length).set(bytes.subarray(0, length));
      const sampled = files[k].sampled || 0;
      state.count = withString(files[k].name, (name) => withString(page, (p) =>
        call("web_archive_add", length, name, p, sampled)));
      // An entry read in part: told after its records.
      if (files[k].told) withString(files[k].told, (line) => withString(files[k].error, (error) =>
        call("web_archive_failed", line, error)));
      partsRead();
      state.told = unread + told;
      // Drawn at once, then every second: each drawing costs a layout.
      if (performance.now() - lastDrawn > 1000) {
        if (lastDrawn < 0) window.quorlTimes.firstRows = performance.now();
        lastDrawn = performance.now();
        state.shown = call("web_view_size");
        showStatus();
        draw();
      }
    }
  }
  state.told = unread + told;
  readingDone();
}

function reopen() {
  if (state.loading) {
    state.pendingPage = true;
    return;
  }
  if (!state.name) return;
  if (state.archive) {
    // A ZIP's names without the UTF-8 flag are read as the page says,
    // guessed with auto and else in 437, as quorl --each reads them: the
    // archives are walked again when that changes.
    const w = state.walked;
    if (w && ($("page").value === "auto") !== w.names) {
      openArchive(w.chosen, w.saveName, w.told, w.folder);
      return;
    }
    partsReread(withString($("page").value, (page) => call("web_archive_page", page)));
    return;
  }
  state.count = withString(state.name, (name) => withString($("page").value, (page) =>
    call("web_open", state.have, name, page)));
  makeView();
  showStatus();
}


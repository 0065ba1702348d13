// Reading a file chosen into the module, and reading it again in another
// page.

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


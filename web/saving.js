// A save: the bytes the command line writes with the same options, named
// after the file (x.dir gives x.jsonl, x.csv, x.xlsx, x.txt). It takes the
// records and their order as they are when it starts: sorting, filtering or
// another code page meanwhile change the view, not the save. Clicked while the file
// is read or the view is made, it waits for them, then starts.
const waiting = [];
function askSave(format, extension) {
  waiting.push({ format, extension, file: state.generation, bom: $("bom").checked, formulas: $("formulas").checked,
                 separator: { ",": 44, ";": 59, "|": 124, tab: 9 }[$("separator").value],
                 shown: $("shown-only").checked, filtered: filtering() });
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
    const name = saveName(ask);
    if (ask.file !== state.generation) {
      $("saved").textContent = tell(news.saveStopped, name);
      continue;
    }
    if (!state.name) {
      $("saved").textContent = tell(news.saveCannot, name);
      continue;
    }
    try {
      await save(ask, name);
    } catch (error) {
      // Told, and the buttons work again.
      $("saved").textContent = tell(news.saveFailed, name) + " " + masked(String(error && error.message || error));
      showWork("");
    }
  }
  state.saving = false;
  showWork(state.working ? tell(news.makingView) : "");
  showStatus();
  announce($("saved").textContent);
}
// What a save is called, masked as every name the page shows.
function saveName(ask) {
  if (!ask.name) ask.name = (state.archive ? masked(state.saveName) : shownName().replace(/\.[^.]*$/, "")) + ask.extension;
  return ask.name;
}
async function save(ask, name) {
  // The records shown (the filter's and the sort's) for the exports.
  const shown = ask.format !== 0 && ask.shown;
  const total = call("web_save_start", ask.format, ask.bom ? 1 : 0, ask.separator, ask.formulas ? 1 : 0, 0,
                     shown ? 1 : 0);
  // In pieces, each copied out of the module: it never holds the whole
  // save (the workbook is made twice, first to learn its parts' sizes,
  // which its headers hold). They stream into the browser's
  // own store a piece at a time: one
  // Blob made of them all at the end would stop the page for a second.
  let bytes = 0, done = 0;
  const started = performance.now();
  const piece = 20000;
  // What stopped a piece, told as it was (the stream tells it otherwise).
  let failure = null;
  // The pieces are copied into a few buffers used in turn rather than into
  // new memory each time, which costs more than making the lines. A
  // response takes all of a piece's bytes before it asks for the next, and
  // with no piece made ahead (highWaterMark 0) the next is made only when
  // asked for: a piece's buffer is free by then; three in turn leave room.
  // A piece larger than `most` (the workbook) is handed over a part at a
  // time, each part in a turn of its own.
  const most = 1 << 23;
  const buffers = [];
  let turn = 0;
  const copied = (from, offset, length) => {
    turn = (turn + 1) % 3;
    if (!buffers[turn] || buffers[turn].length < length)
      buffers[turn] = new Uint8Array(Math.min(most, length + (length >> 3)));
    const chunk = buffers[turn].subarray(0, length);
    chunk.set(moduleBytes(from, offset + length).subarray(offset));
    return chunk;
  };
  // The module's piece: its bytes not yet handed over, and where they start.
  let left = 0, offset = 0;
  const next = async (controller) => {
    await nextTurn();
    // Another file was chosen: no save.
    if (ask.file !== state.generation) left = 0;
    else if (left === 0) {
      left = call("web_save_next", piece);
      offset = 0;
      done += piece;
      // The workbook's first pass counts its parts' sizes and hands over
      // nothing: a turn each piece, with its progress.
      while (left === 0 && call("web_save_busy")) {
        if (performance.now() - started > 500) showWork(tell(news.saving, name), Math.min(1, done / Math.max(1, 2 * total)));
        await nextTurn();
        if (ask.file !== state.generation) break;
        left = call("web_save_next", piece);
        done += piece;
      }
    }
    if (left === 0) {
      controller.close();
      return;
    }
    const length = Math.min(left, most);
    controller.enqueue(copied(call("web_output"), offset, length));
    offset += length;
    left -= length;
    bytes += length;
    const passes = ask.format === 3 ? 2 : 1;
    if (performance.now() - started > 500) showWork(tell(news.saving, name), Math.min(1, done / Math.max(1, passes * total)));
  };
  const pieces = new ReadableStream({
    pull: (controller) => next(controller).catch((error) => {
      failure = error;
      throw error;
    }),
  }, { highWaterMark: 0 });
  const blob = await new Response(pieces).blob().catch((error) => { throw failure || error; });
  if (ask.file !== state.generation) {
    // Cut short by another file: said, and nothing half-written offered.
    $("saved").textContent = tell(news.saveStopped, name);
    return;
  }
  if (!call("web_save_whole")) {
    // There was no room to make it: nothing half-made is offered.
    $("saved").textContent = tell(news.saveNoRoom, name);
    showWork("");
    return;
  }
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


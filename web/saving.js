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


// The page moves bytes between the file, quorl's module and the screen; every
// row, every saved byte and every word it tells is made by quorl's own code
// in the module.
// The module boundary: the page's state, calls into quorl's module and
// its words.
"use strict";

const $ = (id) => document.getElementById(id);
// `generation` tells each file chosen from the next, so that a late piece
// of one never lands in another's memory; `loading` is whether one is being
// read; `pendingPage`, a page chosen meanwhile, applied once it is read;
// `working`, whether the view (sort and filter) is being made; `readings`,
// an unsure guess's readings, kept while the user tries them.
const state = { quorl: null, name: "", size: 0, have: 0, count: 0, shown: 0, column: 0, descending: false,
                generation: 0, loading: false, pendingPage: false, working: false, saving: false, readings: [], told: "",
                target: -1, tab: "listing", at: 0, readingsPart: -1,
                // The second sort key (-1: none), and whether a column's own filter is on.
                then: -1, thenDescending: false, columnsFiltered: false,
                // The name of the file or folder being opened, before it is read.
                opening: "",
                // An archive (several files, a folder): its files as web_part_info gives them, where each
                // one's listing starts among the listing's lines, the name its saves take, the file kept.
                archive: false, parts: [], lineStarts: [], saveName: "", only: -1,
                // What was opened when archives or images were walked in it, to walk them again.
                walked: null };
// When the last file was chosen, its first rows shown and its count shown
// (performance.now()), and the module's memory: for bench/browser_bench.mjs.
window.quorlTimes = {};

// The module's memory reaches 4 GB: an address it gives comes as a signed
// 32-bit number, negative from 2 GiB up, and is read as unsigned.
const address = (at) => at >>> 0;
// `length` bytes of the module's memory from `at`, as a view (not a copy).
function moduleBytes(at, length) {
  const from = address(at);
  return state.quorl.HEAPU8.subarray(from, from + length);
}

// A string for the module: UTF-8 in its memory, freed by the caller.
function cString(text) {
  const q = state.quorl;
  const length = q.lengthBytesUTF8(text) + 1;
  const at = address(q._malloc(length));
  if (at === 0) throw new Error("no memory for a string");
  q.stringToUTF8(text, at, length);
  return at;
}

function call(name, ...args) { return state.quorl["_" + name](...args); }
function text(name, ...args) {
  const at = address(call(name, ...args));
  return at === 0 ? "" : state.quorl.UTF8ToString(at);
}
// Fields the module gives separated by U+001F, which no field holds.
const fields = (name, ...args) => text(name, ...args).split("\x1f");
function withString(value, use) {
  const at = cString(value);
  try { return use(at); } finally { state.quorl._free(at); }
}

// The page's words (messages.cpp): `words` about a name, `news` as it works.
const words = { noMemory: 0, tooLarge: 1, othersDropped: 2, dropHere: 3, noMatch: 4 };
function say(what, subject = "") { return withString(subject, (at) => text("web_words", what, at)); }
const news = { noFile: 0, reading: 1, listingReading: 2, makingView: 3, saveWaits: 4, saving: 5, saved: 6,
               savedListing: 7, records: 8, kept: 9, autoGuess: 10, readingsHeading: 11, inUse: 12, alike: 13,
               gotoAbsent: 14, gotoNone: 15, gotoDone: 16, grouped: 17, readFailed: 18, saveStopped: 19,
               saveFailed: 20, saveCannot: 21, saveNoRoom: 22, gotoBeyond: 23, gotoNotNumber: 24, matchAt: 25 };
function tell(what, subject = "", a = 0, b = 0) {
  return withString(subject, (at) => text("web_news", what, at, a, b));
}
const archiveNews = { noFiles: 0, files: 1, onlyFile: 2, chartCaption: 3, noDates: 4, archiveName: 5, cannotRead: 6,
                      tooLarge: 7, inFile: 8, yearsBefore: 9, yearsAfter: 10, summaryReading: 11 };
function tellArchive(what, subject = "", a = 0, b = 0) {
  return withString(subject, (at) => text("web_archive_news", what, at, a, b));
}
// A name as the page shows it: controls and bidirectional controls masked,
// as on the command line.
function masked(name) { return withString(name, (at) => text("web_shown", at)); }
// A count as the page's words group it: "10,205".
const grouped = (n) => text("web_grouped", n);
// Whether any filter keeps records: the filter, or a column's own.
const filtering = () => $("filter").value !== "" ||
  Array.from(document.querySelectorAll("#records-table thead input"))
    .some((input) => input.value.trim() !== "" && (state.archive || !input.closest(".file-column")));
function shownName() { return !state.name ? "" : state.archive ? masked(state.saveName) : text("web_name"); }


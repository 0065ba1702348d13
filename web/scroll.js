// The scrolling views: rows drawn only in sight, moved by whole rows.

// Both views draw only the rows in sight, and move by whole rows: the
// first row in view (`top`) is what the view remembers. The scroll bar's
// position stands for it in proportion; a spacer gives the scroller its
// length, as tall as the rows up to `tallest` pixels (browsers stop at about
// 33 million), so that the last row of any file is reached.
const tallest = 8000000;
const views = {
  listing: { id: "listing", top: 0, total: 0, rowHeight: 20, header: 0, expected: -1, wheel: 0 },
  records: { id: "records", top: 0, total: 0, rowHeight: 26, header: 0, expected: -1, wheel: 0 },
  summary: { id: "summary-list", top: 0, total: 0, rowHeight: 24, header: 0, expected: -1, wheel: 0 },
};
const scrollerOf = (view) => $(view.id);
function inView(view) {
  const scroller = scrollerOf(view);
  // A view not shown holds as many rows as the window: ready when shown.
  const height = scroller.clientHeight || window.innerHeight;
  return Math.max(1, Math.floor((height - view.header) / view.rowHeight));
}
const lastTop = (view) => Math.max(0, view.total - inView(view));
function range(view) {
  const scroller = scrollerOf(view);
  return Math.max(0, scroller.scrollHeight - scroller.clientHeight);
}
// The spacer for `total` rows; the first row kept in the range.
function measure(view, total) {
  view.total = total;
  const spacer = scrollerOf(view).querySelector(".spacer");
  const height = view.header + Math.min(total * view.rowHeight, tallest) + "px";
  if (spacer.style.height !== height) spacer.style.height = height;
  view.top = Math.max(0, Math.min(view.top, lastTop(view)));
}
// Shows row `top` first, the scroll bar where it stands for it.
function scrollView(view, top) {
  view.top = Math.max(0, Math.min(Math.round(top), lastTop(view)));
  const scroller = scrollerOf(view);
  const last = lastTop(view);
  scroller.scrollTop = last === 0 ? 0 : Math.round(view.top / last * range(view));
  view.expected = scroller.scrollTop;
  drawView(view);
}
// The scroll bar moved by the user (dragged, a touch): the row it stands for.
function scrolled(view) {
  const scroller = scrollerOf(view);
  if (Math.abs(scroller.scrollTop - view.expected) > 1) {
    const span = range(view);
    view.top = span === 0 ? 0 : Math.round(scroller.scrollTop / span * lastTop(view));
    view.expected = scroller.scrollTop;
  }
  drawView(view);
}
// The keys lists answer to, by rows: a page is the rows in view less one.
// Keys on the sort buttons inside the records are theirs; at either end
// the keys and the wheel go on to the page, as in other lists.
const atEnd = (view, step) => (step < 0 && view.top === 0) || (step > 0 && view.top >= lastTop(view));
function keyed(view, event) {
  if (event.target !== scrollerOf(view)) return;
  const page = Math.max(1, inView(view) - 1);
  const step = { PageDown: page, PageUp: -page, ArrowDown: 1, ArrowUp: -1, " ": event.shiftKey ? -page : page }
    [event.key];
  if (event.key === "Home" || event.key === "End") {
    scrollView(view, event.key === "Home" ? 0 : lastTop(view));
  } else if (step !== undefined && !event.altKey && !event.metaKey && !atEnd(view, step)) {
    scrollView(view, view.top + step);
  } else {
    return;
  }
  event.preventDefault();
}
// The wheel as browsers scroll other lists: three rows a notch, whatever
// the pixels a system gives a notch (53 to 120); a touchpad's small steps
// add up, a row per third of 100 pixels.
const notch = 100;
function wheeled(view, event) {
  if (event.ctrlKey || event.deltaY === 0 || atEnd(view, event.deltaY)) return;
  event.preventDefault();
  const scroller = scrollerOf(view);
  scroller.scrollLeft += event.deltaX;
  const notches = Math.sign(event.deltaY) * Math.max(1, Math.round(Math.abs(event.deltaY) / notch));
  const pixels = event.deltaMode === 1 ? event.deltaY * notch / 3
    : event.deltaMode === 2 ? event.deltaY * inView(view) * notch / 3
    : Math.abs(event.deltaY) >= notch / 2 ? notches * notch : event.deltaY;
  view.wheel += pixels;
  const rows = Math.trunc(view.wheel / (notch / 3));
  view.wheel -= rows * (notch / 3);
  if (rows !== 0) scrollView(view, view.top + rows);
}
function drawView(view) {
  if (view === views.listing) drawListing();
  else if (view === views.summary) drawSummary();
  else if (state.tab === "records") drawRecords();
}
// The rows drawn sit at the top of the view, whatever the scroll position.
function place(view, block) {
  block.style.top = scrollerOf(view).scrollTop + "px";
}


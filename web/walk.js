// ZIP archives and ISO 9660 images among the files chosen, walked as
// quorl --each walks them: by the module's own walk (web_walk.cpp), over
// slices of the file. The module cannot wait for a read, so a walk that
// lacks bytes notes them; they are read (and deflated ones inflated by the
// browser's own DecompressionStream) and the walk runs again, until one
// needs nothing more. Only the directories, the directory files' bytes and
// what quorl --each reads of any other file to see whether it is an
// archive (its first bytes and its last 64 KiB) are read, never the whole
// archive.

// The files a walk reads from, by number: the files chosen, and bytes the
// browser inflated. Each holds the slices read of it, in order of where
// they start.
function makeWalk() {
  const walk = {
    files: [],
    misses: [],
    // Reads answered "not read yet", in all: a walk that met none knew all it read.
    lacked: 0,
    // The walks run, and the slices each last answered: one no walk used
    // since the last is let go (read again should a walk need it).
    run: 0,
    inflations: new Map(),
    asked: new Set(),
    events: [],
    add(blob) {
      walk.files.push({ blob, size: blob.size, read: [], damaged: false });
      return walk.files.length - 1;
    },
    size: (fd) => walk.files[fd].size,
    damaged: (fd) => walk.files[fd].damaged,
    // The slice read of file `fd` that holds [at, at + n), or null.
    held(fd, at, n) {
      const read = walk.files[fd].read;
      let lo = 0, hi = read.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (read[mid].at <= at) lo = mid + 1;
        else hi = mid;
      }
      for (let i = lo - 1; i >= 0 && i >= lo - 32; --i) if (read[i].at <= at && read[i].end >= at + n) return read[i];
      return null;
    },
    // The module's read: how many bytes were put at `to`, or -1 for bytes
    // not read yet (noted) or that could not be read.
    read(fd, to, n, at) {
      const f = walk.files[fd];
      if (!f || at >= f.size) return 0;
      n = Math.min(n, f.size - at);
      const slice = walk.held(fd, at, n);
      if (slice) {
        slice.used = walk.run;
        if (!slice.bytes) return -1;
        moduleBytes(to, n).set(slice.bytes.subarray(at - slice.at, at - slice.at + n));
        return n;
      }
      // A read over bytes this walk already lacks rests on that one (as an
      // archive's comment is looked for only when its end record is not
      // at its end): it waits for the next walk.
      // (Among the last few noted: such a read comes right after the one it
      // rests on.)
      ++walk.lacked;
      const misses = walk.misses;
      for (let i = misses.length - 1; i >= 0 && i >= misses.length - 16; --i) {
        const m = misses[i];
        if (m.fd === fd && m.at < at + n && at < m.at + m.n) return -1;
      }
      misses.push({ fd, at, n });
      return -1;
    },
    // Deflated bytes (file `fd`'s `extents`) inflated, at most `most` of
    // them: the number of the file they make, or -1 until they are.
    inflated(fd, extents, most) {
      const key = fd + ":" + extents.join(";") + ":" + most;
      const made = walk.inflations.get(key);
      if (made !== undefined) return made;
      ++walk.lacked;
      if (!walk.asked.has(key)) {
        walk.asked.add(key);
        walk.misses.push({ key, fd, extents, most });
      }
      return -1;
    },
    // What the walk finds: kept only from a walk that lacked nothing.
    member(name, bytes, told, error, sampled) {
      if (!walk.misses.length) walk.events.push({ name, file: new Blob([bytes]), told, error, sampled });
    },
    told(line, name, error) {
      if (!walk.misses.length) walk.events.push({ name, file: null, said: line, skipped: name !== "", error });
    },
    tooLarge(name) {
      if (!walk.misses.length) walk.events.push({ name, file: null, tooLarge: true });
    },
    // The bytes the last walk lacked, read; a slice that cannot be read is
    // kept as such, and the walk tells it as the command line tells a read
    // that failed.
    async fetch() {
      // At most about 32 MB at a time (the first always): a walk that lacks
      // more (an image of many files, each looked into) asks for the rest
      // again, once the slices it has used are let go.
      let bytes = 0;
      const misses = walk.misses.filter((m, i) => (bytes += m.n || 0) <= 2 ** 25 || i === 0);
      walk.misses = [];
      walk.asked.clear();
      await Promise.all(misses.map(async (m) => {
        if (m.key !== undefined) {
          // Bytes inflated before are held whole: an archive within is
          // walked from them.
          const from = walk.files[m.fd];
          const source = from.blob || new Blob([from.read[0].bytes]);
          const packed = new Blob(m.extents.map(([at, length]) => source.slice(at, at + length)));
          // No more than the page can hold: past it an entry is told as not
          // its size.
          const { bytes, damaged } = await inflate(packed, Math.min(m.most, largest));
          walk.files.push({ blob: null, size: bytes.length, damaged, inflated: true,
                            read: [{ at: 0, end: bytes.length, bytes }] });
          walk.inflations.set(m.key, walk.files.length - 1);
          return;
        }
        const f = walk.files[m.fd];
        let bytes = null;
        try {
          bytes = new Uint8Array(await f.blob.slice(m.at, m.at + m.n).arrayBuffer());
          if (bytes.length !== m.n) bytes = null;
        } catch (error) {
          bytes = null;
        }
        f.read.push({ at: m.at, end: m.at + m.n, bytes, used: walk.run + 1 });
      }));
      for (const f of walk.files) f.read.sort((a, b) => a.at - b.at);
    },
    // After a walk: the slices it did not use let go. (Inflated bytes stay:
    // an archive within is read from them.)
    forget() {
      for (const f of walk.files) if (!f.inflated) f.read = f.read.filter((slice) => slice.used >= walk.run);
    },
  };
  return walk;
}

// Deflated bytes inflated, at most `most` of them (one more than an entry
// says it holds tells that it holds more); `damaged` when the stream failed
// or ended before its end.
async function inflate(packed, most) {
  const reader = packed.stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  const chunks = [];
  let size = 0, damaged = false;
  try {
    while (size < most) {
      const { value, done } = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.length;
    }
    if (size >= most) reader.cancel().catch(() => {});
  } catch (error) {
    damaged = true;
  }
  const bytes = new Uint8Array(Math.min(size, most));
  let at = 0;
  for (const c of chunks) {
    if (at >= bytes.length) break;
    const take = c.subarray(0, bytes.length - at);
    bytes.set(take, at);
    at += take.length;
  }
  return { bytes, damaged };
}

// Runs `step` (a call of the module's walk) until it lacks nothing; null
// when another file was chosen meanwhile.
async function walked(walk, loading, step) {
  for (;;) {
    walk.events = [];
    ++walk.run;
    const found = step();
    if (!walk.misses.length) return found;
    walk.forget();
    await walk.fetch();
    if (loading !== state.generation) return null;
  }
}

// What the file holds by its content: 0 neither, 1 a ZIP archive, 2 an
// ISO 9660 image; null when another file was chosen meanwhile.
async function containerOf(file, name, loading) {
  const walk = makeWalk();
  state.quorl.walk = walk;
  const fd = walk.add(file);
  return walked(walk, loading, () => call("web_container_of", fd, file.size, isDirFile(name) ? 0 : 1));
}

// The files chosen, each archive or image among them in its place as the
// files it holds and the words told of it: a file named is looked into (a
// name ending in .dir at less cost), one found in a folder only when its
// name does not end in .dir, and passed over when it is neither. Each
// returned: { file, name } for a file to read, with `told` and `error`
// for one read in part, `sampled` the records its guess reads (0: all); { said, skipped, name, error } for words told, an
// entry skipped among them; { tooLarge, name }. Null when another file was
// chosen meanwhile.
async function walkArchives(chosen, page, loading) {
  const walk = makeWalk();
  state.quorl.walk = walk;
  const files = [];
  let turn = performance.now();
  for (const f of chosen) {
    const dirName = isDirFile(f.name);
    if (!f.file || (f.found && dirName)) {
      files.push(f);
      continue;
    }
    const fd = walk.add(f.file);
    let first = 1;
    // In turns, each walk handing over what the turns before did not take,
    // so that no turn holds the page for long.
    const events = [];
    let found;
    for (;;) {
      found = await walked(walk, loading, () => withString(f.name, (name) => withString(page, (p) => {
        const known = first;
        first = 0;
        return call("web_walk", fd, f.file.size, name, dirName ? 0 : 1, p, known, events.length);
      })));
      if (found === null) return null;
      events.push(...walk.events);
      if (found !== 3) break;
      walk.forget();  // the slices of the files handed over go
      await nextTurn();
      turn = performance.now();
      if (loading !== state.generation) return null;
    }
    walk.events = events;
    walk.files[fd].read = [];  // its slices go once it is walked
    if (found === 0) {
      if (!f.found) files.push(f);
    } else {
      files.walked = true;
      // Words about the archive itself are named by it.
      for (const e of walk.events) e.name = e.name || f.name;
      files.push(...walk.events);
      // As a folder that holds none is told: an archive named.
      if (found === 1 && !f.found) files.push({ name: f.name, file: null, said: tellArchive(archiveNews.noFiles, masked(f.name)) });
    }
    for (const g of walk.files) if (g.inflated) Object.assign(g, { blob: null, read: [] });  // inflated bytes go too
    if (performance.now() - turn > 40) {
      await nextTurn();
      turn = performance.now();
      if (loading !== state.generation) return null;
    }
  }
  state.quorl.walk = null;
  return files;
}

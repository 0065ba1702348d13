// The Chromium the browser test and benchmark drive: QUORL_CHROMIUM names
// it, else the first chromium on the PATH (Debian's is /usr/bin/chromium).
// Started as root it cannot keep its sandbox, which is turned off there
// alone.
import fs from "node:fs";
import path from "node:path";

export function chromium() {
  const found = process.env.QUORL_CHROMIUM ||
    (process.env.PATH || "").split(path.delimiter).map((d) => path.join(d, "chromium")).find((p) => fs.existsSync(p));
  if (!found) throw new Error("no chromium on the PATH; name one with QUORL_CHROMIUM");
  return found;
}
export const sandboxArgs = process.getuid?.() === 0 ? ["--no-sandbox"] : [];

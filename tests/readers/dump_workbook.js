// Every sheet of a workbook as one reader reads it, as JSON on standard
// output: {sheet: [[cell, ...], ...]}, each cell {t, v}: t "s" text, "n" a
// number, "d" a date and time (v its ISO text to the second, read as UTC),
// "" an empty cell. Usage: node dump_workbook.js sheetjs|exceljs FILE
"use strict";
const path = require("path");
const [reader, file] = process.argv.slice(2);

function cell(value) {
  if (value === null || value === undefined) return { t: "", v: null };
  if (value instanceof Date) return { t: "d", v: value.toISOString().replace(/\.\d{3}Z$/, "Z") };
  if (typeof value === "number") return { t: "n", v: value };
  if (typeof value === "string") return { t: "s", v: value };
  return { t: "?", v: String(value) };
}

async function main() {
  const sheets = {};
  if (reader === "sheetjs") {
    const XLSX = require(path.join(__dirname, "node_modules", "xlsx"));
    const book = XLSX.readFile(file, { cellDates: true, UTC: true });
    for (const name of book.SheetNames) {
      const rows = XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1, raw: true, defval: null, UTC: true });
      sheets[name] = rows.map((row) => row.map(cell));
    }
  } else if (reader === "exceljs") {
    const ExcelJS = require(path.join(__dirname, "node_modules", "exceljs"));
    const book = new ExcelJS.Workbook();
    await book.xlsx.readFile(file);
    book.eachSheet((sheet) => {
      const rows = [];
      const width = sheet.columnCount;
      sheet.eachRow({ includeEmpty: true }, (row, number) => {
        const cells = [];
        for (let c = 1; c <= width; ++c) {
          let v = row.getCell(c).value;
          if (v && typeof v === "object" && !(v instanceof Date)) v = v.richText ? v.richText.map((r) => r.text).join("") : v.text ?? JSON.stringify(v);
          cells.push(cell(v));
        }
        rows[number - 1] = cells;
      });
      sheets[sheet.name] = rows;
    });
  } else {
    throw new Error("unknown reader " + reader);
  }
  process.stdout.write(JSON.stringify(sheets));
}

main().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e) + "\n");
  process.exit(1);
});

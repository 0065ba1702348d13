// What the exports write beyond their fields, and CSV's form: the row
// writers and the stream both read it.
#pragma once

struct export_style {
    char separator = ',';          // CSV: between fields
    bool bom = false;              // CSV: EF BB BF before the header
    bool escape_formulas = false;  // CSV: a ' before a text field a spreadsheet would evaluate
    bool raw = false;              // both: the whole record as hexadecimal, last
    bool files = false;            // both (--each): the file and its code page first
};

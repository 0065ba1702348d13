// What a run writes: the listing or one of the exports. The command line
// and the stream both name it; it needs nothing else.
#pragma once

enum class output_format {
    listing,  // heading, one row per record, count line
    json,     // JSON Lines: every field of every record
    csv,      // a header line, then every field of every record
    xlsx,     // a workbook (xlsx.hpp), written whole
};

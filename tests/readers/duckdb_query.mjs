// Runs one SQL statement in DuckDB (from the npm registry) and writes its
// result as JSON: {"types": {column: type}, "rows": [[value, ...], ...]}.
// Usage: node duckdb_query.mjs SQL
import { DuckDBInstance } from "@duckdb/node-api";

const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
const reader = await connection.runAndReadAll(process.argv[2]);
const names = reader.columnNames();
const types = reader.columnTypes().map((t) => t.toString());
process.stdout.write(JSON.stringify({ types: Object.fromEntries(names.map((n, i) => [n, types[i]])),
                                      rows: reader.getRowsJson() }));

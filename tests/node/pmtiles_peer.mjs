// Reads a PMTiles archive with the pmtiles package, as a web map does, and
// prints what it finds, one fact a line, for the C++ tests to compare:
//   header NAME VALUE           every header field
//   metadata KEY JSON           every key of the JSON metadata
//   directory DEPTH ENTRIES RUNS  each directory walked (RUNS: entries with a run length above 1)
//   tile Z X Y BASE64           every tile the directories address, as getZxy returns it
// With "ids Z X Y ..." it prints zxyToTileId of each triple instead, with
// "zxy ID ..." tileIdToZxy of each id, and with "json FILE" the metadata
// lines of a JSON file (a tile folder's metadata.json).
import { readFileSync } from "node:fs";
import { PMTiles, tileIdToZxy, zxyToTileId } from "pmtiles";

class FileBytes {
  constructor(path) {
    this.path = path;
    this.bytes = readFileSync(path);
  }
  getKey() {
    return this.path;
  }
  async getBytes(offset, length) {
    const slice = this.bytes.subarray(offset, offset + length);
    return { data: slice.buffer.slice(slice.byteOffset, slice.byteOffset + slice.byteLength) };
  }
}

const lines = [];
const [mode, ...rest] = process.argv.slice(2);
if (mode === "ids") {
  for (let i = 0; i + 2 < rest.length; i += 3) lines.push(String(zxyToTileId(+rest[i], +rest[i + 1], +rest[i + 2])));
} else if (mode === "zxy") {
  for (const id of rest) lines.push(tileIdToZxy(+id).join(" "));
} else if (mode === "json") {
  const metadata = JSON.parse(readFileSync(rest[0], "utf-8"));
  for (const [key, value] of Object.entries(metadata)) lines.push(`metadata ${key} ${JSON.stringify(value)}`);
} else if (mode === "dump") {
  const source = new FileBytes(rest[0]);
  const archive = new PMTiles(source);
  const header = await archive.getHeader();
  for (const [name, value] of Object.entries(header)) {
    if (name !== "etag") lines.push(`header ${name} ${value}`);
  }
  const metadata = await archive.getMetadata();
  for (const [key, value] of Object.entries(metadata)) lines.push(`metadata ${key} ${JSON.stringify(value)}`);
  const walk = async (offset, length, depth) => {
    const entries = await archive.cache.getDirectory(source, offset, length, header);
    lines.push(`directory ${depth} ${entries.length} ${entries.filter((e) => e.runLength > 1).length}`);
    for (const entry of entries) {
      if (entry.runLength === 0) {
        await walk(header.leafDirectoryOffset + entry.offset, entry.length, depth + 1);
        continue;
      }
      for (let k = 0; k < entry.runLength; k++) {
        const [z, x, y] = tileIdToZxy(entry.tileId + k);
        const tile = await archive.getZxy(z, x, y);
        lines.push(`tile ${z} ${x} ${y} ${Buffer.from(tile.data).toString("base64")}`);
      }
    }
  };
  await walk(header.rootDirectoryOffset, header.rootDirectoryLength, 0);
} else {
  console.error("usage: pmtiles_peer.mjs dump ARCHIVE | json FILE | ids Z X Y ... | zxy ID ...");
  process.exit(2);
}
process.stdout.write(lines.join("\n") + "\n");

// Writes WARC files and reads them back with warcio.js, an independent WARC library, for the
// WARC tests.
//
//   node warcio_tool.mjs write FILE gzip|plain   writes a WARC file of a few records and
//                                                prints the pages it holds
//   node warcio_tool.mjs read FILE               prints every record of FILE
//   node warcio_tool.mjs jsonl FILE              prints every object of a JSON Lines file
//
// Each prints a line for each page, record or object: its fields apart by tabs, texts as JSON
// strings.
import { createHash } from "node:crypto";
import { createReadStream, readFileSync, writeFileSync } from "node:fs";
import { WARCParser, WARCRecord, WARCSerializer } from "warcio";

const encoder = new TextEncoder();

function page(lang, title, text) {
  return `<!DOCTYPE html><html lang="${lang}"><head><title>${title}</title></head>` +
    `<body><article><h1>${title}</h1><p>${text}</p></article></body></html>`;
}

async function* once(bytes) {
  yield bytes;
}

// The records written: [type, url, http headers, body bytes, is a page we convert].
const RECORDS = [
  ["response", "http://example.org/one", { "Content-Type": "text/html; charset=utf-8" },
    encoder.encode(page("en", "First page", "Written by warcio, read by Lineshift.")), true],
  ["request", "http://example.org/one", { "Accept": "text/html" }, new Uint8Array(), false],
  ["response", "http://example.org/latin", { "Content-Type": "text/html; charset=windows-1252" },
    Uint8Array.from(Buffer.from(page("fr", "Caf\u00e9", "Cr\u00e8me br\u00fbl\u00e9e."), "latin1")),
    true],
  ["response", "http://example.org/picture.png", { "Content-Type": "image/png" },
    Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 1, 2, 3]), false],
  ["metadata", "http://example.org/one", null, encoder.encode("via: warcio\r\n"), false],
  ["response", "http://example.org/xhtml", { "Content-Type": "application/xhtml+xml" },
    encoder.encode(page("es", "Tercera", "Una p\u00e1gina XHTML.")), true],
];

async function write(file, gzip) {
  const parts = [];
  const warcinfo = await WARCRecord.createWARCInfo(
    { filename: file, warcVersion: "WARC/1.1" }, { software: "warcio.js" });
  parts.push(await WARCSerializer.serialize(warcinfo, { gzip }));
  const pages = [];
  let second = 0;
  for (const [type, url, httpHeaders, body, isPage] of RECORDS) {
    const date = `2024-05-01T12:00:${String(second++).padStart(2, "0")}Z`;
    const options = { url, date, type, warcVersion: "WARC/1.1" };
    if (httpHeaders) options.httpHeaders = httpHeaders;
    if (type === "metadata") options.warcHeaders = { "Content-Type": "application/warc-fields" };
    const record = await WARCRecord.create(options, once(body));
    parts.push(await WARCSerializer.serialize(record, { gzip }));
    if (isPage) {
      pages.push({ url, date, record_id: record.warcHeader("WARC-Record-ID") });
    }
  }
  writeFileSync(file, Buffer.concat(parts.map((p) => Buffer.from(p))));
  for (const p of pages) console.log([p.url, p.date, p.record_id].join("\t"));
}

async function read(file) {
  for await (const record of WARCParser.iterRecords(createReadStream(file))) {
    const block = await record.readFully(false);
    const digest = createHash("sha1").update(block).digest();
    print({
      version: record.warcHeaders.protocol,
      type: record.warcType,
      url: record.warcTargetURI ?? null,
      date: record.warcDate ?? null,
      record_id: record.warcHeader("WARC-Record-ID") ?? null,
      refers_to: record.warcHeader("WARC-Refers-To") ?? null,
      block_digest: record.warcHeader("WARC-Block-Digest") ?? null,
      content_type: record.warcContentType ?? null,
      content_length: Number(record.warcContentLength),
      block_length: block.length,
      computed_digest: "sha1:" + base32(digest),
      text: JSON.stringify(Buffer.from(block).toString("utf8")),
    });
  }
}

async function jsonl(file) {
  const lines = readFileSync(file, "utf8").split("\n");
  if (lines.pop() !== "") throw new Error("the last line has no line end");
  for (const line of lines) {
    const o = JSON.parse(line);
    print({ url: o.url, date: o.date, record_id: o.record_id, title: JSON.stringify(o.title),
      lang: o.lang, charset: o.charset, text: JSON.stringify(o.text),
      keys: Object.keys(o).join(",") });
  }
}

function print(fields) {
  console.log(Object.entries(fields).map(([k, v]) => `${k}=${v}`).join("\t"));
}

function base32(bytes) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let out = "";
  let buffer = 0;
  let bits = 0;
  for (const byte of bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(buffer >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
  while (out.length % 8 !== 0) out += "=";
  return out;
}

const [command, file, mode] = process.argv.slice(2);
if (command === "write") {
  await write(file, mode === "gzip");
} else if (command === "read") {
  await read(file);
} else if (command === "jsonl") {
  await jsonl(file);
} else {
  console.error("usage: warcio_tool.mjs write FILE gzip|plain | read FILE | jsonl FILE");
  process.exit(2);
}

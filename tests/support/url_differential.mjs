// Compares the program's URL parser with the reference implementation of the
// URL standard (npm whatwg-url) on a generated set of absolute URLs: hosts
// (ASCII, international, Punycode, IPv4 and IPv6 forms), percent-encoding in
// every component, backslashes, tabs and line breaks, default ports, dot
// segments, non-special schemes and file URLs.
//
//   node url_differential.mjs PATH/TO/url_probe
//
// Every difference must be one of those listed in `knownDifferences`, each
// with its reason; any other fails the run. Inputs are made from a fixed
// seed, so a run is repeatable.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "..", "ui", "package.json"));
const { URL: ReferenceURL } = require("whatwg-url");

const probe = process.argv[2];
if (!probe) {
  console.error("usage: node url_differential.mjs PATH/TO/url_probe");
  process.exit(2);
}

// ---- inputs ------------------------------------------------------------------

function random(seed) {
  // mulberry32
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const schemes = ["http", "https", "HTTP", "hTtPs", "ws", "wss", "ftp", "file", "sc", "foo+bar", "mailto", "data"];
const slashes = ["//", "//", "//", "/", "", "\\\\", "///", "/\\", "\\/"];
const userinfos = ["", "", "", "u@", "u:p@", "u:@", ":p@", "a b:c d@", "%41@", "\u00fc:\u00df@", "u@v@", "@", "u:p:q@"];
const hosts = [
  "example.com", "EXAMPLE.COM", "ex%41mple.com", "exa mple.com", "a.b.", "..", "localhost", "LOCALHOST",
  "\u4f8b\u3048.jp", "\uff45\uff58\uff41\uff4d\uff50\uff4c\uff45.com", "xn--r8jz45g.jp", "XN--fiq.com", "xn--a.com",
  "xn--.com", "B\u00fccher.de", "fa\u00df.de", "\u2603.com", "a_b.com", "a--b.com", "-a.com", "a-.com",
  "ab--\u00fc.com", "exa\u00admple.com", "\u200c.com", "a\u3002b", "\u0661\u0662\u0663.com", "%E4%B8%AD.com",
  "%ff.com", "%", "a%2Fb", "a<b", "a^b", "a|b", "a%00b", "a%20b", "\u00c9XAMPLE.com",
  "127.0.0.1", "0x7f.1", "0177.0.0.1", "2130706433", "1.2.3.256", "1.2.3", "1.2.3.4.5", "0x", "999999999999",
  "1.2.3.4.", "0..0", "\uff11\uff12\uff17.0.0.1", "08.1",
  "[::1]", "[0:0:0:0:0:0:0:1]", "[2001:db8::0:1]", "[::ffff:1.2.3.4]", "[::1", "[:::1]", "[1:2:3:4:5:6:7:8:9]",
  "[v1.x]", "[1::2::3]", "[::127.0.0.1.1]", "[FFFF::]", "",
];
const ports = ["", "", "", ":", ":80", ":443", ":8080", ":0", ":65535", ":65536", ":8a", ":00080", ": 80", ":21"];
const paths = [
  "", "/", "/a/b", "/a/./b", "/a/../b", "/../x", "/%2e/x", "/%2E%2e/y", "/.%2e/z", "/a\\b", "/a b", "/^",
  "/{}|`", "/\u00fc", "/%zz", "/a/..", "/a/.", "/C:/x", "/c|/x", "//double", "/a%2fb", "/\"<>", "/a/b/",
  "/setup.exe", "/dir/a b.exe", "/%E4%B8%AD", "/..\\..\\x", "/a;b=c", "/~user", "/x/%2e%2E/",
];
const queries = ["", "", "?", "?a=b", "?a b", "?'x'", "?\u00fc", "?%zz", "?a=1&b=2", "?\"<>`", "?^{}"];
const fragments = ["", "", "", "#", "#f", "#f g", "#`", "#\u00fc", "#a#b", "#\"<>"];
const noise = ["", "", "", "", " ", "\u0001", "\t", "\n", " \u001f"];

// Opaque paths and other shapes the component pools do not produce.
const fixed = [
  "sc:a  ?b", "sc:a  #b", "sc:a  ", "sc:a b?c", "sc:^", "mailto:x y", "mailto:someone@example.com",
  "javascript:alert(1)", "data:text/plain,a b", "sc://:/", "sc://:80/", "sc://@/", "sc://u@/", "sc:///x",
  "sc://h:/", "http://:80/", "http:///", "http://", "file:", "file:/", "file://", "file:///", "file:c:\\x",
  "file:///C|/x", "file://localhost/x", "file://h/C:/x", "file:\\\\h\\x", "file:.//p", "file:///C:/../..",
  "http://h/^", "http://例え.jp/a.png", "http://ｅｘａｍｐｌｅ.com/", "http://xn--a.com/",
  "http://127.0.0.1:18743/api/v1/apps/5", "http://127.0.0.1:18743/api/v1/search/apps?q=%E5%BE%AE&page=1&size=10",
  "https://cdn.example.com/download/1001/setup.exe", "http://example.com:0080/",
];

function generate(count) {
  const next = random(20251216);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const inputs = [...fixed];
  for (const host of hosts) {
    for (const scheme of ["http", "sc", "file"]) inputs.push(`${scheme}://${host}/p`);
  }
  while (inputs.length < count) {
    let url =
      pick(noise) + pick(schemes) + ":" + pick(slashes) + pick(userinfos) + pick(hosts) + pick(ports) +
      pick(paths) + pick(queries) + pick(fragments) + pick(noise);
    if (next() < 0.1) {
      const at = Math.floor(next() * url.length);
      url = url.slice(0, at) + pick(["\t", "\n", "\r"]) + url.slice(at);
    }
    inputs.push(url);
  }
  return inputs;
}

// ---- what differs, and why ---------------------------------------------------

const knownDifferences = [
  {
    reason:
      "libidn2 applies the IDNA2008 validity rules after the UTS #46 mapping, so symbols such as U+2603 that " +
      "UTS #46 allows are refused",
    match: (input, ours, reference) => ours === null && reference !== null && /[\u2600-\u27ff]/.test(input),
  },
  {
    reason:
      "libidn2 refuses \"--\" in the third and fourth place of an international label, which the URL standard " +
      "allows (CheckHyphens off)",
    match: (input, ours, reference) =>
      ours === null && reference !== null && /--\u00fc/.test(input.replace(/[\t\n\r]/g, "")),
  },
];

// ---- run ---------------------------------------------------------------------

function reference(input) {
  try {
    return new ReferenceURL(input).href;
  } catch {
    return null;
  }
}

const inputs = generate(12000);
const run = spawnSync(probe, { input: inputs.map((s) => JSON.stringify(s)).join("\n") + "\n", maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error(`url_probe failed: ${run.stderr}`);
  process.exit(1);
}
const ours = run.stdout.toString().trimEnd().split("\n").map((line) => JSON.parse(line));
if (ours.length !== inputs.length) {
  console.error(`url_probe answered ${ours.length} of ${inputs.length} inputs`);
  process.exit(1);
}

let same = 0;
const listed = new Map();
const unexplained = [];
inputs.forEach((input, i) => {
  const expected = reference(input);
  if (ours[i] === expected) {
    same++;
    return;
  }
  const known = knownDifferences.find((d) => d.match(input, ours[i], expected));
  if (known) {
    listed.set(known.reason, (listed.get(known.reason) ?? 0) + 1);
  } else {
    unexplained.push({ input, ours: ours[i], reference: expected });
  }
});

console.log(`url differential: ${inputs.length} inputs, ${same} the same`);
for (const [reason, n] of listed) console.log(`  ${n} listed: ${reason}`);
for (const d of unexplained.slice(0, 40)) console.log("  differs:", JSON.stringify(d));
if (unexplained.length) {
  console.log(`${same} passed, ${unexplained.length} failed`);
  process.exit(1);
}
